// irgen: synthesises the diffuser's impulse response and writes it, sampled at six rates, as
// the constant tables of source/processor/IRTables.cpp.
//
// The response is one band-limited continuous-time signal h(t): a sequence of coefficients on the
// 44.1 kHz grid, interpolated with a long Kaiser-windowed sinc (cut-off at 22.05 kHz). Its 44.1 kHz
// samples are the coefficients themselves; the other tables sample the same h(t) at their own
// rate, each with a small alignment delay (a few tens of microseconds) that places its grid on the
// main peak.
//
// The coefficients start as enveloped, spectrally shaped noise and are then refined by a
// quasi-Newton (L-BFGS) descent on the shape targets of the response: millisecond envelope, energy
// percentiles, autocorrelation, third-octave band levels, the slow pre- and post-burst undulation,
// the tap sum and the main peak and trough. A few taps of the 44.1 kHz table are fixed values.
// Finally each table gets its exact peak value, a tap-sum trim far below the noise floor, and is
// rounded to single precision.
//
// Build and run (see README.md):
//   g++ -O2 -std=c++17 -pthread -o /tmp/irgen tools/irgen/irgen.cpp
//   /tmp/irgen source/processor/IRTables.cpp
//
// Deterministic: a fixed seed and our own generator, no library randomness.

#include <algorithm>
#include <charconv>
#include <complex>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate44 = 44100.0;
constexpr int kLen44 = 1024;
constexpr double kGainNumerator = 26460.0;

// ---------------------------------------------------------------------------------------------
// Random numbers: xoshiro256** seeded by splitmix64, Gaussian values by Box-Muller.

class Rng
{
public:
    explicit Rng(uint64_t seed)
    {
        for (auto& word : state)
        {
            seed += 0x9E3779B97F4A7C15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            word = z ^ (z >> 31);
        }
    }

    uint64_t next()
    {
        const uint64_t result = rotl(state[1] * 5, 7) * 9;
        const uint64_t t = state[1] << 17;
        state[2] ^= state[0];
        state[3] ^= state[1];
        state[1] ^= state[2];
        state[0] ^= state[3];
        state[2] ^= t;
        state[3] = rotl(state[3], 45);
        return result;
    }

    double uniform()
    {
        return (static_cast<double>(next() >> 11) + 0.5) * (1.0 / 9007199254740992.0);
    }

    double gauss()
    {
        if (haveSpare)
        {
            haveSpare = false;
            return spare;
        }
        const double u1 = uniform();
        const double u2 = uniform();
        const double r = std::sqrt(-2.0 * std::log(u1));
        spare = r * std::sin(2.0 * kPi * u2);
        haveSpare = true;
        return r * std::cos(2.0 * kPi * u2);
    }

private:
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t state[4];
    bool haveSpare = false;
    double spare = 0.0;
};

// ---------------------------------------------------------------------------------------------
// Targets.

struct TableFacts
{
    const char* name;
    double rate;
    int length;
    int peakTap;
    const char* peakValue; // shortest decimal of the single-precision peak
    double tapSum;         // target sum of the taps
    double gainSum;        // the same times 26460 / rate, rounded to 4 decimals
};

const TableFacts kTables[6] = {
    {"44.1 kHz", 44100.0, 1024, 264, "0.8110229", 2.90443, 1.7427},
    {"48 kHz", 48000.0, 1024, 288, "0.731032", 3.1468, 1.7347},
    {"88.2 kHz", 88200.0, 2048, 530, "0.81102073", 5.80547, 1.7416},
    {"96 kHz", 96000.0, 2048, 576, "0.78996253", 6.2921, 1.7343},
    {"176.4 kHz", 176400.0, 4096, 1060, "0.811021", 11.6125, 1.7419},
    {"192 kHz", 192000.0, 4096, 1153, "0.80910337", 12.5855, 1.7344},
};

constexpr const char* kTableMinimum = "-0.5514794"; // smallest value of all tables (192 kHz)
constexpr int kMinimumTable = 5;

struct FixedTap
{
    int index;
    const char* value;
};

// Fixed taps of the 44.1 kHz table.
const FixedTap kFixedTaps[] = {
    {0, "-0.0022645046"}, {1, "-0.0039673927"},   {2, "-0.0036170331"}, {3, "-0.0038286983"},
    {262, "-0.20075667"}, {263, "0.22269876"},    {264, "0.8110229"},   {265, "0.10082751"},
    {266, "-0.48935887"}, {1023, "0.0003504373"},
};
constexpr int kPeakTap44 = 264;
constexpr int kTroughTap44 = 266;
constexpr double kTroughGuide = 266.5; // where the continuous trough is led

// RMS of the taps of each millisecond (windows of 44 taps) relative to the peak, in dB.
const double kEnvelopeDb[24] = {-48, -47, -45, -41, -34, -17, -10, -16, -20, -26, -30, -37,
                                -43, -46, -50, -52, -55, -56, -56, -57, -58, -59, -59, -57};
constexpr int kEnvelopeWindow = 44;

struct Percentile
{
    double fraction;
    double timeMs;
};
const Percentile kPercentiles[5] = {
    {0.01, 5.5}, {0.05, 5.83}, {0.5, 6.45}, {0.95, 8.54}, {0.99, 9.74}};

constexpr double kLag1 = 0.41;
constexpr double kLag2 = -0.10;
constexpr double kOtherLagLimit = 0.11;
constexpr double kPreLag1 = 0.88;  // taps before 5 ms
constexpr double kPostLag1 = 0.98; // taps from 16 ms on

struct Band
{
    double centre;
    double level; // target level in dB including the gain, NaN where only the flat corridor applies
};

const double kNaN = std::nan("");

// Nominal third-octave centres from 20 Hz to 20 kHz.
const Band kBands[31] = {
    {20, 4.8},      {25, kNaN},   {31.5, 4.7}, {40, kNaN},   {50, kNaN},   {63, 4.5},
    {80, kNaN},     {100, kNaN},  {125, 4.2},  {160, kNaN},  {200, kNaN},  {250, 4.2},
    {315, kNaN},    {400, kNaN},  {500, 5.0},  {630, kNaN},  {800, kNaN},  {1000, 5.0},
    {1250, kNaN},   {1600, kNaN}, {2000, 4.6}, {2500, kNaN}, {3150, kNaN}, {4000, 4.6},
    {5000, kNaN},   {6300, 4.4},  {8000, 3.8}, {10000, 3.4}, {12500, 2.6}, {16000, -1.1},
    {20000, -10.0},
};
constexpr double kFlatLow = 4.2; // every band from 20 Hz to 6.3 kHz lies in [4.2, 5.1] dB
constexpr double kFlatHigh = 5.1;
constexpr double kScatterLow = 2.4;  // std (dB) of the gain at single frequencies, 1-5 kHz
constexpr double kScatterHigh = 3.4; // and 5-10 kHz
constexpr double kNotchDb = -11.0;   // deepest notch of the gain from 1 to 10 kHz
// 44.1 kHz taps that the tables of the 48 kHz family cover (they end at 21.3 ms).
constexpr int kTruncatedLength = 940;

float parseFloat(const char* text)
{
    return std::strtof(text, nullptr);
}

double bandEdgeLow(double centre)
{
    return centre * std::pow(2.0, -1.0 / 6.0);
}
double bandEdgeHigh(double centre)
{
    return centre * std::pow(2.0, 1.0 / 6.0);
}

// ---------------------------------------------------------------------------------------------
// The continuous response: coefficients on the 44.1 kHz grid with a windowed-sinc interpolator.

constexpr int kKernelHalfWidth = 128; // in 44.1 kHz taps
constexpr double kKaiserBeta = 9.0;
constexpr int kMargin = 176; // coefficients kept before tap 0 and after the last 44.1 kHz tap

double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 200; ++k)
    {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

double kaiser(double a)
{
    static const double i0Beta = besselI0(kKaiserBeta);
    const double r = a / kKernelHalfWidth;
    return besselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0Beta;
}

// The Kaiser window tabulated finely (linear interpolation between points is exact to ~1e-10).
constexpr int kWindowSteps = 2048; // points per tap
const std::vector<double>& windowTable()
{
    static const std::vector<double> table = [] {
        std::vector<double> t(kKernelHalfWidth * kWindowSteps + 2);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = kaiser(std::min(static_cast<double>(i) / kWindowSteps,
                                   static_cast<double>(kKernelHalfWidth)));
        return t;
    }();
    return table;
}

double kernel(double u)
{
    const double a = std::fabs(u);
    if (a >= kKernelHalfWidth)
        return 0.0;
    if (a < 1e-12)
        return 1.0;
    const auto& table = windowTable();
    const double pos = a * kWindowSteps;
    const size_t i = static_cast<size_t>(pos);
    const double frac = pos - static_cast<double>(i);
    const double window = table[i] + frac * (table[i + 1] - table[i]);
    return std::sin(kPi * a) / (kPi * a) * window;
}

struct Response
{
    // coef[n + kMargin] is the coefficient at 44.1 kHz tap n, n in [-kMargin, kLen44 + kMargin).
    std::vector<double> coef = std::vector<double>(kLen44 + 2 * kMargin, 0.0);

    double& at(int n) { return coef[n + kMargin]; }
    double at(int n) const { return coef[n + kMargin]; }

    // Value at position u, in 44.1 kHz taps.
    double value(double u) const
    {
        const int lo = static_cast<int>(std::ceil(u - kKernelHalfWidth));
        const int hi = static_cast<int>(std::floor(u + kKernelHalfWidth));
        double sum = 0.0;
        for (int n = std::max(lo, -kMargin); n <= std::min(hi, kLen44 + kMargin - 1); ++n)
            sum += at(n) * kernel(u - n);
        return sum;
    }

    // Interpolation weights at position u: value(u) = sum of w * at(n).
    static void weights(double u, std::vector<std::pair<int, double>>& out)
    {
        out.clear();
        const int lo = static_cast<int>(std::ceil(u - kKernelHalfWidth));
        const int hi = static_cast<int>(std::floor(u + kKernelHalfWidth));
        for (int n = std::max(lo, -kMargin); n <= std::min(hi, kLen44 + kMargin - 1); ++n)
        {
            const double w = kernel(u - n);
            if (w != 0.0)
                out.emplace_back(n, w);
        }
    }
};

// Position, in 44.1 kHz taps, of tap i of a table with the given rate and alignment delay.
double tablePosition(int i, double rate, double delay)
{
    return (i / rate - delay) * kRate44;
}

// ---------------------------------------------------------------------------------------------
// Measurements of a table (used for the report and, where cheap, for the optimisation).

std::vector<double> autocorrelation(const std::vector<double>& x)
{
    const int n = static_cast<int>(x.size());
    std::vector<double> r(n, 0.0);
    for (int k = 0; k < n; ++k)
    {
        double s = 0.0;
        for (int i = 0; i + k < n; ++i)
            s += x[i] * x[i + k];
        r[k] = s;
    }
    return r;
}

// Average power gain over [f1, f2] of the table whose autocorrelation is r (gain not included).
double bandPower(const std::vector<double>& r, double rate, double f1, double f2)
{
    f2 = std::min(f2, rate / 2.0);
    const double width = f2 - f1;
    double sum = r[0];
    for (size_t k = 1; k < r.size(); ++k)
    {
        const double w = 2.0 * kPi * static_cast<double>(k) / rate;
        sum += 2.0 * r[k] * (std::sin(w * f2) - std::sin(w * f1)) / (w * width);
    }
    return sum;
}

// Time in ms at which the energy before it reaches the fraction (tap i holds its energy
// spread over [i, i+1) / rate).
double percentileTime(const std::vector<double>& x, double rate, double fraction)
{
    double total = 0.0;
    for (double v : x)
        total += v * v;
    const double goal = fraction * total;
    double cum = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double e = x[i] * x[i];
        if (cum + e >= goal && e > 0.0)
            return (static_cast<double>(i) + (goal - cum) / e) / rate * 1000.0;
        cum += e;
    }
    return static_cast<double>(x.size()) / rate * 1000.0;
}

double segmentLag1(const std::vector<double>& x, int first, int last)
{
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

// First tap at or after the time (ms) of a table with the given rate.
int firstTapAtOrAfter(double ms, double rate)
{
    return static_cast<int>(std::ceil(ms * rate / 1000.0 - 1e-9));
}

// Power gain |sum x[i] e^{-j w i}|^2 at the frequencies f0, f0 + step, ... (count of them).
std::vector<double> powerSpectrum(const std::vector<double>& x, double rate, double f0, double step,
                                  int count)
{
    std::vector<double> out(count);
    for (int j = 0; j < count; ++j)
    {
        const double w = 2.0 * kPi * (f0 + step * j) / rate;
        const double cw = std::cos(w);
        const double sw = std::sin(w);
        double re = 0.0;
        double im = 0.0;
        double c = 1.0;
        double s = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            re += x[i] * c;
            im -= x[i] * s;
            const double nc = c * cw - s * sw;
            s = s * cw + c * sw;
            c = nc;
        }
        out[j] = re * re + im * im;
    }
    return out;
}

struct Scatter
{
    double stdDb;
    double minDb;
};

Scatter spectrumScatter(const std::vector<double>& x, double rate, double gain, double f1,
                        double f2)
{
    const double step = 2.0;
    const int count = static_cast<int>((f2 - f1) / step) + 1;
    const auto p = powerSpectrum(x, rate, f1, step, count);
    double mean = 0.0;
    double minDb = 1e9;
    std::vector<double> db(count);
    for (int j = 0; j < count; ++j)
    {
        db[j] = 10.0 * std::log10(p[j] * gain * gain);
        mean += db[j];
        minDb = std::min(minDb, db[j]);
    }
    mean /= count;
    double var = 0.0;
    for (double d : db)
        var += (d - mean) * (d - mean);
    return {std::sqrt(var / count), minDb};
}

// ---------------------------------------------------------------------------------------------
// The shape loss of the 44.1 kHz table and its gradient.

struct Residual
{
    const char* what;
    double value;
};

// In-place radix-2 FFT of size kFftSize, unnormalised; the inverse uses e^{+i...}.
constexpr size_t kFftSize = 8192; // 5.4 Hz bins at 44.1 kHz, room for the whole autocorrelation

void fft(std::vector<std::complex<double>>& a, bool inverse)
{
    static const std::vector<std::complex<double>> twiddle = [] {
        std::vector<std::complex<double>> t(kFftSize / 2);
        for (size_t k = 0; k < t.size(); ++k)
            t[k] = std::polar(1.0,
                              -2.0 * kPi * static_cast<double>(k) / static_cast<double>(kFftSize));
        return t;
    }();
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const size_t stride = kFftSize / len;
        for (size_t i = 0; i < n; i += len)
        {
            for (size_t k = 0; k < len / 2; ++k)
            {
                const std::complex<double> t = twiddle[k * stride];
                const double wr = t.real();
                const double wi = inverse ? -t.imag() : t.imag();
                const std::complex<double> u = a[i + k];
                const std::complex<double> b = a[i + k + len / 2];
                const std::complex<double> v(b.real() * wr - b.imag() * wi,
                                             b.real() * wi + b.imag() * wr);
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Spectrum of x zero-padded to kFftSize.
std::vector<std::complex<double>> spectrum(const std::vector<double>& x, size_t count)
{
    std::vector<std::complex<double>> a(kFftSize, 0.0);
    for (size_t i = 0; i < count; ++i)
        a[i] = x[i];
    fft(a, false);
    return a;
}

// Autocorrelation r[0..count) from a spectrum of the zero-padded sequence.
std::vector<double> autocorrelationFrom(const std::vector<std::complex<double>>& spectrumX,
                                        size_t count)
{
    std::vector<std::complex<double>> p(kFftSize);
    for (size_t j = 0; j < kFftSize; ++j)
        p[j] = std::norm(spectrumX[j]);
    fft(p, true);
    std::vector<double> r(count);
    for (size_t k = 0; k < count; ++k)
        r[k] = p[k].real() / static_cast<double>(kFftSize);
    return r;
}

// Given dLoss/dr[k] (k < count) and dLoss/d|X_j|^2 (powerGrad, per bin, may be empty), adds
// dLoss/dx[i] for i < count.
void backFromSpectrum(const std::vector<std::complex<double>>& spectrumX,
                      const std::vector<double>& gr, const std::vector<double>& powerGrad,
                      size_t count, std::vector<double>& grad)
{
    std::vector<std::complex<double>> w(kFftSize, 0.0);
    for (size_t k = 0; k < count; ++k)
        w[k] = gr[k];
    fft(w, false);
    std::vector<std::complex<double>> a(kFftSize);
    for (size_t j = 0; j < kFftSize; ++j)
    {
        double dp = w[j].real() / static_cast<double>(kFftSize);
        if (!powerGrad.empty())
            dp += powerGrad[j];
        a[j] = std::complex<double>(dp * spectrumX[j].real(), dp * spectrumX[j].imag());
    }
    fft(a, true);
    for (size_t i = 0; i < count; ++i)
        grad[i] += 2.0 * a[i].real();
}

// Distance of v outside [centre - slack, centre + slack], signed; zero inside.
double outside(double v, double centre, double slack)
{
    const double d = v - centre;
    if (d > slack)
        return d - slack;
    if (d < -slack)
        return d + slack;
    return 0.0;
}

// Adds the energy-percentile terms of a table (samples x at the rate) to the loss through add;
// grad receives dLoss / dx. Each residual is the percentile's time error (within 0.006 ms, tolerance 0.002 ms),
// where the time is the one at which the energy before it reaches the fraction, tap i holding
// its energy spread over [i, i+1) / rate.
void percentileTerms(const std::vector<double>& x, double rate, std::vector<double>& grad,
                     const std::function<void(const char*, double)>& add)
{
    const int n = static_cast<int>(x.size());
    double total = 0.0;
    for (double v : x)
        total += v * v;
    const double tolMs = 0.002;
    for (const Percentile& pc : kPercentiles)
    {
        const double goal = pc.fraction * total;
        double cum = 0.0;
        int at = n - 1;
        for (int i = 0; i < n; ++i)
        {
            if (cum + x[i] * x[i] >= goal && x[i] != 0.0)
            {
                at = i;
                break;
            }
            cum += x[i] * x[i];
        }
        const double e = x[at] * x[at];
        const double ms = (at + (goal - cum) / e) / rate * 1000.0;
        const double res = outside(ms, pc.timeMs, 0.006) / tolMs;
        add("percentile", res);
        // d ms / d x[j], scaled by dLoss / d ms.
        const double g = 2.0 * res / tolMs * 1000.0 / rate;
        for (int j = 0; j < n; ++j)
        {
            double d = pc.fraction * 2.0 * x[j] / e;
            if (j < at)
                d -= 2.0 * x[j] / e;
            else if (j == at)
                d -= (goal - cum) / (e * e) * 2.0 * x[j];
            grad[j] += g * d;
        }
    }
}

class ShapeLoss
{
public:
    explicit ShapeLoss(const Response& start) : base(start)
    {
        // Band coefficients: bandPower = sum_k coefK[b][k] * r[k].
        for (const Band& band : kBands)
        {
            std::vector<double> c(kLen44, 0.0);
            const double f1 = bandEdgeLow(band.centre);
            const double f2 = std::min(bandEdgeHigh(band.centre), kRate44 / 2.0);
            c[0] = 1.0;
            for (int k = 1; k < kLen44; ++k)
            {
                const double w = 2.0 * kPi * k / kRate44;
                c[k] = 2.0 * (std::sin(w * f2) - std::sin(w * f1)) / (w * (f2 - f1));
            }
            bandCoef.push_back(std::move(c));
        }
        bandTarget = interpolatedBandTargets();
        nyquistCoef.assign(kLen44, 0.0);
        {
            const double f1 = 21500.0;
            const double f2 = kRate44 / 2.0;
            nyquistCoef[0] = 1.0;
            for (int k = 1; k < kLen44; ++k)
            {
                const double w = 2.0 * kPi * k / kRate44;
                nyquistCoef[k] = 2.0 * (std::sin(w * f2) - std::sin(w * f1)) / (w * (f2 - f1));
            }
        }
        for (const FixedTap& t : kFixedTaps)
            fixedMask[t.index] = true;
        // Weights of h(peak + 0.01) - h(peak - 0.01).
        std::vector<std::pair<int, double>> a, b;
        Response::weights(kPeakTap44 + 0.01, a);
        Response::weights(kPeakTap44 - 0.01, b);
        apexSlope = a;
        for (const auto& [idx, wt] : b)
        {
            auto it = std::find_if(apexSlope.begin(), apexSlope.end(),
                                   [key = idx](const auto& p) { return p.first == key; });
            if (it != apexSlope.end())
                it->second -= wt;
            else
                apexSlope.emplace_back(idx, -wt);
        }
    }

    // Interpolated targets (log frequency) for the bands the list leaves open.
    static std::vector<double> interpolatedBandTargets()
    {
        std::vector<double> t(31);
        for (int b = 0; b < 31; ++b)
        {
            if (!std::isnan(kBands[b].level))
            {
                t[b] = kBands[b].level;
                continue;
            }
            int lo = b - 1;
            int hi = b + 1;
            while (std::isnan(kBands[lo].level))
                --lo;
            while (std::isnan(kBands[hi].level))
                ++hi;
            const double u = std::log(kBands[b].centre / kBands[lo].centre) /
                             std::log(kBands[hi].centre / kBands[lo].centre);
            t[b] = kBands[lo].level + u * (kBands[hi].level - kBands[lo].level);
        }
        return t;
    }

    bool isFixed(int i) const { return fixedMask[i]; }

    // Per outer round: alignment-dependent terms.
    struct PointTerm
    {
        std::vector<std::pair<int, double>> weights; // over response coefficients
        double target;
        double tolerance;
        int kind; // 0: equal, 1: value <= target, 2: value >= target
        const char* what;
    };
    std::vector<PointTerm> pointTerms;
    // Tap-sum terms of other tables: sum of the table = dot(sumWeights, coef) (response-wide).
    struct SumTerm
    {
        std::vector<double> weights; // over all coefficients
        double target;               // target of the weighted sum
        double tolerance;
    };
    std::vector<SumTerm> sumTerms;
    // Other tables whose energy percentiles are matched too: interpolation weights per tap.
    struct TableSampler
    {
        int table;
        std::vector<std::vector<std::pair<int, double>>> rows;
    };
    std::vector<TableSampler> samplers;
    // Continuous trough: position of its minimum (44.1 kHz taps), found each evaluation near here.
    bool troughTerm = false;
    double troughTarget = 0.0;

    double evaluate(const std::vector<double>& x, std::vector<double>& grad,
                    std::vector<Residual>* report = nullptr) const
    {
        const int n = kLen44;
        grad.assign(n, 0.0);
        double loss = 0.0;
        auto add = [&](const char* what, double res) {
            loss += res * res;
            if (report)
                report->push_back({what, res});
        };

        const double peak = x[kPeakTap44];
        const double peak2 = peak * peak;
        const double dbScale = 10.0 / std::log(10.0);

        // Envelope.
        for (int k = 0; k < 24; ++k)
        {
            const int a = k * kEnvelopeWindow;
            const int b = std::min(a + kEnvelopeWindow, n);
            double m = 0.0;
            for (int i = a; i < b; ++i)
                m += x[i] * x[i];
            m /= (b - a);
            const double level = dbScale * std::log(m / peak2);
            const double tol = 0.05;
            const double res = outside(level, kEnvelopeDb[k], 0.2) / tol;
            add("envelope", res);
            const double g = 2.0 * res / tol * dbScale / m;
            for (int i = a; i < b; ++i)
                grad[i] += g * 2.0 * x[i] / (b - a);
        }

        // Energy percentiles, of this table and of two others that sample the same response.
        percentileTerms(x, kRate44, grad, add);

        // Autocorrelation and band levels, through r.
        const auto spectrumX = spectrum(x, n);
        const std::vector<double> r = autocorrelationFrom(spectrumX, n);
        std::vector<double> gr(n, 0.0);               // dLoss / dr[k]
        std::vector<double> powerGrad(kFftSize, 0.0); // dLoss / d|X_j|^2
        {
            const double r0 = r[0];
            auto lagTerm = [&](const char* what, int k, double res, double tol) {
                add(what, res);
                const double g = 2.0 * res / tol;
                gr[k] += g / r0;
                gr[0] += -g * r[k] / (r0 * r0);
            };
            // Lags 1 and 2 within 0.003 of their figures (which are rounded to 0.01).
            const double tol = 0.002;
            auto band = [&](double v, double centre) {
                const double over = std::fabs(v - centre) - 0.003;
                return over > 0.0 ? (v > centre ? over : -over) : 0.0;
            };
            lagTerm("lag1", 1, band(r[1] / r0, kLag1) / tol, tol);
            lagTerm("lag2", 2, band(r[2] / r0, kLag2) / tol, tol);
            const double limit = kOtherLagLimit - 0.015;
            for (int k = 3; k < n; ++k)
            {
                const double v = r[k] / r0;
                const double over = std::fabs(v) - limit;
                if (over > 0.0)
                    lagTerm("lagN", k, (v > 0 ? over : -over) / tol, tol);
            }
        }
        {
            const double gain2 = 0.6 * 0.6;
            for (int b = 0; b < 31; ++b)
            {
                double p = 0.0;
                for (int k = 0; k < n; ++k)
                    p += bandCoef[b][k] * r[k];
                const double level = dbScale * std::log(p * gain2);
                double res = 0.0;
                double tol = 0.1;
                if (!std::isnan(kBands[b].level))
                {
                    res = outside(level, kBands[b].level, 0.12) / 0.03;
                    tol = 0.03;
                }
                else
                {
                    // A weak pull towards the neighbours' interpolation keeps the curve smooth.
                    const double soft = (level - bandTarget[b]) / 0.6;
                    add("band soft", soft);
                    const double gs = 2.0 * soft / 0.6 * dbScale / p;
                    for (int k = 0; k < n; ++k)
                        gr[k] += gs * bandCoef[b][k];
                }
                // Up to 6.3 kHz every band stays inside the flat corridor.
                if (kBands[b].centre <= 6300.0)
                {
                    const double lo = kFlatLow + 0.05;
                    const double hi = kFlatHigh - 0.05;
                    double flat = 0.0;
                    if (level < lo)
                        flat = (level - lo) / 0.02;
                    else if (level > hi)
                        flat = (level - hi) / 0.02;
                    if (flat != 0.0)
                    {
                        add("band corridor", flat);
                        const double gf = 2.0 * flat / 0.02 * dbScale / p;
                        for (int k = 0; k < n; ++k)
                            gr[k] += gf * bandCoef[b][k];
                    }
                }
                add("band", res);
                const double g = 2.0 * res / tol * dbScale / p;
                for (int k = 0; k < n; ++k)
                    gr[k] += g * bandCoef[b][k];
            }
        }

        // Nearly nothing right below 22.05 kHz: the interpolator's transition band would lose it.
        {
            double p = 0.0;
            for (int k = 0; k < n; ++k)
                p += nyquistCoef[k] * r[k];
            const double level = dbScale * std::log(p * 0.36);
            const double limit = -20.0;
            if (level > limit)
            {
                const double tol = 0.2;
                const double res = (level - limit) / tol;
                add("near nyquist", res);
                const double g = 2.0 * res / tol * dbScale / p;
                for (int k = 0; k < n; ++k)
                    gr[k] += g * nyquistCoef[k];
            }
        }

        // The tables of the 48 kHz family end at 21.3 ms: their band levels from 25 Hz to 16 kHz
        // should match those of the whole response.
        std::vector<double> grt(n, 0.0); // dLoss / d rt[k]
        std::vector<std::complex<double>> spectrumTruncated;
        {
            const int m = kTruncatedLength;
            spectrumTruncated = spectrum(x, m);
            const std::vector<double> rt = autocorrelationFrom(spectrumTruncated, m);
            for (int b = 1; b < 30; ++b)
            {
                double p = 0.0;
                double pt = 0.0;
                for (int k = 0; k < n; ++k)
                    p += bandCoef[b][k] * r[k];
                for (int k = 0; k < m; ++k)
                    pt += bandCoef[b][k] * rt[k];
                const double diff = dbScale * std::log(p / pt);
                const double limit = 0.025;
                const double over = std::fabs(diff) - limit;
                if (over <= 0.0)
                    continue;
                const double tol = 0.002;
                const double res = (diff > 0 ? over : -over) / tol;
                add("truncated band", res);
                const double g = 2.0 * res / tol * dbScale;
                for (int k = 0; k < n; ++k)
                    gr[k] += g / p * bandCoef[b][k];
                for (int k = 0; k < m; ++k)
                    grt[k] -= g / pt * bandCoef[b][k];
            }
        }

        // Scatter of the gain at single frequencies (the FFT bins in each range).
        for (const auto& range : scatterRanges)
        {
            const size_t j1 = static_cast<size_t>(std::ceil(range.f1 * kFftSize / kRate44));
            const size_t j2 = static_cast<size_t>(std::floor(range.f2 * kFftSize / kRate44));
            const double count = static_cast<double>(j2 - j1 + 1);
            std::vector<double> db(j2 + 1, 0.0);
            double mean = 0.0;
            for (size_t j = j1; j <= j2; ++j)
            {
                db[j] = dbScale * std::log(std::norm(spectrumX[j]) * 0.36);
                mean += db[j];
            }
            mean /= count;
            double var = 0.0;
            for (size_t j = j1; j <= j2; ++j)
                var += (db[j] - mean) * (db[j] - mean);
            const double sd = std::sqrt(var / count);
            const double tol = 0.04;
            const double res = (sd - range.target) / tol;
            add("scatter", res);
            const double g = 2.0 * res / tol;
            for (size_t j = j1; j <= j2; ++j)
            {
                const double d =
                    g * (db[j] - mean) / (count * sd) * dbScale / std::norm(spectrumX[j]);
                // Bin j and its mirror both carry the real sequence's power.
                powerGrad[j] += 0.5 * d;
                powerGrad[kFftSize - j] += 0.5 * d;
            }
        }

        // The deepest notch from 1 to 10 kHz.
        {
            const size_t j1 = static_cast<size_t>(std::ceil(1000.0 * kFftSize / kRate44));
            const size_t j2 = static_cast<size_t>(std::floor(10000.0 * kFftSize / kRate44));
            size_t deepest = j1;
            for (size_t j = j1; j <= j2; ++j)
                if (std::norm(spectrumX[j]) < std::norm(spectrumX[deepest]))
                    deepest = j;
            const double level = dbScale * std::log(std::norm(spectrumX[deepest]) * 0.36);
            const double tol = 0.5;
            const double res = (level - kNotchDb) / tol;
            add("notch", res);
            const double d = 2.0 * res / tol * dbScale / std::norm(spectrumX[deepest]);
            powerGrad[deepest] += 0.5 * d;
            powerGrad[kFftSize - deepest] += 0.5 * d;
        }

        // Lag 1 of the slow parts before 5 ms and from 16 ms on.
        auto segment = [&](int first, int last, double target, bool atLeast) {
            double num = 0.0;
            double den = 0.0;
            for (int i = first; i <= last; ++i)
            {
                den += x[i] * x[i];
                if (i < last)
                    num += x[i] * x[i + 1];
            }
            const double v = num / den;
            const double tol = 0.003;
            const double res = (atLeast && v > target) ? 0.0 : (v - target) / tol;
            add("segment lag1", res);
            const double g = 2.0 * res / tol;
            for (int i = first; i <= last; ++i)
            {
                double dnum = 0.0;
                if (i < last)
                    dnum += x[i + 1];
                if (i > first)
                    dnum += x[i - 1];
                grad[i] += g * (dnum / den - num / (den * den) * 2.0 * x[i]);
            }
        };
        segment(0, firstTapAtOrAfter(5.0, kRate44) - 1, kPreLag1, false);
        segment(firstTapAtOrAfter(16.0, kRate44), n - 1, kPostLag1, false);
        // The undulation sets in a little before 16 ms, so that the other rates see it from there.
        segment(firstTapAtOrAfter(15.8, kRate44), n - 1, kPostLag1 - 0.01, true);
        // And it is slow throughout, not only on the whole: every millisecond of it on its own, and
        // without a ripple near 22 kHz (the second difference carries at most a small share).
        auto smooth = [&](int first, int last, double limit) {
            double num = 0.0;
            double den = 0.0;
            for (int i = first; i <= last; ++i)
                den += x[i] * x[i];
            for (int i = first + 1; i < last; ++i)
            {
                const double d2 = x[i - 1] - 2.0 * x[i] + x[i + 1];
                num += d2 * d2;
            }
            const double share = num / (16.0 * den);
            if (share <= limit)
                return;
            const double tol = 0.002;
            const double res = (share - limit) / tol;
            add("ripple", res);
            const double g = 2.0 * res / tol / (16.0 * den);
            for (int i = first + 1; i < last; ++i)
            {
                const double d2 = 2.0 * (x[i - 1] - 2.0 * x[i] + x[i + 1]);
                grad[i - 1] += g * d2;
                grad[i] += g * -2.0 * d2;
                grad[i + 1] += g * d2;
            }
            for (int i = first; i <= last; ++i)
                grad[i] += g * -share * 16.0 * 2.0 * x[i];
        };
        {
            const int preEnd = firstTapAtOrAfter(5.0, kRate44) - 1;
            for (int first = 0; first + 43 <= preEnd; first += 22)
            {
                segment(first, first + 43, kPreLag1 - 0.08, true);
                smooth(first, first + 43, 0.005);
            }
            const int postStart = firstTapAtOrAfter(15.8, kRate44);
            for (int first = postStart; first + 43 <= n - 1; first += 22)
            {
                segment(first, first + 43, kPostLag1 - 0.03, true);
                smooth(first, first + 43, 0.003);
            }
        }

        // Tap sum of the 44.1 kHz table.
        {
            double s = 0.0;
            for (double v : x)
                s += v;
            const double tol = 0.0004;
            const double res = (s - kTables[0].tapSum) / tol;
            add("tap sum", res);
            for (int i = 0; i < n; ++i)
                grad[i] += 2.0 * res / tol;
        }

        // The peak and the trough stay the extreme taps.
        {
            const double hiLimit = 0.70;
            const double loLimit = -0.475;
            const double tol = 0.002;
            for (int i = 0; i < n; ++i)
            {
                if (i == kPeakTap44 || i == kTroughTap44)
                    continue;
                double res = 0.0;
                if (x[i] > hiLimit)
                    res = (x[i] - hiLimit) / tol;
                else if (x[i] < loLimit)
                    res = (x[i] - loLimit) / tol;
                if (res != 0.0)
                {
                    add("extreme", res);
                    grad[i] += 2.0 * res / tol;
                }
            }
        }

        // Terms on the continuous response (other tables' samples, trough, tap sums).
        Response resp = base;
        for (int i = 0; i < n; ++i)
            resp.at(i) = x[i];
        auto addCoefGrad = [&](const std::vector<std::pair<int, double>>& w, double g) {
            for (const auto& [idx, wt] : w)
                if (idx >= 0 && idx < n)
                    grad[idx] += g * wt;
        };
        for (const PointTerm& t : pointTerms)
        {
            double v = 0.0;
            for (const auto& [idx, wt] : t.weights)
                v += wt * resp.at(idx);
            double res = (v - t.target) / t.tolerance;
            if ((t.kind == 1 && res < 0.0) || (t.kind == 2 && res > 0.0))
                res = 0.0;
            if (res != 0.0 || t.kind == 0)
            {
                add(t.what, res);
                addCoefGrad(t.weights, 2.0 * res / t.tolerance);
            }
        }
        {
            // Sample the other tables on their own threads.
            std::vector<std::future<std::vector<double>>> jobs;
            for (const TableSampler& ts : samplers)
                jobs.push_back(std::async(std::launch::async, [&resp, &ts] {
                    std::vector<double> xt(ts.rows.size());
                    for (size_t i = 0; i < ts.rows.size(); ++i)
                    {
                        double v = 0.0;
                        for (const auto& [idx, wt] : ts.rows[i])
                            v += wt * resp.at(idx);
                        xt[i] = v;
                    }
                    return xt;
                }));
            std::vector<std::vector<double>> gts;
            for (size_t j = 0; j < samplers.size(); ++j)
            {
                const std::vector<double> xt = jobs[j].get();
                std::vector<double> gt(xt.size(), 0.0);
                percentileTerms(xt, kTables[samplers[j].table].rate, gt, add);
                gts.push_back(std::move(gt));
            }
            std::vector<std::future<std::vector<double>>> back;
            for (size_t j = 0; j < samplers.size(); ++j)
                back.push_back(std::async(std::launch::async, [&ts = samplers[j], &gt = gts[j]] {
                    std::vector<double> g(n, 0.0);
                    for (size_t i = 0; i < ts.rows.size(); ++i)
                        for (const auto& [idx, wt] : ts.rows[i])
                            if (idx >= 0 && idx < n)
                                g[idx] += gt[i] * wt;
                    return g;
                }));
            for (auto& job : back)
            {
                const std::vector<double> g = job.get();
                for (int i = 0; i < n; ++i)
                    grad[i] += g[i];
            }
        }
        for (const SumTerm& t : sumTerms)
        {
            double v = 0.0;
            for (int i = 0; i < static_cast<int>(t.weights.size()); ++i)
                v += t.weights[i] * resp.coef[i];
            const double res = (v - t.target) / t.tolerance;
            add("other sum", res);
            for (int i = 0; i < n; ++i)
                grad[i] += 2.0 * res / t.tolerance * t.weights[i + kMargin];
        }
        // The continuous maximum lies at the peak tap: h(u) is level across it.
        {
            double v = 0.0;
            for (const auto& [idx, wt] : apexSlope)
                v += wt * resp.at(idx);
            const double tol = 1e-6;
            const double res = v / tol;
            add("apex slope", res);
            addCoefGrad(apexSlope, 2.0 * res / tol);
        }
        if (troughTerm)
        {
            const double u = troughPosition(resp);
            std::vector<std::pair<int, double>> w;
            Response::weights(u, w);
            double v = 0.0;
            for (const auto& [idx, wt] : w)
                v += wt * resp.at(idx);
            // Never below the target, and close to it.
            const double tol = v < troughTarget ? 1e-6 : 1e-4;
            const double res = (v - troughTarget) / tol;
            add("trough", res);
            addCoefGrad(w, 2.0 * res / tol);
        }

        // Back through r and the spectrum.
        backFromSpectrum(spectrumX, gr, powerGrad, n, grad);
        if (!spectrumTruncated.empty())
            backFromSpectrum(spectrumTruncated, grt, {}, kTruncatedLength, grad);

        for (int i = 0; i < n; ++i)
            if (fixedMask[i])
                grad[i] = 0.0;
        return loss;
    }

    // Position (44.1 kHz taps) of the continuous minimum after the main peak.
    static double troughPosition(const Response& resp)
    {
        double best = 1e9;
        double bestU = kTroughTap44;
        for (double u = kPeakTap44 + 0.5; u <= kTroughTap44 + 1.5; u += 0.02)
        {
            const double v = resp.value(u);
            if (v < best)
            {
                best = v;
                bestU = u;
            }
        }
        return refineExtreme(resp, bestU, 0.02, false);
    }

    // Golden-section refinement of a local extreme around u (+-step).
    static double refineExtreme(const Response& resp, double u, double step, bool maximum)
    {
        double a = u - step;
        double b = u + step;
        const double g = (std::sqrt(5.0) - 1.0) / 2.0;
        double c = b - g * (b - a);
        double d = a + g * (b - a);
        auto f = [&](double t) { return maximum ? -resp.value(t) : resp.value(t); };
        double fc = f(c);
        double fd = f(d);
        for (int it = 0; it < 60; ++it)
        {
            if (fc < fd)
            {
                b = d;
                d = c;
                fd = fc;
                c = b - g * (b - a);
                fc = f(c);
            }
            else
            {
                a = c;
                c = d;
                fc = fd;
                d = a + g * (b - a);
                fd = f(d);
            }
        }
        return (a + b) / 2.0;
    }

    Response base;

private:
    std::vector<std::vector<double>> bandCoef;
    std::vector<double> bandTarget;
    std::vector<std::pair<int, double>> apexSlope;
    std::vector<double> nyquistCoef;
    struct ScatterRange
    {
        double f1, f2, step, target;
    };
    std::vector<ScatterRange> scatterRanges = {{1000.0, 5000.0, 8.0, kScatterLow},
                                               {5000.0, 10000.0, 8.0, kScatterHigh}};
    std::vector<bool> fixedMask = std::vector<bool>(kLen44, false);
};

// ---------------------------------------------------------------------------------------------
// L-BFGS with a backtracking line search.

double minimise(const std::function<double(const std::vector<double>&, std::vector<double>&)>& f,
                std::vector<double>& x, int iterations, bool verbose)
{
    const int m = 12;
    std::deque<std::vector<double>> sHist, yHist;
    std::deque<double> rhoHist;
    std::vector<double> g;
    double fx = f(x, g);
    double lastCheck = fx;
    const size_t n = x.size();
    for (int it = 0; it < iterations; ++it)
    {
        // Two-loop recursion.
        std::vector<double> q = g;
        std::vector<double> alpha(sHist.size());
        for (int j = static_cast<int>(sHist.size()) - 1; j >= 0; --j)
        {
            double a = 0.0;
            for (size_t i = 0; i < n; ++i)
                a += sHist[j][i] * q[i];
            a *= rhoHist[j];
            alpha[j] = a;
            for (size_t i = 0; i < n; ++i)
                q[i] -= a * yHist[j][i];
        }
        double gamma = 1e-6;
        if (!sHist.empty())
        {
            double sy = 0.0;
            double yy = 0.0;
            for (size_t i = 0; i < n; ++i)
            {
                sy += sHist.back()[i] * yHist.back()[i];
                yy += yHist.back()[i] * yHist.back()[i];
            }
            gamma = sy / yy;
        }
        for (auto& v : q)
            v *= gamma;
        for (size_t j = 0; j < sHist.size(); ++j)
        {
            double b = 0.0;
            for (size_t i = 0; i < n; ++i)
                b += yHist[j][i] * q[i];
            b *= rhoHist[j];
            for (size_t i = 0; i < n; ++i)
                q[i] += sHist[j][i] * (alpha[j] - b);
        }
        double slope = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            q[i] = -q[i];
            slope += q[i] * g[i];
        }
        if (slope >= 0.0)
        {
            sHist.clear();
            yHist.clear();
            rhoHist.clear();
            double gg = 0.0;
            for (size_t i = 0; i < n; ++i)
            {
                q[i] = -g[i] * 1e-6;
                gg += g[i] * g[i];
            }
            slope = -gg * 1e-6;
        }
        double step = 1.0;
        std::vector<double> xn(n), gn;
        double fn = 0.0;
        bool accepted = false;
        for (int ls = 0; ls < 50; ++ls)
        {
            for (size_t i = 0; i < n; ++i)
                xn[i] = x[i] + step * q[i];
            fn = f(xn, gn);
            if (std::isfinite(fn) && fn <= fx + 1e-4 * step * slope)
            {
                accepted = true;
                break;
            }
            step *= 0.5;
        }
        if (!accepted)
        {
            if (sHist.empty())
                break;
            sHist.clear();
            yHist.clear();
            rhoHist.clear();
            continue;
        }
        std::vector<double> s(n), y(n);
        double sy = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            s[i] = xn[i] - x[i];
            y[i] = gn[i] - g[i];
            sy += s[i] * y[i];
        }
        if (sy > 1e-20)
        {
            sHist.push_back(std::move(s));
            yHist.push_back(std::move(y));
            rhoHist.push_back(1.0 / sy);
            if (static_cast<int>(sHist.size()) > m)
            {
                sHist.pop_front();
                yHist.pop_front();
                rhoHist.pop_front();
            }
        }
        x = xn;
        g = gn;
        fx = fn;
        if (verbose && it % 500 == 0)
            std::fprintf(stderr, "  iteration %5d  loss %.6g\n", it, fx);
        if (fx < 1e-3)
            break;
        // Stop once progress has stalled.
        if (it % 300 == 0)
        {
            if (it > 0 && lastCheck - fx < 2e-4 * lastCheck)
                break;
            lastCheck = fx;
        }
    }
    return fx;
}

// ---------------------------------------------------------------------------------------------
// Initial response: enveloped noise with a roughly right spectrum, slow undulation outside the
// burst.

// Target RMS (absolute) of the 44.1 kHz taps, tap by tap.
std::vector<double> startEnvelope(double peak)
{
    std::vector<double> e(kLen44);
    auto fromDb = [&](double db) { return peak * std::pow(10.0, db / 20.0); };
    for (int i = 0; i < kLen44; ++i)
    {
        // Log-linear between window centres.
        const double pos = (i + 0.5) / kEnvelopeWindow - 0.5;
        const int k = std::clamp(static_cast<int>(std::floor(pos)), 0, 22);
        const double u = std::clamp(pos - k, 0.0, 1.0);
        e[i] = fromDb(kEnvelopeDb[k] + u * (kEnvelopeDb[k + 1] - kEnvelopeDb[k]));
    }
    // The onset and the first millisecond after the peak, finer than the windows.
    for (int i = 176; i < 220; ++i)
        e[i] = fromDb(-34.0);
    for (int i = 220; i < 243; ++i)
        e[i] = 0.036;
    for (int i = 243; i < 258; ++i)
        e[i] = 0.11;
    for (int i = 258; i < 262; ++i)
        e[i] = 0.26;
    for (int i = 267; i < 308; ++i)
        e[i] = 0.215;
    for (int i = 308; i < 352; ++i)
        e[i] = fromDb(-16.0);
    return e;
}

// A short linear-phase FIR whose power response follows the band targets (no gain).
std::vector<double> shapingFilter()
{
    const auto targets = ShapeLoss::interpolatedBandTargets();
    auto levelAt = [&](double f) {
        if (f <= kBands[0].centre)
            return targets[0];
        for (int b = 0; b + 1 < 31; ++b)
        {
            if (f <= kBands[b + 1].centre)
            {
                const double u = std::log(f / kBands[b].centre) /
                                 std::log(kBands[b + 1].centre / kBands[b].centre);
                return targets[b] + u * (targets[b + 1] - targets[b]);
            }
        }
        const double u =
            std::log(f / kBands[29].centre) / std::log(kBands[30].centre / kBands[29].centre);
        return targets[29] + u * (targets[30] - targets[29]);
    };
    const int half = 15;
    const int grid = 512;
    std::vector<double> h(2 * half + 1, 0.0);
    for (int t = -half; t <= half; ++t)
    {
        double s = 0.0;
        for (int j = 0; j <= grid; ++j)
        {
            const double f = kRate44 / 2.0 * j / grid;
            const double mag = std::pow(10.0, levelAt(std::max(f, 1.0)) / 20.0);
            const double w = (j == 0 || j == grid) ? 0.5 : 1.0;
            s += w * mag * std::cos(kPi * j * t / grid);
        }
        const double window = 0.5 + 0.5 * std::cos(kPi * t / (half + 1));
        h[t + half] = s / grid * window;
    }
    double e = 0.0;
    for (double v : h)
        e += v * v;
    for (double& v : h)
        v /= std::sqrt(e);
    return h;
}

Response startResponse(Rng& rng)
{
    const double peak = parseFloat(kFixedTaps[6].value);
    const auto env = startEnvelope(peak);
    const auto shape = shapingFilter();
    const int half = static_cast<int>(shape.size()) / 2;

    std::vector<double> white(kLen44 + 2 * half);
    for (double& v : white)
        v = rng.gauss();
    std::vector<double> burst(kLen44);
    for (int i = 0; i < kLen44; ++i)
    {
        double s = 0.0;
        for (int t = 0; t < static_cast<int>(shape.size()); ++t)
            s += shape[t] * white[i + t];
        burst[i] = s;
    }

    // Slow undulation: first-order smoothing of white noise, then two binomial [1 2 1] / 4 passes
    // that take out the ripple near 22 kHz; about unit RMS.
    auto slowNoise = [&](int count, double a) {
        std::vector<double> v(count + 4);
        double y = 0.0;
        for (int i = -200; i < count + 4; ++i)
        {
            y = a * y + std::sqrt(1.0 - a * a) * rng.gauss();
            if (i >= 0)
                v[i] = y;
        }
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i + 2 < static_cast<int>(v.size()); ++i)
                v[i] = (v[i] + 2.0 * v[i + 1] + v[i + 2]) / 4.0 * 1.2;
        v.resize(count);
        return v;
    };
    const int preEnd = firstTapAtOrAfter(5.0, kRate44);
    const int postStart = firstTapAtOrAfter(16.0, kRate44);
    const auto pre = slowNoise(preEnd + kMargin, kPreLag1);
    const auto post = slowNoise(kLen44 - postStart + kMargin, kPostLag1);

    Response r;
    for (int i = 0; i < kLen44; ++i)
    {
        double v;
        if (i < preEnd)
            v = pre[i + kMargin] * env[i];
        else if (i >= postStart)
            v = post[i - postStart] * env[i];
        else
            v = burst[i] * env[i];
        r.at(i) = v;
    }
    // Outside the table the undulation goes on and fades out.
    const double preRms = env[0];
    const double postRms = env[kLen44 - 1];
    for (int n = -kMargin; n < 0; ++n)
    {
        const double fade = 0.5 + 0.5 * std::cos(kPi * (-n) / kMargin);
        r.at(n) = pre[n + kMargin] * preRms * fade;
    }
    for (int n = kLen44; n < kLen44 + kMargin; ++n)
    {
        const double fade = 0.5 + 0.5 * std::cos(kPi * (n - kLen44 + 1) / kMargin);
        r.at(n) = post[n - postStart] * postRms * fade;
    }
    for (const FixedTap& t : kFixedTaps)
        r.at(t.index) = parseFloat(t.value);
    // Join the outer undulation smoothly onto the fixed edge taps.
    {
        const double d0 = r.at(0) - r.at(-1);
        for (int n = -1; n >= -kMargin; --n)
            r.at(n) += d0 * std::exp(-(-n - 1) / 12.0) * 0.9;
        const double d1 = r.at(kLen44 - 1) - r.at(kLen44);
        for (int n = kLen44; n < kLen44 + kMargin; ++n)
            r.at(n) += d1 * std::exp(-(n - kLen44) / 12.0) * 0.98;
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Alignment of the other tables on the main peak.

struct Alignment
{
    double apex; // position of the continuous maximum (44.1 kHz taps)
    double top;  // its value
    double delay[6];
    bool ok[6];
};

Alignment align(const Response& resp)
{
    Alignment a{};
    double best = -1e9;
    double bestU = kPeakTap44;
    for (double u = kPeakTap44 - 0.5; u <= kPeakTap44 + 0.5; u += 0.01)
    {
        const double v = resp.value(u);
        if (v > best)
        {
            best = v;
            bestU = u;
        }
    }
    a.apex = ShapeLoss::refineExtreme(resp, bestU, 0.01, true);
    a.top = resp.value(a.apex);
    a.delay[0] = 0.0;
    a.ok[0] = true;
    const double nominal = 1.0 / kRate44;
    for (int t = 1; t < 6; ++t)
    {
        const TableFacts& facts = kTables[t];
        const double target = parseFloat(facts.peakValue);
        const double halfPeriod = 0.5 * kRate44 / facts.rate; // in 44.1 kHz taps
        double bestDelay = 0.0;
        double bestDist = 1e9;
        bool found = false;
        for (int side = -1; side <= 1; side += 2)
        {
            // Bisection on [apex, apex + side * 1.2 * halfPeriod]; value falls away from the apex.
            double inner = a.apex;
            double outer = a.apex + side * 1.2 * halfPeriod;
            if (resp.value(outer) > target || a.top < target)
                continue;
            for (int it = 0; it < 80; ++it)
            {
                const double mid = 0.5 * (inner + outer);
                if (resp.value(mid) > target)
                    inner = mid;
                else
                    outer = mid;
            }
            const double u = 0.5 * (inner + outer);
            if (std::fabs(u - a.apex) >= halfPeriod)
                continue;
            const double delay = facts.peakTap / facts.rate - u / kRate44;
            if (std::fabs(delay - nominal) < bestDist)
            {
                bestDist = std::fabs(delay - nominal);
                bestDelay = delay;
                found = true;
            }
        }
        a.delay[t] = bestDelay;
        a.ok[t] = found;
    }
    return a;
}

std::vector<double> sampleTable(const Response& resp, int t, double delay)
{
    const TableFacts& facts = kTables[t];
    std::vector<double> x(facts.length);
    for (int i = 0; i < facts.length; ++i)
        x[i] = resp.value(tablePosition(i, facts.rate, delay));
    return x;
}

// ---------------------------------------------------------------------------------------------
// Report.

struct Figures
{
    int peakTap;
    double peak;
    int minTap;
    double minimum;
    double tapSum;
    double pct[5];
    std::vector<double> bands;
    double lag1, lag2, lagMax;
    int lagMaxAt;
    double preLag1, postLag1;
    Scatter scatterLow, scatterHigh;
};

Figures measure(const std::vector<double>& x, double rate)
{
    Figures f{};
    const int n = static_cast<int>(x.size());
    f.peakTap = static_cast<int>(std::max_element(x.begin(), x.end()) - x.begin());
    f.peak = x[f.peakTap];
    f.minTap = static_cast<int>(std::min_element(x.begin(), x.end()) - x.begin());
    f.minimum = x[f.minTap];
    for (double v : x)
        f.tapSum += v;
    for (int p = 0; p < 5; ++p)
        f.pct[p] = percentileTime(x, rate, kPercentiles[p].fraction);
    const auto r = autocorrelation(x);
    const double gain = kGainNumerator / rate;
    for (const Band& b : kBands)
        f.bands.push_back(
            10.0 * std::log10(gain * gain *
                              bandPower(r, rate, bandEdgeLow(b.centre), bandEdgeHigh(b.centre))));
    f.lag1 = r[1] / r[0];
    f.lag2 = r[2] / r[0];
    f.lagMax = 0.0;
    for (int k = 3; k < n; ++k)
        if (std::fabs(r[k] / r[0]) > std::fabs(f.lagMax))
        {
            f.lagMax = r[k] / r[0];
            f.lagMaxAt = k;
        }
    f.preLag1 = segmentLag1(x, 0, firstTapAtOrAfter(5.0, rate) - 1);
    f.postLag1 = segmentLag1(x, firstTapAtOrAfter(16.0, rate), n - 1);
    f.scatterLow = spectrumScatter(x, rate, gain, 1000.0, 5000.0);
    f.scatterHigh = spectrumScatter(x, rate, gain, 5000.0, 10000.0);
    return f;
}

void printReport(const std::vector<std::vector<double>>& tables, const Alignment& al)
{
    std::printf("table      delay(us) peak tap  value       time(ms)  min tap  min         tap sum "
                "   x gain\n");
    for (int t = 0; t < 6; ++t)
    {
        const auto f = measure(tables[t], kTables[t].rate);
        std::printf("%-10s %8.3f  %5d  %.8f  %.3f  %6d  %.8f  %.6f  %.6f\n", kTables[t].name,
                    al.delay[t] * 1e6, f.peakTap, f.peak, f.peakTap / kTables[t].rate * 1000.0,
                    f.minTap, f.minimum, f.tapSum, f.tapSum * kGainNumerator / kTables[t].rate);
    }
    std::printf("\nenergy percentiles (ms): targets");
    for (const auto& p : kPercentiles)
        std::printf(" %.2f", p.timeMs);
    std::printf("\n");
    for (int t = 0; t < 6; ++t)
    {
        const auto f = measure(tables[t], kTables[t].rate);
        std::printf("%-10s", kTables[t].name);
        for (double v : f.pct)
            std::printf(" %.3f", v);
        std::printf("\n");
    }
    const auto& x = tables[0];
    std::printf("\nenvelope of the 44.1 kHz table (dB re peak), 44-tap windows / exact [k, k+1) ms "
                "windows / target:\n");
    const double peak = *std::max_element(x.begin(), x.end());
    for (int k = 0; k < 24; ++k)
    {
        auto rmsDb = [&](int a, int b) {
            double s = 0.0;
            for (int i = a; i < b; ++i)
                s += x[i] * x[i];
            return 10.0 * std::log10(s / (b - a) / (peak * peak));
        };
        const double w44 = rmsDb(k * 44, std::min(k * 44 + 44, kLen44));
        const double wms = rmsDb(firstTapAtOrAfter(k, kRate44),
                                 std::min(firstTapAtOrAfter(k + 1, kRate44), kLen44));
        std::printf("  %2d ms: %7.2f %7.2f %5.0f\n", k, w44, wms, kEnvelopeDb[k]);
    }
    std::printf("\nautocorrelation / segment lag 1:\n");
    for (int t = 0; t < 6; ++t)
    {
        const auto f = measure(tables[t], kTables[t].rate);
        std::printf("%-10s lag1 %.4f lag2 %.4f max other %.4f (lag %d)  before 5 ms %.4f  from 16 "
                    "ms %.4f\n",
                    kTables[t].name, f.lag1, f.lag2, f.lagMax, f.lagMaxAt, f.preLag1, f.postLag1);
    }
    std::printf("\nthird-octave levels incl. gain (dB):\ncentre    target");
    for (int t = 0; t < 6; ++t)
        std::printf(" %9s", kTables[t].name);
    std::printf("  spread(25Hz-16k)\n");
    std::vector<Figures> all;
    for (int t = 0; t < 6; ++t)
        all.push_back(measure(tables[t], kTables[t].rate));
    for (int b = 0; b < 31; ++b)
    {
        std::printf("%7.1f  ", kBands[b].centre);
        if (std::isnan(kBands[b].level))
            std::printf("   -  ");
        else
            std::printf("%6.1f", kBands[b].level);
        double lo = 1e9, hi = -1e9;
        for (int t = 0; t < 6; ++t)
        {
            std::printf(" %9.3f", all[t].bands[b]);
            lo = std::min(lo, all[t].bands[b]);
            hi = std::max(hi, all[t].bands[b]);
        }
        std::printf("  %.4f\n", hi - lo);
    }
    std::printf("\nspectral scatter (std dB 1-5 kHz, 5-10 kHz; lowest dB 1-10 kHz):\n");
    for (int t = 0; t < 6; ++t)
        std::printf("%-10s %.2f %.2f %.2f\n", kTables[t].name, all[t].scatterLow.stdDb,
                    all[t].scatterHigh.stdDb,
                    std::min(all[t].scatterLow.minDb, all[t].scatterHigh.minDb));
}

// ---------------------------------------------------------------------------------------------
// Output.

std::string floatLiteral(float v)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof(buf), v);
    std::string s(buf, res.ptr);
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s + "f";
}

bool writeSource(const char* path, const std::vector<std::vector<float>>& tables)
{
    FILE* out = std::fopen(path, "w");
    if (!out)
        return false;
    const char* names[6] = {"table44k1", "table48k",   "table88k2",
                            "table96k",  "table176k4", "table192k"};
    std::fprintf(out,
                 "// Generated by tools/irgen (see tools/irgen/README.md). Do not edit by hand.\n");
    std::fprintf(out, "#include \"source/processor/IRTables.h\"\n\nnamespace Steinberg "
                      "{\nnamespace Vst {\n\nnamespace {\n");
    for (int t = 0; t < 6; ++t)
    {
        std::fprintf(out, "\n// %s, %d taps\nconst float %s[%d] = {\n", kTables[t].name,
                     kTables[t].length, names[t], kTables[t].length);
        for (int i = 0; i < kTables[t].length; i += 8)
        {
            std::string line = "   ";
            for (int j = i; j < std::min(i + 8, kTables[t].length); ++j)
                line += " " + floatLiteral(tables[t][j]) + ",";
            std::fprintf(out, "%s\n", line.c_str());
        }
        std::fprintf(out, "};\n");
    }
    std::fprintf(out, "\n} // namespace\n\n");
    std::fprintf(
        out, "const int32 kIRTableLengths[kNumIRTables] = {1024, 1024, 2048, 2048, 4096, 4096};\n");
    std::fprintf(out, "const double kIRTableRates[kNumIRTables] = {44100.0, 48000.0, 88200.0, "
                      "96000.0, 176400.0, 192000.0};\n");
    std::fprintf(out, "const float* const kIRTables[kNumIRTables] = {");
    for (int t = 0; t < 6; ++t)
        std::fprintf(out, "%s%s", names[t], t < 5 ? ", " : "};\n");
    std::fprintf(out, "\n} // namespace Vst\n} // namespace Steinberg\n");
    return std::fclose(out) == 0;
}

// Adds a smooth raised-cosine bump over [first, last] so that the table sums to target; the
// bump is zero at both ends.
double trimTapSum(std::vector<double>& x, int first, int last, double target)
{
    double sum = 0.0;
    for (double v : x)
        sum += v;
    std::vector<double> bump(x.size(), 0.0);
    double bumpSum = 0.0;
    for (int i = first; i <= last; ++i)
    {
        const double s = std::sin(kPi * (i - first) / (last - first));
        bump[i] = s * s;
        bumpSum += bump[i];
    }
    const double c = (target - sum) / bumpSum;
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += c * bump[i];
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    const char* outPath = argc > 1 ? argv[1] : nullptr;
    const bool verbose = true;

    Rng rng(0x0B15A11D1FF05E12ull);
    Response resp = startResponse(rng);

    ShapeLoss loss(resp);
    std::vector<double> x(kLen44);
    for (int i = 0; i < kLen44; ++i)
        x[i] = resp.at(i);

    const float tableMin = parseFloat(kTableMinimum);
    Alignment al{};
    const int rounds = 8;
    for (int round = 0; round < rounds; ++round)
    {
        for (int i = 0; i < kLen44; ++i)
            resp.at(i) = x[i];
        loss.base = resp;
        al = align(resp);
        if (verbose)
        {
            std::fprintf(stderr, "round %d: apex %.4f top %.8f delays(us)", round, al.apex, al.top);
            for (int t = 0; t < 6; ++t)
                std::fprintf(stderr, " %.3f%s", al.delay[t] * 1e6, al.ok[t] ? "" : "!");
            std::fprintf(stderr, "\n");
        }
        // Alignment-dependent terms, from round 1 on (the burst shape settles in round 0).
        loss.pointTerms.clear();
        loss.sumTerms.clear();
        loss.troughTerm = round > 0;
        loss.troughTarget = static_cast<double>(tableMin) + 3e-6;
        if (round > 0)
        {
            const double trough = ShapeLoss::troughPosition(resp);
            // The first round leads the trough between taps 266 and 267, later rounds follow it.
            const double troughAim = round == 1 ? kTroughGuide : trough;
            for (int t = 1; t < 6; ++t)
            {
                if (!al.ok[t])
                    continue;
                const TableFacts& facts = kTables[t];
                const double target = parseFloat(facts.peakValue);
                for (int i = 0; i < facts.length; ++i)
                {
                    const double u = tablePosition(i, facts.rate, al.delay[t]);
                    const bool nearApex = std::fabs(u - al.apex) < 0.6;
                    const bool nearTrough =
                        std::fabs(u - trough) < 0.6 || std::fabs(u - kTroughGuide) < 0.6;
                    const double v = resp.value(u);
                    ShapeLoss::PointTerm term;
                    if (!nearApex && v > target - 0.08)
                    {
                        term.target = target - 0.03;
                        term.tolerance = 0.005;
                        term.kind = 1;
                        term.what = "below peak";
                    }
                    else if (!nearTrough && v < tableMin + 0.06)
                    {
                        term.target = tableMin + 0.02;
                        term.tolerance = 0.005;
                        term.kind = 2;
                        term.what = "above trough";
                    }
                    else if (t == kMinimumTable &&
                             std::fabs(u - troughAim) < 0.5 * kRate44 / facts.rate)
                    {
                        // The 192 kHz sample closest to the trough meets the table minimum.
                        term.target = tableMin;
                        term.tolerance = 0.001;
                        term.kind = 0;
                        term.what = "192k minimum";
                    }
                    else
                    {
                        continue;
                    }
                    Response::weights(u, term.weights);
                    loss.pointTerms.push_back(std::move(term));
                }
            }
            // The 48 kHz family ends earlier (21.3 ms): their mean scaled tap sum.
            ShapeLoss::SumTerm sum;
            sum.weights.assign(resp.coef.size(), 0.0);
            double target = 0.0;
            std::vector<std::pair<int, double>> w;
            for (int t : {1, 3, 5})
            {
                const TableFacts& facts = kTables[t];
                const double g = kGainNumerator / facts.rate / 3.0;
                for (int i = 0; i < facts.length; ++i)
                {
                    Response::weights(tablePosition(i, facts.rate, al.delay[t]), w);
                    for (const auto& [idx, wt] : w)
                        sum.weights[idx + kMargin] += g * wt;
                }
                target += facts.gainSum / 3.0;
            }
            sum.target = target;
            sum.tolerance = 0.0003;
            loss.sumTerms.push_back(std::move(sum));
            loss.samplers.clear();
            for (int t : {1, 2, 5})
            {
                ShapeLoss::TableSampler ts;
                ts.table = t;
                ts.rows.resize(kTables[t].length);
                for (int i = 0; i < kTables[t].length; ++i)
                    Response::weights(tablePosition(i, kTables[t].rate, al.delay[t]), ts.rows[i]);
                loss.samplers.push_back(std::move(ts));
            }
        }
        auto f = [&](const std::vector<double>& v, std::vector<double>& g) {
            return loss.evaluate(v, g);
        };
        const double final = minimise(f, x, round == 0 ? 6000 : 2500, verbose);
        if (verbose)
            std::fprintf(stderr, "round %d: loss %.6g\n", round, final);
    }

    // Residual report of the shape loss.
    {
        std::vector<double> g;
        std::vector<Residual> res;
        loss.evaluate(x, g, &res);
        for (const auto& r : res)
            if (std::fabs(r.value) > 1.0)
                std::fprintf(stderr, "  residual %-14s %.3f\n", r.what, r.value);
        // Share of the loss by kind of term.
        std::vector<std::pair<std::string, double>> shares;
        for (const auto& r : res)
        {
            auto it = std::find_if(shares.begin(), shares.end(),
                                   [&](const auto& p) { return p.first == r.what; });
            if (it == shares.end())
                shares.emplace_back(r.what, r.value * r.value);
            else
                it->second += r.value * r.value;
        }
        for (const auto& [what, sum] : shares)
            std::fprintf(stderr, "  loss share %-16s %.3f\n", what.c_str(), sum);
    }

    for (int i = 0; i < kLen44; ++i)
        resp.at(i) = x[i];
    al = align(resp);
    for (int t = 1; t < 6; ++t)
        if (!al.ok[t])
        {
            std::fprintf(stderr, "cannot align the %s table on its peak value\n", kTables[t].name);
            return 1;
        }

    // Sample, fix the exact values, trim the tap sums, round to single precision.
    std::vector<std::vector<double>> tables(6);
    std::vector<std::vector<float>> out(6);
    for (int t = 0; t < 6; ++t)
    {
        const TableFacts& facts = kTables[t];
        tables[t] = t == 0 ? x : sampleTable(resp, t, al.delay[t]);
        auto& tab = tables[t];
        std::fprintf(stderr, "%s: peak tap %d moved by %.3g to its exact value", facts.name,
                     facts.peakTap, parseFloat(facts.peakValue) - tab[facts.peakTap]);
        tab[facts.peakTap] = parseFloat(facts.peakValue);
        if (t == kMinimumTable)
        {
            const auto it = std::min_element(tab.begin(), tab.end());
            std::fprintf(stderr, ", minimum tap %d moved by %.3g",
                         static_cast<int>(it - tab.begin()), tableMin - *it);
            *it = tableMin;
        }
        // Only the 192 kHz table reaches the minimum (the others sample the trough off its bottom).
        if (t != kMinimumTable)
            for (double& v : tab)
                if (v < tableMin)
                {
                    std::fprintf(stderr, "note: %s tap %.9f raised to the table minimum\n",
                                 facts.name, v);
                    v = std::nextafter(tableMin, 0.0f);
                }
        if (t == 0)
            for (const FixedTap& f : kFixedTaps)
                tab[f.index] = parseFloat(f.value);
        // The bump spans from 16 ms to the last tap but one, leaving the last tap as it is.
        const double trim =
            trimTapSum(tab, firstTapAtOrAfter(16.0, facts.rate), facts.length - 1, facts.tapSum);
        std::fprintf(stderr, ", tap-sum trim %.3g at the top of the bump\n", trim);
        out[t].resize(facts.length);
        for (int i = 0; i < facts.length; ++i)
        {
            out[t][i] = static_cast<float>(tab[i]);
            tab[i] = out[t][i];
        }
    }

    printReport(tables, al);

    if (outPath)
    {
        if (!writeSource(outPath, out))
        {
            std::fprintf(stderr, "cannot write %s\n", outPath);
            return 1;
        }
        std::fprintf(stderr, "wrote %s\n", outPath);
    }
    return 0;
}
