#include "dsplib/FrequencyShifter.h"
#include "dsplib/Lorenz.h"

#include "tests/dsplib/DspTestSupport.h"
#include "tests/support/x87.h"
#include "tools/hilbertgen/HilbertDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace TOLVEK {
namespace DSPLib {
namespace {

using Signal = std::vector<double>;
constexpr double kPi = 3.141592653589793;
constexpr double kRate = 48000.0;
constexpr int32 kLatency = 767;

using orbisan::test::randomSignal;

Signal sine(size_t length, double hz, double phase = 0.0)
{
    Signal s(length);
    for (size_t t = 0; t < length; ++t)
        s[t] = std::cos(2.0 * kPi * hz * static_cast<double>(t) / kRate + phase);
    return s;
}

// The Hilbert-filtered input as the shifter's inner convolution produces it: 767 samples late.
Signal delayedHilbert(const HShifterConvCont& shifter, const Signal& x)
{
    Signal y(x.size(), 0.0);
    for (size_t t = kLatency - 255; t < x.size(); ++t)
    {
        const size_t base = t - 512;
        long double sum = 0.0L;
        for (size_t k = 0; k < 511 && k <= base; ++k)
            sum += static_cast<long double>(shifter.hilbertTaps[k]) * x[base - k];
        y[t] = static_cast<double>(sum);
    }
    return y;
}

Steinberg::IPtr<HShifterConvCont> makeShifter(int32 channels, double shift, int32 blockSize = 512)
{
    auto s = Steinberg::owned(new HShifterConvCont(1, channels));
    for (int32 c = 0; c < channels; ++c)
        s->setParameter(0, c, shift, true, false);
    s->setSampleRate(kRate);
    s->setBlockSize(blockSize);
    s->prepare();
    return s;
}

// Runs one signal per channel through the shifter in calls of `block` samples.
std::vector<Signal> run(HShifterConvCont& s, const std::vector<Signal>& x, int32 block,
                        bool inPlace = false)
{
    const size_t channels = x.size();
    const size_t total = x[0].size();
    std::vector<Signal> in = x;
    std::vector<Signal> out(channels, Signal(total, 0.0));
    std::vector<double*> ip(channels), op(channels);
    for (size_t pos = 0; pos < total; pos += static_cast<size_t>(block))
    {
        const size_t n = std::min<size_t>(static_cast<size_t>(block), total - pos);
        for (size_t c = 0; c < channels; ++c)
        {
            ip[c] = in[c].data() + pos;
            op[c] = inPlace ? ip[c] : out[c].data() + pos;
        }
        s.processDouble(ip.data(), op.data(), static_cast<int32>(n));
    }
    return inPlace ? in : out;
}

Signal run1(HShifterConvCont& s, const Signal& x, int32 block = 512)
{
    return run(s, {x}, block)[0];
}

// Least-squares fit of y[from..to) to a·cos(Ω(t - t0)) + b·sin(Ω(t - t0)).
struct SineFit
{
    double amplitude;
    double phaseAtT0; // y ≈ amplitude · cos(Ω(t - t0) + phaseAtT0)
    double maxResidual;
};

SineFit fitSine(const Signal& y, size_t from, size_t to, double hz, size_t t0)
{
    const double omega = 2.0 * kPi * hz / kRate;
    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
    for (size_t t = from; t < to; ++t)
    {
        const double arg = omega * (static_cast<double>(t) - static_cast<double>(t0));
        const double c = std::cos(arg), s = std::sin(arg);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        yc += y[t] * c;
        ys += y[t] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det;
    const double b = (ys * cc - yc * cs) / det;
    double residual = 0.0;
    for (size_t t = from; t < to; ++t)
    {
        const double arg = omega * (static_cast<double>(t) - static_cast<double>(t0));
        residual = std::max(residual, std::fabs(y[t] - (a * std::cos(arg) + b * std::sin(arg))));
    }
    return {std::hypot(a, b), -std::atan2(b, a), residual};
}

double wrappedDistance(double a, double b)
{
    double d = std::fmod(a - b, 2.0 * kPi);
    if (d > kPi)
        d -= 2.0 * kPi;
    if (d < -kPi)
        d += 2.0 * kPi;
    return std::fabs(d);
}

//------------------------------------------------------------------------
// The Hilbert FIR
//------------------------------------------------------------------------
TEST(FrequencyShifterTaps, KnownTapValues)
{
    auto s = Steinberg::owned(new HShifterConvCont(1, 1));
    const struct
    {
        int32 n;
        double value;
    } cases[] = {{1, 0.6365672118444973},
                 {3, 0.21204895708307783},
                 {5, 0.12706139108460293},
                 {253, 9.199314805220883e-7},
                 {255, 2.7293340991080157e-6}};
    for (const auto& tc : cases)
    {
        EXPECT_NEAR(s->hilbertTaps[255 + tc.n], tc.value, 1e-15) << "n = " << tc.n;
        EXPECT_NEAR(s->hilbertTaps[255 - tc.n], -tc.value, 1e-15) << "n = -" << tc.n;
    }
}

TEST(FrequencyShifterTaps, ConstantsFollowTheDesignSteps)
{
    // The steps run here, with this platform's maths library: within 1e-15 of the constants
    // everywhere (bit for bit on the platform that wrote them).
    double designed[hilbertdesign::kLength];
    hilbertdesign::designTaps(designed);
    auto s = Steinberg::owned(new HShifterConvCont(1, 1));
    for (int32 k = 0; k < HShifterConvCont::kHilbertLength; ++k)
        EXPECT_NEAR(s->hilbertTaps[k], designed[k], 1e-15) << "k = " << k;
}

TEST(FrequencyShifterTaps, SameInEveryHostsFloatingPointState)
{
    // A Windows host runs the x87 unit at 53-bit precision, where Linux runs it at 64 bits: the
    // taps do not follow it.
    using namespace orbisan::test;
    const unsigned short saved = x87ControlWord();
    setX87ControlWord(kX87WindowsDefault);
    auto hostLike = Steinberg::owned(new HShifterConvCont(1, 1));
    setX87ControlWord(kX87Extended);
    auto extended = Steinberg::owned(new HShifterConvCont(1, 1));
    setX87ControlWord(saved);
    for (int32 k = 0; k < HShifterConvCont::kHilbertLength; ++k)
        ASSERT_EQ(hostLike->hilbertTaps[k], extended->hilbertTaps[k]) << "k = " << k;
}

TEST(FrequencyShifterTaps, AntisymmetricWithZeroEvenTaps)
{
    auto s = Steinberg::owned(new HShifterConvCont(1, 2));
    for (int32 n = 0; n <= 255; ++n)
    {
        EXPECT_EQ(s->hilbertTaps[255 + n], -s->hilbertTaps[255 - n]) << n;
        if (n % 2 == 0)
            EXPECT_EQ(s->hilbertTaps[255 + n], 0.0) << n;
        else
            EXPECT_GT(s->hilbertTaps[255 + n], 0.0) << n;
    }
    // Each channel's kernel is a copy of the table; N = 512, the last stored tap is 0.
    for (int32 c = 0; c < 2; ++c)
        for (int32 k = 0; k < 511; ++k)
            ASSERT_EQ(s->hilbertKernels[c][k], s->hilbertTaps[k]);
    EXPECT_EQ(s->hilbertConvolver->getLatency(), 512);
    EXPECT_EQ(s->hilbertConvolver->kernels[1][511], 0.0);
}

//------------------------------------------------------------------------
// Signal behaviour
//------------------------------------------------------------------------
TEST(FrequencyShifterSignal, LatencyIs767FromConstruction)
{
    auto s = Steinberg::owned(new HShifterConvCont(1, 1));
    EXPECT_EQ(s->getLatency(), kLatency);
    s->setParameter(0, 0, 0.0, true, false);
    s->setSampleRate(kRate);
    s->setBlockSize(256);
    s->prepare();
    EXPECT_EQ(s->getLatency(), kLatency);

    Signal impulse(2000, 0.0);
    impulse[0] = 1.0;
    const Signal y = run1(*s, impulse, 256);
    for (size_t t = 0; t < y.size(); ++t)
        ASSERT_EQ(y[t], t == kLatency ? 1.0 : 0.0) << t;
}

TEST(FrequencyShifterSignal, NoShiftAndNoOffsetIsAPureDelay)
{
    auto s = makeShifter(1, 0.0, 300);
    const Signal x = randomSignal(5000, 1);
    const Signal y = run1(*s, x, 300);
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_EQ(y[t], t < kLatency ? 0.0 : x[t - kLatency]) << t;
}

struct ShiftCase
{
    const char* name;
    double inputHz;
    double shiftHz;
};

class FrequencyShifterMove : public ::testing::TestWithParam<ShiftCase>
{
};

// A sine inside the Hilbert band comes out moved by the shift, at the same amplitude.
TEST_P(FrequencyShifterMove, SineMovesByTheShiftAtTheSameAmplitude)
{
    const ShiftCase& tc = GetParam();
    auto s = makeShifter(1, tc.shiftHz, 512);
    const Signal x = sine(16384, tc.inputHz, 0.3);
    const Signal y = run1(*s, x, 512);

    const size_t settled = kLatency + 511;
    const SineFit moved = fitSine(y, settled, y.size(), tc.inputHz + tc.shiftHz, settled);
    EXPECT_NEAR(moved.amplitude, 1.0, 5e-6);
    EXPECT_LT(moved.maxResidual, 5e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Shifts, FrequencyShifterMove,
    ::testing::Values(ShiftCase{"Up", 1000.0, 250.0}, ShiftCase{"Down", 3000.0, -1234.5},
                      ShiftCase{"Tiny", 5000.0, 0.1009}, ShiftCase{"ThroughZero", 2000.0, -2500.0},
                      ShiftCase{"PastNyquist", 20000.0, 6000.0}),
    [](const ::testing::TestParamInfo<ShiftCase>& test) { return test.param.name; });

TEST(FrequencyShifterSignal, QuarterTurnOffsetGivesTheNegatedHilbertTransform)
{
    auto s = makeShifter(1, 0.0, 256);
    auto lfo = Steinberg::owned(new Controller(9));
    ASSERT_NE(s->connectModulation(lfo, 1, 0, kModReplace, 1), nullptr);

    const Signal x = randomSignal(4096, 2);
    const Signal h = delayedHilbert(*s, x);
    // A varying offset, read sample by sample: a quarter turn first, then a ramp.
    Signal offset(x.size());
    for (size_t t = 0; t < offset.size(); ++t)
        offset[t] = t < 2048 ? kPi / 2 : 0.001 * static_cast<double>(t);

    Signal y(x.size());
    for (size_t pos = 0; pos < x.size(); pos += 256)
    {
        double* mod = offset.data() + pos;
        lfo->processDouble(nullptr, &mod, 256);
        double* in = const_cast<double*>(x.data()) + pos;
        double* out = y.data() + pos;
        s->processDouble(&in, &out, 256);
    }
    for (size_t t = kLatency; t < x.size(); ++t)
    {
        const double m = offset[t];
        const double expected = std::cos(m) * x[t - kLatency] - std::sin(m) * h[t];
        ASSERT_NEAR(y[t], expected, 1e-12) << t;
        if (t < 2048)
        {
            ASSERT_NEAR(y[t], -h[t], 1e-12) << t;
        }
    }
}

TEST(FrequencyShifterSignal, ShiftChangeKeepsThePhaseContinuous)
{
    const double inputHz = 1000.0, first = 200.0, second = 450.0;
    auto s = makeShifter(1, first, 512);
    const Signal x = sine(32 * 512, inputHz);
    Signal y(x.size());
    const size_t change = 20 * 512;
    for (size_t pos = 0; pos < x.size(); pos += 512)
    {
        if (pos == change)
            s->setParameter(0, 0, second, true, false);
        double* in = const_cast<double*>(x.data()) + pos;
        double* out = y.data() + pos;
        s->processDouble(&in, &out, 512);
    }
    const SineFit before = fitSine(y, change - 4096, change, inputHz + first, change);
    const SineFit after = fitSine(y, change, change + 4096, inputHz + second, change);
    ASSERT_LT(before.maxResidual, 1e-5);
    ASSERT_LT(after.maxResidual, 1e-5);
    // Within one sample of the new shift's phase advance.
    EXPECT_LT(wrappedDistance(before.phaseAtT0, after.phaseAtT0),
              2.0 * kPi * second / kRate + 1e-6);

    // Without the counter step the phase would jump by this much: the test would notice.
    const double omega = 2.0 * kPi / kRate;
    const double n = static_cast<double>(change);
    const double naiveJump = (second - first) * (n * omega) + (second - first);
    EXPECT_GT(wrappedDistance(naiveJump, 0.0), 0.5);
}

TEST(FrequencyShifterSignal, ReturningFromZeroShiftResumesTheRunningPhase)
{
    auto paused = makeShifter(1, 300.0, 512);
    auto steady = makeShifter(1, 300.0, 512);
    const Signal x = randomSignal(512 * 6, 3);
    Signal yp(x.size()), ys(x.size());
    for (size_t pos = 0; pos < x.size(); pos += 512)
    {
        paused->setParameter(0, 0, (pos / 512 == 3) ? 0.0 : 300.0, true, false);
        double* in = const_cast<double*>(x.data()) + pos;
        double* op = yp.data() + pos;
        double* os = ys.data() + pos;
        paused->processDouble(&in, &op, 512);
        steady->processDouble(&in, &os, 512);
    }
    EXPECT_EQ(paused->lastShifts[0], 300.0);
    EXPECT_EQ(paused->sampleCounters[0], steady->sampleCounters[0]);
    for (size_t t = 4 * 512; t < x.size(); ++t)
        ASSERT_EQ(yp[t], ys[t]) << t;
    // During the paused call the output is the plain delayed input.
    for (size_t t = 3 * 512; t < 4 * 512; ++t)
        ASSERT_EQ(yp[t], x[t - kLatency]) << t;
}

TEST(FrequencyShifterSignal, FirstShiftAfterAZeroStartBeginsNearZeroPhase)
{
    auto s = makeShifter(1, 0.0, 64);
    EXPECT_EQ(s->lastShifts[0], 0.0);
    s->setParameter(0, 0, 100.0, true, false);
    double in = 0.0, out = 0.0;
    double* ip = &in;
    double* op = &out;
    s->processDouble(&ip, &op, 1);
    const double omega = 6.283185307179586 / kRate;
    EXPECT_EQ(s->sampleCounters[0], static_cast<int64>(0.5 - 1.0 / omega) + 1);
    EXPECT_EQ(s->lastShifts[0], 100.0);
}

TEST(FrequencyShifterSignal, ChannelsAreIndependent)
{
    auto pair = Steinberg::owned(new HShifterConvCont(1, 2));
    pair->setParameter(0, 0, 120.0, true, false);
    pair->setParameter(0, 1, -75.0, true, false);
    pair->setSampleRate(kRate);
    pair->setBlockSize(512);
    pair->prepare();
    auto left = makeShifter(1, 120.0);
    auto right = makeShifter(1, -75.0);

    const Signal a = randomSignal(4000, 4), b = randomSignal(4000, 5);
    const std::vector<Signal> y = run(*pair, {a, b}, 333);
    EXPECT_EQ(y[0], run1(*left, a, 333));
    EXPECT_EQ(y[1], run1(*right, b, 333));
}

TEST(FrequencyShifterSignal, CallsLongerThanTheBlockSizeAreServed)
{
    auto small = makeShifter(1, -40.0, 64);
    auto large = makeShifter(1, -40.0, 4096);
    const Signal x = randomSignal(6000, 8);
    EXPECT_EQ(run1(*small, x, 3000), run1(*large, x, 3000));
}

TEST(FrequencyShifterSignal, ResetClearsBothPathsAndKeepsTheOscillator)
{
    for (int32 sampleSize : {1, 0})
    {
        auto s = Steinberg::owned(new HShifterConvCont(1, 1));
        s->setParameter(0, 0, 500.0, true, false);
        s->setSampleRate(kRate);
        s->setBlockSize(128);
        s->setSampleSize(sampleSize);
        s->prepare();

        const Signal x = randomSignal(1000, 10);
        std::vector<float> xf(x.begin(), x.end()), yf(1000);
        Signal y(1000);
        double* ip = const_cast<double*>(x.data());
        double* op = y.data();
        float* fip = xf.data();
        float* fop = yf.data();
        for (int32 pos = 0; pos < 1000; pos += 100, ip += 100, op += 100, fip += 100, fop += 100)
        {
            if (sampleSize)
                s->processDouble(&ip, &op, 100);
            else
                s->processFloat(&fip, &fop, 100);
        }
        const int64 counter = s->sampleCounters[0];

        s->reset();
        EXPECT_EQ(s->sampleCounters[0], counter);
        Signal zeros(2000, 0.0), out(2000, 1.0);
        std::vector<float> fz(2000, 0.0f), fout(2000, 1.0f);
        for (int32 pos = 0; pos < 2000; pos += 100)
        {
            double* zi = zeros.data() + pos;
            double* zo = out.data() + pos;
            float* fzi = fz.data() + pos;
            float* fzo = fout.data() + pos;
            if (sampleSize)
                s->processDouble(&zi, &zo, 100);
            else
                s->processFloat(&fzi, &fzo, 100);
        }
        for (int32 t = 0; t < 2000; ++t)
            ASSERT_EQ(sampleSize ? out[t] : fout[t], 0.0)
                << "sample size " << sampleSize << " at " << t;
        EXPECT_EQ(s->sampleCounters[0], counter + 2000);
    }
}

//------------------------------------------------------------------------
// The oscillator over a long run, against its phase computed sample by sample
//------------------------------------------------------------------------
// The phasor must give what a sine and cosine of the phase f * (n * omega) + (m + f) at every
// sample give, within 1e-9 of the output's peak, over a minute of audio at every rate, with
// "FreqMod" driven by a Lorenz LFO as in the product (and harder: faster and deeper, with steps
// that the phasor does not follow but takes afresh, and large shifts).
//
// The input is a train of impulses of random size 512 samples apart, so that both paths are
// known exactly: the plain path is the input 767 samples late, and the Hilbert path holds one
// tap times one impulse at every sample.
struct OscillatorCase
{
    const char* name;
    double rate;
    double shiftHz;
    double lfoRate;
    double lfoDepth;
    int32 block;
};

class FrequencyShifterOscillator : public ::testing::TestWithParam<OscillatorCase>
{
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kOscillatorSeconds = 5.0; // the sanitizer passes run a shorter stretch
#else
constexpr double kOscillatorSeconds = 60.0;
#endif

TEST_P(FrequencyShifterOscillator, MatchesTheSineAndCosineOfThePhaseOverAMinute)
{
    const OscillatorCase& tc = GetParam();
    constexpr int32 kSpacing = 512;
    auto s = Steinberg::owned(new HShifterConvCont(1, 1));
    s->setParameter(0, 0, tc.shiftHz, true, false);
    s->setSampleRate(tc.rate);
    s->setBlockSize(tc.block);
    ASSERT_EQ(s->prepare(), 0);
    auto lfo = Steinberg::owned(new LorenzLFO(9));
    lfo->setParameter(LorenzLFO::kRateIndex, tc.lfoRate, true, false);
    lfo->setParameter(LorenzLFO::kDepthIndex, tc.lfoDepth, true, false);
    lfo->setSampleRate(tc.rate);
    lfo->setBlockSize(tc.block);
    ASSERT_EQ(lfo->prepare(), 0);
    ASSERT_NE(s->connectModulation(lfo, 1, 0, kModReplace, 1), nullptr);

    const int64 total = static_cast<int64>(kOscillatorSeconds * tc.rate);
    // The input of the last 8192 samples: a call's own and the history its outputs reach back to.
    constexpr int64 kRing = 8192;
    ASSERT_LE(tc.block + kLatency + kSpacing, kRing);
    std::vector<double> input(kRing, 0.0);
    std::vector<double> x(static_cast<size_t>(tc.block)), y(x.size()), m(x.size());
    std::mt19937 noise(7);
    std::uniform_real_distribution<double> size(-1.0, 1.0);
    const double omega = 6.283185307179586 / tc.rate;
    const double f = tc.shiftHz;
    double worst = 0.0;
    int64 worstAt = -1;
    for (int64 pos = 0; pos < total; pos += tc.block)
    {
        const int32 n = static_cast<int32>(std::min<int64>(tc.block, total - pos));
        for (int32 i = 0; i < n; ++i)
        {
            const int64 t = pos + i;
            x[static_cast<size_t>(i)] = t % kSpacing == 0 ? size(noise) : 0.0;
            input[static_cast<size_t>(t % kRing)] = x[static_cast<size_t>(i)];
        }
        double* mp = m.data();
        ASSERT_EQ(lfo->processDouble(nullptr, &mp, n), 0);
        double* xp = x.data();
        double* yp = y.data();
        ASSERT_EQ(s->processDouble(&xp, &yp, n), 0);
        for (int32 i = 0; i < n; ++i)
        {
            const int64 t = pos + i;
            if (t < kLatency + kSpacing)
                continue;
            // The one impulse the Hilbert path holds at t: tap k of the impulse at t - 512 - k.
            const int64 k = (t - 512) % kSpacing;
            const double hilbert =
                k < HShifterConvCont::kHilbertLength
                    ? s->hilbertTaps[k] * input[static_cast<size_t>((t - 512 - k) % kRing)]
                    : 0.0;
            const double plain = input[static_cast<size_t>((t - kLatency) % kRing)];
            double expected = 0.0; // both paths silent: so is the output, whatever the phase
            if (plain != 0.0 || hilbert != 0.0)
            {
                const double phase =
                    f * (static_cast<double>(t) * omega) + (m[static_cast<size_t>(i)] + f);
                expected = std::cos(phase) * plain - std::sin(phase) * hilbert;
            }
            const double error = std::fabs(y[static_cast<size_t>(i)] - expected);
            if (!(error <= worst))
            {
                worst = error;
                worstAt = t;
            }
        }
    }
    // Impulses of size up to 1 and Hilbert taps below 0.64 keep the peak near 1.
    EXPECT_LE(worst, 1e-9) << "at sample " << worstAt;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, FrequencyShifterOscillator,
    ::testing::Values(OscillatorCase{"Product22k", 22050.0, 0.1009, 2.087, 1.51, 512},
                      OscillatorCase{"Product44k", 44100.0, 0.1009, 2.087, 1.51, 512},
                      OscillatorCase{"Product48k", 48000.0, 0.1009, 2.087, 1.51, 4096},
                      OscillatorCase{"Product88k", 88200.0, 0.1009, 2.087, 1.51, 4096},
                      OscillatorCase{"Product96k", 96000.0, 0.1009, 2.087, 1.51, 4096},
                      OscillatorCase{"Product176k", 176400.0, 0.1009, 2.087, 1.51, 4096},
                      OscillatorCase{"Product192k", 192000.0, 0.1009, 2.087, 1.51, 4096},
                      OscillatorCase{"Product384k", 384000.0, 0.1009, 2.087, 1.51, 4096},
                      OscillatorCase{"FastDeepLfo22k", 22050.0, 0.1009, 10.0, 10.0, 333},
                      OscillatorCase{"LargeShift48k", 48000.0, 1234.5, 10.0, 10.0, 4096},
                      OscillatorCase{"LargeDownShift384k", 384000.0, -5000.0, 2.087, 1.51, 4096}),
    [](const ::testing::TestParamInfo<OscillatorCase>& test) { return test.param.name; });

TEST(FrequencyShifterSignal, DelayedBypassCrossfadesOnceToTheDelayedInput)
{
    // Set before any audio, "DelayedBypass" gives the input delayed by the latency at once and
    // to the bit; switched while running, the output is one crossfade between the shifted
    // signal and that delayed input, in place too, with the shifted side warm from the start.
    const int32 total = 40000;
    const int32 switchAt = 8000;
    const int32 fade = kBypassFadeMs * 48;
    const Signal x = randomSignal(total, 21);
    {
        auto plain = makeShifter(1, 300.0);
        plain->setParameter(HShifterConvCont::kDelayedBypassIndex, 1.0, true, false);
        const Signal y = run1(*plain, x, 256);
        for (int32 t = 0; t < total; ++t)
            ASSERT_EQ(y[t], t >= kLatency ? x[t - kLatency] : 0.0) << t;
    }
    for (const bool inPlace : {false, true})
    {
        SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
        auto steady = makeShifter(1, 300.0);
        const Signal shifted = run1(*steady, x, 500);
        auto s = makeShifter(1, 300.0);
        std::vector<Signal> head = run(*s, {Signal(x.begin(), x.begin() + switchAt)}, 500, inPlace);
        s->setParameter(HShifterConvCont::kDelayedBypassIndex, 1.0, true, false);
        std::vector<Signal> tail = run(*s, {Signal(x.begin() + switchAt, x.end())}, 500, inPlace);
        Signal y = head[0];
        y.insert(y.end(), tail[0].begin(), tail[0].end());
        double worst = 0.0;
        for (int32 t = 0; t < total; ++t)
        {
            const double g = std::clamp(static_cast<double>(t - switchAt) / fade, 0.0, 1.0);
            const double expected =
                (1.0 - g) * shifted[t] + g * (t >= kLatency ? x[t - kLatency] : 0.0);
            worst = std::max(worst, std::fabs(y[t] - expected));
        }
        EXPECT_LT(worst, 1e-12);
        EXPECT_TRUE(s->isPlainOnly());
    }
}

TEST(FrequencyShifterSignal, DelayedBypassStopsAndStartsTheOscillatorAtTheSameSample)
{
    // "DelayedBypass" switched at the same samples, with "FreqMod" driven by a Lorenz LFO as in
    // the product: faded fully to the plain path and back, and turned back before the fade
    // arrives. The oscillator stops at the sample where the fade arrives and runs again from
    // the switch back, so the output and the counter do not depend on the size of the calls.
    const int32 fade = kBypassFadeMs * 48;
    struct Switch
    {
        int32 at;
        double value;
    };
    const Switch switches[] = {{5000, 1.0},
                               {5000 + fade + 3001, 0.0},
                               {40000, 1.0},
                               {40000 + fade / 2, 0.0},
                               {60000, 1.0}};
    const int32 total = 60000 + fade + 5000;
    const Signal x = randomSignal(static_cast<size_t>(total), 33);
    struct Run
    {
        Signal y;
        int64 counterAfterFirstFade;
        int64 counterAtEnd;
    };
    auto render = [&](int32 block) {
        auto s = makeShifter(1, 0.1009, 512);
        auto lfo = Steinberg::owned(new LorenzLFO(9));
        lfo->setParameter(LorenzLFO::kRateIndex, 2.087, true, false);
        lfo->setParameter(LorenzLFO::kDepthIndex, 1.51, true, false);
        lfo->setSampleRate(kRate);
        lfo->setBlockSize(512);
        EXPECT_EQ(lfo->prepare(), 0);
        EXPECT_NE(s->connectModulation(lfo, 1, 0, kModReplace, 1), nullptr);
        Run r{Signal(static_cast<size_t>(total)), -1, -1};
        Signal in = x, m(static_cast<size_t>(total));
        size_t next = 0;
        for (int32 pos = 0; pos < total;)
        {
            if (next < std::size(switches) && switches[next].at == pos)
                s->setParameter(HShifterConvCont::kDelayedBypassIndex, switches[next++].value, true,
                                false);
            int32 n = std::min(block, total - pos);
            if (next < std::size(switches))
                n = std::min(n, switches[next].at - pos);
            double* mp = m.data() + pos;
            double* ip = in.data() + pos;
            double* op = r.y.data() + pos;
            lfo->processDouble(nullptr, &mp, n);
            s->processDouble(&ip, &op, n);
            pos += n;
            if (next == 1 && pos >= switches[0].at + fade && r.counterAfterFirstFade < 0)
                r.counterAfterFirstFade = s->sampleCounters[0];
        }
        r.counterAtEnd = s->sampleCounters[0];
        return r;
    };
    const Run reference = render(1);
    // From sample 0 the oscillator ran up to the sample at which the first fade arrived.
    EXPECT_EQ(reference.counterAfterFirstFade, switches[0].at + fade);
    for (const int32 block : {37, 256, 500, 4096, 4097})
    {
        SCOPED_TRACE(testing::Message() << "calls of " << block);
        const Run r = render(block);
        EXPECT_EQ(r.counterAtEnd, reference.counterAtEnd);
        double worst = 0.0;
        for (int32 t = 0; t < total; ++t)
            worst = std::max(worst, std::fabs(r.y[t] - reference.y[t]));
        EXPECT_LT(worst, 1e-12);
    }
}

TEST(FrequencyShifterLifecycle, ReleaseAndPrepareAgain)
{
    auto s = makeShifter(2, 10.0, 128);
    EXPECT_NE(s->dryLine, nullptr);
    EXPECT_EQ(s->releaseResources(), 0);
    EXPECT_EQ(s->dryLine, nullptr);
    EXPECT_EQ(s->sampleCounters, nullptr);
    EXPECT_EQ(s->releaseResources(), 0);
    EXPECT_EQ(s->getLatency(), kLatency);
    EXPECT_EQ(s->prepare(), 0);
    EXPECT_EQ(s->sampleCounters[1], 0);
    EXPECT_EQ(s->lastShifts[1], 10.0);
    EXPECT_DOUBLE_EQ(s->omega, 6.283185307179586 / kRate);
}

} // namespace
} // namespace DSPLib
} // namespace TOLVEK
