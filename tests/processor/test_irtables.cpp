// The diffuser's impulse-response tables: layout, peaks, fixed taps and the shape figures of the
// response (energy over time, envelope, autocorrelation, band levels, tap sums).

#include "source/processor/IRTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using Steinberg::Vst::kIRTableLengths;
using Steinberg::Vst::kIRTableRates;
using Steinberg::Vst::kIRTables;
using Steinberg::Vst::kNumIRTables;

constexpr double kPi = 3.14159265358979323846;
// Dividing by the rate keeps gain times tap sum near equal across rates: table 1 gives 3.1468 x
// 26460 / 48000 = 3.1468 x 0.55125 = 1.7347.
constexpr double kGainNumerator = 26460.0; // the convolver's kernel gain is 26460 / rate

// The loops below index kExpected by table number, so the count must match its six rows.
static_assert(kNumIRTables == 6, "six tables");
// The taps are read as float, which lets the float peak values of kExpected be compared exactly.
static_assert(
    std::is_same_v<std::remove_cv_t<std::remove_reference_t<decltype(kIRTables[0][0])>>, float>,
    "the taps are single-precision values");

struct Expected
{
    double rate;
    int length;
    int peakTap;
    float peakValue;
    double peakTimeMs; // rounded to 0.01 ms
    double tapSum;     // rounded to 4 decimals
    double gainSum;    // tap sum x 26460 / rate, rounded to 4 decimals
    double band20k;    // level of the 20 kHz third-octave band, dB
};

// One row per table in table order; rates alternate between the 44.1 kHz and 48 kHz families, and
// the length doubles with each doubling of the rate, e.g. peak tap 264 / 44100 = 5.986 ms, stored
// as 5.99.
const Expected kExpected[kNumIRTables] = {
    {44100.0, 1024, 264, 0.8110229f, 5.99, 2.9044, 1.7427, -10.0},
    {48000.0, 1024, 288, 0.731032f, 6.00, 3.1468, 1.7347, -10.4},
    {88200.0, 2048, 530, 0.81102073f, 6.01, 5.8055, 1.7416, -10.4},
    {96000.0, 2048, 576, 0.78996253f, 6.00, 6.2921, 1.7343, -10.4},
    {176400.0, 4096, 1060, 0.811021f, 6.01, 11.6125, 1.7419, -10.4},
    {192000.0, 4096, 1153, 0.80910337f, 6.01, 12.5855, 1.7344, -10.4},
};

struct Table
{
    // Taps widened to double so every sum below accumulates in double precision.
    std::vector<double> x;
    double rate;
    // For table 0: 26460 / 44100 = 0.6.
    double gain() const { return kGainNumerator / rate; }
};

Table table(int t)
{
    Table tab;
    tab.x.assign(kIRTables[t], kIRTables[t] + kIRTableLengths[t]);
    tab.rate = kIRTableRates[t];
    return tab;
}

int firstTapAtOrAfter(double ms, double rate)
{
    // Smallest tap whose time is not before ms; the 1e-9 keeps an exact product such as 16 ms x
    // 48000 / 1000 = 768 from rising to 769 through rounding, while 5 ms at 44.1 kHz (220.5) still
    // gives 221.
    return static_cast<int>(std::ceil(ms * rate / 1000.0 - 1e-9));
}

// Time (ms) before which the given fraction of the energy lies; tap i holds its energy over
// [i, i+1) / rate.
double energyPercentileMs(const Table& tab, double fraction)
{
    double total = 0.0;
    for (double v : tab.x)
        total += v * v;
    const double goal = fraction * total;
    double cum = 0.0;
    for (size_t i = 0; i < tab.x.size(); ++i)
    {
        const double e = tab.x[i] * tab.x[i];
        // Zero-energy taps never end the search, so e is never 0 in the division; inside the tap
        // the time is interpolated linearly, e.g. cum 0.3, e 0.4, goal 0.5 puts the result halfway
        // into tap i.
        if (e > 0.0 && cum + e >= goal)
            return (static_cast<double>(i) + (goal - cum) / e) / tab.rate * 1000.0;
        cum += e;
    }
    // Reached when no tap brings cum up to goal, as with an all-zero table: the whole span is
    // returned.
    return static_cast<double>(tab.x.size()) / tab.rate * 1000.0;
}

// One-sided and unnormalized: r[k] sums x[i]x[i+k] over the overlap, about n squared over two
// products, some 8.4 million for 4096 taps.
std::vector<double> autocorrelation(const std::vector<double>& x)
{
    std::vector<double> r(x.size(), 0.0);
    for (size_t k = 0; k < x.size(); ++k)
        for (size_t i = 0; i + k < x.size(); ++i)
            r[k] += x[i] * x[i + k];
    return r;
}

// Lag-1 correlation of the taps first..last (inclusive) among themselves.
double lag1(const std::vector<double>& x, int first, int last)
{
    // The energy runs over first..last, the neighbour products stop one short, so no tap outside
    // the range is read.
    double num = 0.0;
    double den = 0.0;
    for (int i = first; i <= last; ++i)
    {
        den += x[i] * x[i];
        if (i < last)
            num += x[i] * x[i + 1];
    }
    return num / den;
}

// Average power gain over a third-octave band (edges at the centre times 2^(+-1/6), cut at the
// Nyquist frequency), including the kernel gain, in dB. The average of |sum x[i] e^{-jwi}|^2 over
// the band follows in closed form from the autocorrelation r.
double bandLevelDb(const Table& tab, const std::vector<double>& r, double centre)
{
    // Edges of the band, e.g. centre 1000 Hz gives 891 to 1122 Hz; at 44.1 kHz the 20 kHz band's
    // upper edge of 22449 Hz is cut to 22050.
    const double f1 = centre * std::pow(2.0, -1.0 / 6.0);
    const double f2 = std::min(centre * std::pow(2.0, 1.0 / 6.0), tab.rate / 2.0);
    // The power spectrum is r[0] + 2 sum r[k] cos(wk); averaging cos(2 pi f k / rate) over f1..f2
    // gives the sine difference over w(f2 - f1), with w taken per hertz.
    double p = r[0];
    for (size_t k = 1; k < r.size(); ++k)
    {
        const double w = 2.0 * kPi * static_cast<double>(k) / tab.rate;
        p += 2.0 * r[k] * (std::sin(w * f2) - std::sin(w * f1)) / (w * (f2 - f1));
    }
    // Power scales with the square of the kernel gain.
    return 10.0 * std::log10(p * tab.gain() * tab.gain());
}

// Gain in dB at f1, f1 + step, ... up to f2, including the kernel gain.
std::vector<double> gainDb(const Table& tab, double f1, double f2, double step)
{
    std::vector<double> out;
    // The 1e-9 keeps f2 itself in range despite rounding in the running f: 1000 to 5000 Hz in
    // steps of 2 gives 2001 points.
    for (double f = f1; f <= f2 + 1e-9; f += step)
    {
        const double w = 2.0 * kPi * f / tab.rate;
        const double cw = std::cos(w);
        const double sw = std::sin(w);
        // c and s hold cos and sin of w times the tap index, advanced by one rotation per tap
        // instead of a cos and sin call each; re and im then form the transform at f.
        double c = 1.0;
        double s = 0.0;
        double re = 0.0;
        double im = 0.0;
        for (double v : tab.x)
        {
            re += v * c;
            im -= v * s;
            const double nc = c * cw - s * sw;
            s = s * cw + c * sw;
            c = nc;
        }
        out.push_back(10.0 * std::log10((re * re + im * im) * tab.gain() * tab.gain()));
    }
    return out;
}

// Population deviation: the variance is divided by n, not n - 1.
double standardDeviation(const std::vector<double>& v)
{
    double mean = 0.0;
    for (double d : v)
        mean += d;
    mean /= static_cast<double>(v.size());
    double var = 0.0;
    for (double d : v)
        var += (d - mean) * (d - mean);
    return std::sqrt(var / static_cast<double>(v.size()));
}

// std::to_chars with a format but no precision writes the shortest digits that read back as the
// same float, in fixed notation.
std::string shortestFixed(float v)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

// ---------------------------------------------------------------------------------------------

TEST(IRTables, LayoutLengthsAndRatesInOrder)
{
    for (int t = 0; t < kNumIRTables; ++t)
    {
        SCOPED_TRACE(t);
        EXPECT_EQ(kIRTableLengths[t], kExpected[t].length);
        EXPECT_EQ(kIRTableRates[t], kExpected[t].rate);
        ASSERT_NE(kIRTables[t], nullptr);
        for (int i = 0; i < kIRTableLengths[t]; ++i)
            ASSERT_TRUE(std::isfinite(kIRTables[t][i])) << "tap " << i;
        // Every table spans the same response: 23.2 ms at the 44.1 kHz family, 21.3 ms at 48 kHz.
        const double spanMs = kIRTableLengths[t] / kIRTableRates[t] * 1000.0;
        // t % 2 picks the family: even tables run at 44.1 kHz multiples, odd ones at 48 kHz, e.g.
        // 1024 / 44100 = 23.22 ms and 1024 / 48000 = 21.33 ms.
        EXPECT_NEAR(spanMs, t % 2 == 0 ? 23.22 : 21.33, 0.01);
    }
    // Neighbouring entries must be distinct arrays, not one table listed twice.
    for (int t = 1; t < kNumIRTables; ++t)
        EXPECT_NE(kIRTables[t], kIRTables[t - 1]);
}

TEST(IRTables, PeakTapValueAndTime)
{
    for (int t = 0; t < kNumIRTables; ++t)
    {
        SCOPED_TRACE(t);
        const Table tab = table(t);
        // max_element returns the first of equal maxima, so the peak tap is the earliest largest
        // value.
        const auto maxIt = std::max_element(tab.x.begin(), tab.x.end());
        const int peakTap = static_cast<int>(maxIt - tab.x.begin());
        EXPECT_EQ(peakTap, kExpected[t].peakTap);
        EXPECT_EQ(static_cast<float>(*maxIt), kExpected[t].peakValue);
        EXPECT_NEAR(peakTap / tab.rate * 1000.0, kExpected[t].peakTimeMs, 0.005);
        // The main peak is positive and the largest magnitude of the table.
        for (double v : tab.x)
            EXPECT_LT(-v, *maxIt);
    }
}

TEST(IRTables, ExtremeValuesOfTheSet)
{
    // Table 0 holds the largest value of the set and tables 1 to 5 stay strictly below it; only
    // table 5 reaches the smallest.
    const float largest = 0.8110229f;
    const float smallest = -0.5514794f;
    for (int t = 0; t < kNumIRTables; ++t)
    {
        SCOPED_TRACE(t);
        const Table tab = table(t);
        const double hi = *std::max_element(tab.x.begin(), tab.x.end());
        const double lo = *std::min_element(tab.x.begin(), tab.x.end());
        if (t == 0)
            EXPECT_EQ(hi, largest);
        else
            EXPECT_LT(hi, largest);
        if (t == 5)
            EXPECT_EQ(lo, smallest);
        else
            EXPECT_GT(lo, smallest);
    }
}

TEST(IRTables, TellingRowsOfThe44k1TableAreExact)
{
    struct Row
    {
        int tap;
        const char* value; // shortest decimal of the single-precision value
    };
    // Rows at both ends and around the peak tap 264.
    const Row rows[] = {
        {0, "-0.0022645046"}, {1, "-0.0039673927"},   {2, "-0.0036170331"}, {3, "-0.0038286983"},
        {262, "-0.20075667"}, {263, "0.22269876"},    {264, "0.8110229"},   {265, "0.10082751"},
        {266, "-0.48935887"}, {1023, "0.0003504373"},
    };
    const float* t44 = kIRTables[0];
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.tap);
        // Checked both ways: the tap equals the parsed text, and its shortest text equals the row,
        // so a string that merely rounds to the same float still fails.
        EXPECT_EQ(t44[row.tap], std::strtof(row.value, nullptr));
        EXPECT_EQ(shortestFixed(t44[row.tap]), row.value);
    }
    // Tap 266 holds the smallest value of the table.
    EXPECT_EQ(std::min_element(t44, t44 + kIRTableLengths[0]) - t44, 266);
}

TEST(IRTables, EnergyPercentilesAgreeAcrossTables)
{
    struct Percentile
    {
        double fraction;
        double ms;
    };
    const Percentile percentiles[] = {
        {0.01, 5.5}, {0.05, 5.83}, {0.5, 6.45}, {0.95, 8.54}, {0.99, 9.74}};
    for (const Percentile& p : percentiles)
    {
        SCOPED_TRACE(p.fraction);
        double lo = 1e9;
        double hi = -1e9;
        for (int t = 0; t < kNumIRTables; ++t)
        {
            const double ms = energyPercentileMs(table(t), p.fraction);
            EXPECT_NEAR(ms, p.ms, 0.02) << "table " << t;
            lo = std::min(lo, ms);
            hi = std::max(hi, ms);
        }
        // Besides matching the target within 0.02 ms, all six tables must lie within 0.04 ms of
        // one another.
        EXPECT_LE(hi - lo, 0.04);
    }
}

TEST(IRTables, EnvelopeOf44k1TableByMillisecond)
{
    // RMS of each millisecond relative to the largest tap, in dB; a millisecond is taken as 44 taps,
    // so the main peak (tap 264) opens the window of the seventh millisecond.
    const double expectedDb[24] = {-48, -47, -45, -41, -34, -17, -10, -16, -20, -26, -30, -37,
                                   -43, -46, -50, -52, -55, -56, -56, -57, -58, -59, -59, -57};
    const Table tab = table(0);
    const double peak = *std::max_element(tab.x.begin(), tab.x.end());
    for (int k = 0; k < 24; ++k)
    {
        const int first = 44 * k;
        // The last window is cut at the table's end: window 23 covers taps 1012 to 1023, 12 taps,
        // and its mean divides by that count.
        const int end = std::min(first + 44, kIRTableLengths[0]);
        double sum = 0.0;
        for (int i = first; i < end; ++i)
            sum += tab.x[i] * tab.x[i];
        // Mean power of the window over the peak's power; a window averaging a tenth of the peak
        // squared reads -10 dB.
        const double db = 10.0 * std::log10(sum / (end - first) / (peak * peak));
        EXPECT_NEAR(db, expectedDb[k], 1.0) << "millisecond " << k;
    }
}

TEST(IRTables, AutocorrelationOf44k1Table)
{
    const Table tab = table(0);
    const auto r = autocorrelation(tab.x);
    // Dividing by r[0], the lag-0 energy, gives correlation coefficients.
    EXPECT_NEAR(r[1] / r[0], 0.41, 0.005);
    EXPECT_NEAR(r[2] / r[0], -0.10, 0.005);
    // ASSERT stops at the first lag over 0.11 instead of reporting every later lag.
    for (size_t k = 3; k < r.size(); ++k)
        ASSERT_LE(std::fabs(r[k] / r[0]), 0.11) << "lag " << k;
    // Slow, low-level undulation before 5 ms and from 16 ms on.
    EXPECT_NEAR(lag1(tab.x, 0, firstTapAtOrAfter(5.0, tab.rate) - 1), 0.88, 0.005);
    // From tap 706 (16 ms = 705.6 taps) to the last tap.
    EXPECT_NEAR(lag1(tab.x, firstTapAtOrAfter(16.0, tab.rate), kIRTableLengths[0] - 1), 0.98,
                0.005);
}

TEST(IRTables, ThirdOctaveBandLevelsWithKernelGain)
{
    const double centres[31] = {20,   25,   31.5, 40,   50,   63,    80,    100,   125,  160,  200,
                                250,  315,  400,  500,  630,  800,   1000,  1250,  1600, 2000, 2500,
                                3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
    struct BandTarget
    {
        double centre;
        double db;
    };
    const BandTarget targets[] = {{20, 4.8},    {31.5, 4.7},  {63, 4.5},   {125, 4.2},
                                  {250, 4.2},   {500, 5.0},   {1000, 5.0}, {2000, 4.6},
                                  {4000, 4.6},  {6300, 4.4},  {8000, 3.8}, {10000, 3.4},
                                  {12500, 2.6}, {16000, -1.1}};
    // Kept per table so the cross-table comparison after the loop can read every band.
    std::vector<std::vector<double>> levels(kNumIRTables);
    for (int t = 0; t < kNumIRTables; ++t)
    {
        SCOPED_TRACE(t);
        const Table tab = table(t);
        const auto r = autocorrelation(tab.x);
        for (double c : centres)
            levels[t].push_back(bandLevelDb(tab, r, c));
        auto level = [&](double c) {
            // Index of the centre in the list; every target and 20000 are listed with the same
            // literals, so exact comparison finds them.
            return levels[t][std::find(centres, centres + 31, c) - centres];
        };
        for (const BandTarget& l : targets)
            EXPECT_NEAR(level(l.centre), l.db, 0.5) << l.centre << " Hz";
        EXPECT_NEAR(level(20000), kExpected[t].band20k, 0.5);
        // Flat from 20 Hz to 6.3 kHz: every band between +4.2 and +5.1 dB (to one decimal).
        for (int b = 0; b < 31 && centres[b] <= 6300; ++b)
        {
            EXPECT_GE(levels[t][b], 4.15) << centres[b] << " Hz";
            EXPECT_LE(levels[t][b], 5.15) << centres[b] << " Hz";
        }
    }
    // The six tables agree within 0.04 dB from 25 Hz to 16 kHz.
    for (int b = 1; b < 30; ++b)
    {
        // Bands 1 to 29 span 25 Hz to 16 kHz; the 20 Hz and 20 kHz bands are left out of the
        // agreement check.
        double lo = 1e9;
        double hi = -1e9;
        for (int t = 0; t < kNumIRTables; ++t)
        {
            lo = std::min(lo, levels[t][b]);
            hi = std::max(hi, levels[t][b]);
        }
        EXPECT_LE(hi - lo, 0.04) << centres[b] << " Hz";
    }
}

TEST(IRTables, GainAtSingleFrequenciesScattersLikeNoise)
{
    for (int t = 0; t < kNumIRTables; ++t)
    {
        SCOPED_TRACE(t);
        const Table tab = table(t);
        // Steps of 2 Hz give 2001 values from 1 to 5 kHz and 2501 from 5 to 10 kHz; 5 kHz falls in
        // both.
        const auto low = gainDb(tab, 1000.0, 5000.0, 2.0);
        const auto high = gainDb(tab, 5000.0, 10000.0, 2.0);
        EXPECT_NEAR(standardDeviation(low), 2.4, 0.1);
        EXPECT_NEAR(standardDeviation(high), 3.4, 0.1);
        const double deepest = std::min(*std::min_element(low.begin(), low.end()),
                                        *std::min_element(high.begin(), high.end()));
        EXPECT_NEAR(deepest, -11.0, 1.0);
    }
}

TEST(IRTables, TapSumsTimesKernelGain)
{
    for (int t = 0; t < kNumIRTables; ++t)
    {
        SCOPED_TRACE(t);
        const Table tab = table(t);
        double sum = 0.0;
        for (double v : tab.x)
            sum += v;
        EXPECT_NEAR(sum, kExpected[t].tapSum, 6e-5);
        // The gain at 0 Hz as an amplitude: table 1 gives 3.1468 x 0.55125 = 1.7347.
        const double dc = sum * tab.gain();
        EXPECT_NEAR(dc, kExpected[t].gainSum, 6e-5);
        EXPECT_GE(dc, 1.734);
        EXPECT_LE(dc, 1.743);
    }
    // The gain at 0 Hz is +4.8 dB.
    double sum44 = 0.0;
    for (double v : table(0).x)
        sum44 += v;
    // 0.6 is table 0's kernel gain, 26460 / 44100; amplitude takes 20 log10, so 20 log10(2.9044 x
    // 0.6) = 20 log10(1.7426), about 4.82 dB.
    EXPECT_NEAR(20.0 * std::log10(sum44 * 0.6), 4.8, 0.05);
}

} // namespace
