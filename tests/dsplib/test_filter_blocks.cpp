// High-pass filter blocks: Linkwitz-Riley coefficients and response, the per-sample cut-off
// glide, the mid/side stage and recovery from non-finite input. Precision agreement, in-place
// buffers and allocation-free processing: test_block_contracts.cpp.

#include "dsplib/FilterBlocks.h"

#include "tests/dsplib/DspTestSupport.h"
#include "tests/support/text16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace TOLVEK::DSPLib;
using orbisan::test::kFadeSamples44k;
using orbisan::test::Buffers;
using orbisan::test::randomSignal;
using Steinberg::IPtr;
using Steinberg::owned;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfAmplitudeDb = -6.020599913279624; // 20 log10(0.5)
constexpr double kHalfPowerDb = -3.010299956639812;     // 10 log10(0.5)

// Configures rate, maximum block size and sample size in that order, then requires prepare to
// return 0. It hands back the same pointer so a builder can set parameters first and prepare in
// one expression.
template <typename Block>
IPtr<Block> makePrepared(IPtr<Block> block, double fs, int32 maxBlock, int32 sampleSize = 1)
{
    block->setSampleRate(fs);
    block->setBlockSize(maxBlock);
    block->setSampleSize(sampleSize);
    EXPECT_EQ(block->prepare(), 0);
    return block;
}

// The cut-off is set before prepare. The glide tests build their reference smoothing from this
// starting value, so it must match the value passed here.
IPtr<HighPassLR> makeHighPass(int32 channels, double fs, double cutoff, int32 sampleSize = 1,
                              int32 maxBlock = 512)
{
    auto hp = owned(new HighPassLR(1, channels));
    hp->setParameter(HighPassLR::kFrequencyCutIndex, cutoff, true, false);
    return makePrepared(hp, fs, maxBlock, sampleSize);
}

// Runs a block over whole signals (one vector per channel) in calls of `chunk` samples.
template <typename T, typename Block>
std::vector<std::vector<T>> run(Block& block, const std::vector<std::vector<T>>& in,
                                int32 chunk = 512)
{
    // Every channel is taken to be as long as channel 0. The last call gets the remainder: 2000
    // samples in chunks of 64 make 31 full calls and one of 16.
    const int32 channels = static_cast<int32>(in.size());
    const int32 total = static_cast<int32>(in[0].size());
    std::vector<std::vector<T>> out(channels, std::vector<T>(total, T(0)));
    std::vector<T*> ip(channels), op(channels);
    for (int32 pos = 0; pos < total; pos += chunk)
    {
        const int32 n = std::min(chunk, total - pos);
        for (int32 c = 0; c < channels; ++c)
        {
            // The process calls take non-const channel pointers, so the input storage is cast.
            // Each pointer is offset by pos so each call sees only its own slice.
            ip[c] = const_cast<T*>(in[c].data()) + pos;
            op[c] = out[c].data() + pos;
        }
        // The sample type picks the double or float entry point at compile time. Every call must
        // return 0.
        if constexpr (sizeof(T) == sizeof(double))
            EXPECT_EQ(block.processDouble(ip.data(), op.data(), n), 0);
        else
            EXPECT_EQ(block.processFloat(ip.data(), op.data(), n), 0);
    }
    return out;
}

// Phase is zero at sample 0, so a filter starting from silence sees no step at the first sample.
std::vector<double> sine(double freq, double fs, int32 n, double amplitude = 1.0)
{
    std::vector<double> s(n);
    for (int32 i = 0; i < n; ++i)
        s[i] = amplitude * std::sin(2.0 * kPi * freq * i / fs);
    return s;
}

// Amplitude of the sinusoid at `freq` in y[start..], by a least-squares fit of a sine and a
// cosine (exact for a pure tone whatever the window length).
double fitAmplitude(const std::vector<double>& y, size_t start, double freq, double fs)
{
    // Normal equations of the two-term fit y ≈ a·sin + b·cos over the window. The window needs
    // enough samples for det to be non-zero. The amplitude is the length of (a, b), so the
    // output's phase shift does not matter.
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t i = start; i < y.size(); ++i)
    {
        const double s = std::sin(2.0 * kPi * freq * i / fs);
        const double c = std::cos(2.0 * kPi * freq * i / fs);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y[i] * s;
        yc += y[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::sqrt(a * a + b * b);
}

// Amplitude ratio to decibels: a ratio of 0.5 gives kHalfAmplitudeDb.
double dB(double ratio)
{
    return 20.0 * std::log10(ratio);
}

//------------------------------------------------------------------------
// HighPassLR
//------------------------------------------------------------------------

TEST(HighPassLRCoefficients, MatchReferenceAt500HzAnd44100Hz)
{
    double b0, b1, b2, a1, a2;
    // Reference values for a 500 Hz cut-off at 44.1 kHz, checked to 1e-12. The exact equalities
    // below show the numerator is b0·(1 − 2z⁻¹ + z⁻²), a double zero at DC.
    computeHighPassLRCoefficients(500.0, 44100.0, b0, b1, b2, a1, a2);
    EXPECT_NEAR(b0, 0.932368023332, 1e-12);
    EXPECT_NEAR(b1, -1.864736046665, 1e-12);
    EXPECT_NEAR(b2, 0.932368023332, 1e-12);
    EXPECT_NEAR(a1, -1.862368233781, 1e-12);
    EXPECT_NEAR(a2, 0.867103859549, 1e-12);
    EXPECT_EQ(b1, -2.0 * b0);
    EXPECT_EQ(b2, b0);
}

TEST(HighPassLRCoefficients, ZeroAtDcUnityAtNyquistAndStableForEveryCutoff)
{
    struct Case
    {
        double fc, fs;
    };
    // The last rows put the cut-off at or above half the sample rate.
    const Case cases[] = {{1.0, 384000.0},    {38.21986820896493, 44100.0}, {500.0, 44100.0},
                          {5000.0, 96000.0},  {20000.0, 44100.0},           {11025.0, 22050.0},
                          {20000.0, 22050.0}, {20000.0, 20000.0},           {20000.0, 8000.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "fc " << c.fc << " fs " << c.fs);
        double b0, b1, b2, a1, a2;
        computeHighPassLRCoefficients(c.fc, c.fs, b0, b1, b2, a1, a2);
        EXPECT_NEAR((b0 + b1 + b2) / (1.0 + a1 + a2), 0.0, 1e-9);
        EXPECT_NEAR((b0 - b1 + b2) / (1.0 - a1 + a2), 1.0, 1e-9);
        // Poles inside the unit circle (stability triangle).
        EXPECT_LT(a2, 1.0);
        // With a2 < 1 and |a1| < 1 + a2, 1 + a2 must be positive, so a2 > −1 follows. Together
        // these put both poles inside the unit circle.
        EXPECT_LT(std::fabs(a1), 1.0 + a2);
    }
}

class HighPassLRResponse : public testing::TestWithParam<std::pair<double, double>>
{
};

TEST_P(HighPassLRResponse, SineAtCutoffComesOutAtHalfAmplitude)
{
    const double fc = GetParam().first;
    const double fs = GetParam().second;
    auto hp = makeHighPass(1, fs, fc);
    // One and a half seconds of tone. At 44.1 kHz that is 66150 samples, and the fit below uses
    // the last 22050.
    const int32 n = static_cast<int32>(fs * 1.5);
    const auto out = run<double>(*hp, {sine(fc, fs, n)});
    // Measured over the last half second, after the filter has settled.
    const double amplitude = fitAmplitude(out[0], static_cast<size_t>(fs), fc, fs);
    // A cascade of two first-order sections is 3 dB down each at the cut-off. That makes half
    // amplitude overall, within 0.005 dB.
    EXPECT_NEAR(dB(amplitude), kHalfAmplitudeDb, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Cutoffs, HighPassLRResponse,
                         testing::Values(std::make_pair(38.21986820896493, 44100.0),
                                         std::make_pair(500.0, 44100.0),
                                         std::make_pair(1000.0, 48000.0),
                                         std::make_pair(5000.0, 96000.0),
                                         std::make_pair(15000.0, 44100.0)));

TEST(HighPassLR, BlocksConstantAndPassesNyquistAtUnityGain)
{
    // One second, so the DC channel has fully decayed. The alternating ±1 channel is a tone
    // exactly at Nyquist.
    const int32 n = 44100;
    auto hp = makeHighPass(2, 44100.0, 500.0);
    std::vector<double> dc(n, 1.0), alternating(n);
    for (int32 i = 0; i < n; ++i)
        alternating[i] = (i % 2) ? -1.0 : 1.0;
    const auto out = run<double>(*hp, {dc, alternating});
    EXPECT_NEAR(out[0][n - 1], 0.0, 1e-9);
    // Index n − 2 = 44098 is even, so its input is +1. The output must keep both magnitude and
    // sign, meaning no gain change and no inversion at Nyquist.
    EXPECT_NEAR(out[1][n - 2], 1.0, 1e-9);
    EXPECT_NEAR(out[1][n - 1], -1.0, 1e-9);
}

TEST(HighPassLR, CutoffGlidesSampleBySampleSharedByAllChannels)
{
    const double fs = 44100.0;
    const int32 n = 2048;
    const double target = 5000.0;
    const std::vector<std::vector<double>> in = {randomSignal(n, 1), randomSignal(n, 2),
                                                 randomSignal(n, 3)};

    // Three channels with a block size of 300 and calls of 300. The 2048 samples end in a short
    // call of 248, so the glide has to continue across call boundaries.
    auto hp = makeHighPass(3, fs, 500.0, 1, 300);
    hp->setParameter(HighPassLR::kFrequencyCutIndex, target, false, false);
    const auto out = run<double>(*hp, in, 300);

    // The same smoothing, stepped once per sample, drives a direct-form-II reference.
    DSPParameter glide(0, STR16("FrequencyCut"), 500.0, kParamSmoothed);
    glide.setRange(1.0, 20000.0);
    glide.sampleRate = fs;
    glide.prepareSmoothing();
    glide.setValue(target, false, false);
    std::vector<double> w1(3, 0.0), w2(3, 0.0);
    double maxJumpDiff = 0.0;
    // Channel 0 filtered by a block prepared directly at the target. It is used to show that the
    // glide changes the output.
    IPtr<HighPassLR> jumped = makeHighPass(1, fs, target);
    const auto jumpOut = run<double>(*jumped, {in[0]});
    for (int32 k = 0; k < n; ++k)
    {
        double b0, b1, b2, a1, a2;
        // Coefficients are computed once per sample and reused for all three channels. The 1e-12
        // tolerance therefore holds only if the block also shares one smoothed cut-off across
        // channels.
        computeHighPassLRCoefficients(glide.getValue(), fs, b0, b1, b2, a1, a2);
        for (int32 c = 0; c < 3; ++c)
        {
            // Direct form II with state w1, w2. The b2 term is folded into b0·(w + w2) because b2
            // equals b0.
            const double w = in[c][k] - a1 * w1[c] - a2 * w2[c];
            const double y = b0 * (w + w2[c]) + b1 * w1[c];
            w2[c] = w1[c];
            w1[c] = w;
            ASSERT_NEAR(out[c][k], y, 1e-12) << "channel " << c << " sample " << k;
        }
        maxJumpDiff = std::max(maxJumpDiff, std::fabs(out[0][k] - jumpOut[0][k]));
    }
    // A filter that jumped straight to the new cut-off sounds clearly different.
    EXPECT_GT(maxJumpDiff, 0.05);
}

TEST(HighPassLR, SettledGlideStartsTheNextGlideWhereItStood)
{
    // A glide long enough to settle, then a second step of the cut-off: the filter follows the
    // same smoothing, stepped once per sample, all the way through.
    const double fs = 44100.0;
    // 20480 samples let the first glide from 500 to 5000 Hz settle before the second step to 300
    // Hz is requested between the two runs.
    const int32 settle = 20480, more = 4096;
    const std::vector<double> first = randomSignal(settle, 4), second = randomSignal(more, 5);
    auto hp = makeHighPass(1, fs, 500.0);
    hp->setParameter(HighPassLR::kFrequencyCutIndex, 5000.0, false, false);
    const auto out1 = run<double>(*hp, {first});
    hp->setParameter(HighPassLR::kFrequencyCutIndex, 300.0, false, false);
    const auto out2 = run<double>(*hp, {second});

    DSPParameter glide(0, STR16("FrequencyCut"), 500.0, kParamSmoothed);
    glide.setRange(1.0, 20000.0);
    glide.sampleRate = fs;
    glide.prepareSmoothing();
    glide.setValue(5000.0, false, false);
    double w1 = 0.0, w2 = 0.0;
    for (int32 k = 0; k < settle + more; ++k)
    {
        // The reference changes its target at the same sample where the block's second run begins.
        if (k == settle)
            glide.setValue(300.0, false, false);
        double b0, b1, b2, a1, a2;
        computeHighPassLRCoefficients(glide.getValue(), fs, b0, b1, b2, a1, a2);
        const double x = k < settle ? first[k] : second[k - settle];
        const double w = x - a1 * w1 - a2 * w2;
        const double y = b0 * (w + w2) + b1 * w1;
        w2 = w1;
        w1 = w;
        const double got = k < settle ? out1[0][k] : out2[0][k - settle];
        ASSERT_NEAR(got, y, 1e-12) << "sample " << k;
    }
    // After both runs the block's smoothing state must equal the reference's bit for bit.
    EXPECT_EQ(hp->findParameter(HighPassLR::kFrequencyCutIndex, 0)->smoothState, glide.smoothState);
}

TEST(HighPassLR, RecoversFromNonFiniteInput)
{
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()})
    {
        SCOPED_TRACE(bad);
        const int32 n = 2000;
        std::vector<double> in = randomSignal(n, 5);
        // One non-finite sample at index 100. With calls of 64 it falls mid-way through the second
        // call, at offset 36.
        in[100] = bad;
        auto hp = makeHighPass(1, 44100.0, 500.0);
        const auto out = run<double>(*hp, {in}, 64);
        // After the bad sample the filter runs as if it had just been reset.
        auto fresh = makeHighPass(1, 44100.0, 500.0);
        // A new filter fed only the samples after the bad one. Exact equality from sample 101 on
        // means the filter memory was zeroed, not merely made finite again. Sample 100 itself is
        // not checked.
        const auto tail = run<double>(*fresh, {std::vector<double>(in.begin() + 101, in.end())});
        for (int32 k = 101; k < n; ++k)
            ASSERT_EQ(out[0][k], tail[0][k - 101]) << "sample " << k;
        EXPECT_TRUE(std::isfinite(out[0][n - 1]));
    }
}

TEST(HighPassLR, StaysStableWithCutoffAboveHalfTheSampleRate)
{
    // Half the sample rate is 11025 Hz, so every cut-off in the loop is at or above it.
    const double fs = 22050.0;
    const int32 n = 22050;
    for (double fc : {11025.0, 15000.0, 20000.0})
    {
        SCOPED_TRACE(fc);
        auto hp = makeHighPass(1, fs, fc);
        const auto out = run<double>(*hp, {randomSignal(n, 9)});
        double peak = 0.0;
        for (double v : out[0])
            peak = std::max(peak, std::fabs(v));
        EXPECT_TRUE(std::isfinite(peak));
        // A loose bound: it catches any growing or runaway output without fixing the exact gain.
        EXPECT_LT(peak, 4.0);
    }
}

TEST(HighPassLR, ResetClearsTheMemoryAndStartsOverLikeAFreshFilter)
{
    const int32 n = 500;
    const std::vector<double> in = randomSignal(n, 21);
    auto used = makeHighPass(1, 44100.0, 800.0);
    // Fills the filter memory with unrelated signal so that reset has something to clear.
    run<double>(*used, {randomSignal(n, 22)});
    EXPECT_EQ(used->reset(), 0);
    // Reset returns 0, raises clearOutputsPending and zeroes the state of channel 0. Afterwards
    // the output must match a new filter sample for sample.
    EXPECT_TRUE(used->clearOutputsPending);
    EXPECT_EQ(used->w1[0], 0.0);
    EXPECT_EQ(used->w2[0], 0.0);
    auto fresh = makeHighPass(1, 44100.0, 800.0);
    EXPECT_EQ(run<double>(*used, {in}), run<double>(*fresh, {in}));
}

TEST(HighPassLR, StateArraysFollowTheLifeCycle)
{
    auto hp = owned(new HighPassLR(1, 2));
    // Before prepare, the state arrays are absent and the cut-off holds its default of 500 Hz.
    EXPECT_EQ(hp->w1, nullptr);
    EXPECT_EQ(hp->w2, nullptr);
    EXPECT_EQ(hp->getFunctionType(), kEffect);
    EXPECT_EQ(hp->getLatency(), 0);
    EXPECT_EQ(hp->getTailSamples(), 0);
    EXPECT_EQ(hp->findParameter(HighPassLR::kFrequencyCutIndex, 0)->value, 500.0);

    // Before prepare there is no filter memory: the block puts out silence.
    EXPECT_EQ(hp->reset(), 0);
    std::vector<std::vector<double>> in = {std::vector<double>(16, 1.0),
                                           std::vector<double>(16, 1.0)};
    // Processing without state still returns 0 and writes zeros. Here 16 samples of 1.0 on each
    // channel come out as silence.
    EXPECT_EQ(run<double>(*hp, in), (std::vector<std::vector<double>>(2, std::vector<double>(16))));

    EXPECT_EQ(hp->prepare(), 0);
    ASSERT_NE(hp->w1, nullptr);
    // A second prepare with no release in between must succeed. Release nulls both arrays and may
    // also be called twice.
    EXPECT_EQ(hp->prepare(), 0); // again, without releasing in between
    EXPECT_EQ(hp->releaseResources(), 0);
    EXPECT_EQ(hp->w1, nullptr);
    EXPECT_EQ(hp->w2, nullptr);
    EXPECT_EQ(hp->releaseResources(), 0);
}

TEST(HighPassLR, CutoffIsClampedToItsRange)
{
    auto hp = owned(new HighPassLR(1, 1));
    // The range is 1 to 20000 Hz, the same range the glide references set on their DSPParameter.
    // Out-of-range values are pinned to the nearer end.
    hp->setParameter(HighPassLR::kFrequencyCutIndex, 50000.0, false, false);
    EXPECT_EQ(hp->findParameter(HighPassLR::kFrequencyCutIndex, 0)->value, 20000.0);
    hp->setParameter(HighPassLR::kFrequencyCutIndex, 0.0, false, false);
    EXPECT_EQ(hp->findParameter(HighPassLR::kFrequencyCutIndex, 0)->value, 1.0);
}

TEST(HighPassLR, MixAndBypassWrapTheFilter)
{
    const int32 n = 512;
    const std::vector<double> in = randomSignal(n, 31);
    auto wet = makeHighPass(1, 44100.0, 500.0);
    const auto filtered = run<double>(*wet, {in});

    auto mixed = makeHighPass(1, 44100.0, 500.0);
    // Mix 0.25 gives 0.75 of the dry input plus 0.25 of the fully filtered output, to within
    // 1e-15.
    mixed->setParameter(kMixParamIndex, 0.25, false, false);
    const auto out = run<double>(*mixed, {in});
    for (int32 k = 0; k < n; ++k)
        ASSERT_NEAR(out[0][k], 0.75 * in[k] + 0.25 * filtered[0][k], 1e-15);

    // Once the bypass crossfade has run out, the input passes unchanged.
    auto bypassed = makeHighPass(1, 44100.0, 500.0);
    bypassed->setParameter(kBypassParamIndex, 1.0, false, false);
    // One sample more than the crossfade length runs the bypass fade to its end. After that the
    // next run must return the input bit for bit.
    run<double>(*bypassed, {randomSignal(kFadeSamples44k + 1, 32)});
    EXPECT_EQ(run<double>(*bypassed, {in})[0], in);
}

//------------------------------------------------------------------------
// MidSideStatic
//------------------------------------------------------------------------

IPtr<MidSideStatic> makeMidSide(double fs, int32 sampleSize = 1, double fcMid = 20.0,
                                double fcSide = 150.0)
{
    // Mid cut-off 20 Hz and side cut-off 150 Hz by default, unless a test passes others.
    auto ms = owned(new MidSideStatic(1));
    ms->setParameter(MidSideStatic::kFcutMidIndex, fcMid, true, false);
    ms->setParameter(MidSideStatic::kFcutSideIndex, fcSide, true, false);
    return makePrepared(ms, fs, 512, sampleSize);
}

TEST(MidSideStatic, ConstructionAndPreparedCoefficients)
{
    auto ms = owned(new MidSideStatic(1));
    EXPECT_EQ(ms->getNumInputs(), 2);
    EXPECT_EQ(ms->getNumOutputs(), 2);
    // The mid gain and side pole stay zero until prepare computes them.
    EXPECT_EQ(ms->midGain, 0.0);
    EXPECT_EQ(ms->sidePole, 0.0);
    // Key rule with two inputs and two outputs: index 1 lies at key 4.
    ASSERT_NE(ms->parameters.find(4), nullptr);
    EXPECT_EQ(ms->parameters.find(4)->value, 150.0);
    EXPECT_EQ(ms->parameters.find(0)->value, 20.0);

    ms->setSampleRate(44100.0);
    EXPECT_EQ(ms->prepare(), 0);
    // Each gain equals (1 + pole) / 2. For example, (1 + 0.997154535029) / 2 = 0.998577267515.
    // That is the scaling that gives a first-order high-pass unit gain at Nyquist.
    EXPECT_NEAR(ms->midPole, 0.997154535029, 1e-12);
    EXPECT_NEAR(ms->midGain, 0.998577267515, 1e-12);
    EXPECT_NEAR(ms->sidePole, 0.978853778498, 1e-12);
    EXPECT_NEAR(ms->sideGain, 0.989426889249, 1e-12);
}

TEST(MidSideStatic, MidAndSideAreHighPassedAtTheirOwnCutoffs)
{
    const double fs = 44100.0;
    const int32 n = 66150;
    struct Case
    {
        const char* name;
        double rightSign; // R = rightSign × L
        double freq;      // the cut-off of the path that carries the signal
    };
    // With L = R the side signal is zero, so only the mid path is heard. With L = −R only the side
    // path is. Each case tones at its own path's cut-off.
    const Case cases[] = {{"L = R, mid cut-off", 1.0, 20.0}, {"L = -R, side cut-off", -1.0, 150.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto ms = makeMidSide(fs);
        const std::vector<double> left = sine(c.freq, fs, n, 0.5);
        std::vector<double> right = left;
        for (double& v : right)
            v *= c.rightSign;
        const auto out = run<double>(*ms, {left, right});
        for (int32 k = 0; k < n; ++k)
            ASSERT_EQ(out[1][k], c.rightSign * out[0][k]) << "sample " << k;
        // Fitted over the last half second of 1.5 s and taken relative to the 0.5 input amplitude.
        // A single first-order section is 3 dB down at its cut-off, not 6.
        EXPECT_NEAR(dB(fitAmplitude(out[0], 44100, c.freq, fs) / 0.5), kHalfPowerDb, 0.005);
        // Far above the cut-off the signal passes.
        auto msHigh = makeMidSide(fs);
        const std::vector<double> hl = sine(5000.0, fs, 4410);
        std::vector<double> hr = hl;
        for (double& v : hr)
            v *= c.rightSign;
        const auto hout = run<double>(*msHigh, {hl, hr});
        // A 5000 Hz tone, fitted over its second half, must come out within 1e-3 of its unit
        // amplitude.
        EXPECT_NEAR(fitAmplitude(hout[0], 2205, 5000.0, fs), 1.0, 1e-3);
    }
}

TEST(MidSideStatic, CutoffsActOnlyAtTheNextPrepare)
{
    const int32 n = 1024;
    const std::vector<std::vector<double>> in = {randomSignal(n, 41), randomSignal(n, 42)};
    auto ms = makeMidSide(44100.0);
    auto untouched = makeMidSide(44100.0);
    const double pole = ms->sidePole;
    // Setting the side cut-off leaves the stored pole unchanged. Output stays identical to an
    // untouched block until prepare runs again.
    ms->setParameter(MidSideStatic::kFcutSideIndex, 500.0, false, false);
    EXPECT_EQ(ms->sidePole, pole);
    EXPECT_EQ(run<double>(*ms, in), run<double>(*untouched, in));

    EXPECT_EQ(ms->prepare(), 0);
    auto at500 = makeMidSide(44100.0, 1, 20.0, 500.0);
    // After prepare, the pole matches one computed directly for 500 Hz, bit for bit.
    EXPECT_EQ(ms->sidePole, at500->sidePole);
    EXPECT_NE(ms->sidePole, pole);
}

TEST(MidSideStatic, ResetClearsMemoriesAndKeepsCoefficients)
{
    const int32 n = 300;
    const std::vector<std::vector<double>> in = {randomSignal(n, 51), randomSignal(n, 52)};
    auto ms = makeMidSide(48000.0);
    run<double>(*ms, in);
    const double gain = ms->midGain, pole = ms->sidePole;
    // Reset zeroes the one-sample input and output memories of both paths but keeps the prepared
    // gains and poles. The next run therefore matches a new block exactly.
    EXPECT_EQ(ms->reset(), 0);
    EXPECT_TRUE(ms->clearOutputsPending);
    EXPECT_EQ(ms->midInput1, 0.0);
    EXPECT_EQ(ms->midOutput1, 0.0);
    EXPECT_EQ(ms->sideInput1, 0.0);
    EXPECT_EQ(ms->sideOutput1, 0.0);
    EXPECT_EQ(ms->midGain, gain);
    EXPECT_EQ(ms->sidePole, pole);
    auto fresh = makeMidSide(48000.0);
    EXPECT_EQ(run<double>(*ms, in), run<double>(*fresh, in));
}

TEST(MidSideStatic, RecoversFromNonFiniteInput)
{
    const int32 n = 1000;
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        SCOPED_TRACE(bad);
        std::vector<double> l = randomSignal(n, 81), r = randomSignal(n, 82);
        // The bad sample is on the right channel only. Both mid and side depend on it, so both
        // output channels are compared with a new block from sample 11 on.
        r[10] = bad;
        auto ms = makeMidSide(44100.0);
        const auto out = run<double>(*ms, {l, r}, 64);
        auto fresh = makeMidSide(44100.0);
        const auto tail = run<double>(*fresh, {std::vector<double>(l.begin() + 11, l.end()),
                                               std::vector<double>(r.begin() + 11, r.end())});
        for (int c = 0; c < 2; ++c)
            for (int32 k = 11; k < n; ++k)
                ASSERT_EQ(out[c][k], tail[c][k - 11]) << "channel " << c << " sample " << k;
    }
}

TEST(MidSideStatic, StaysStableWhenCutoffsExceedHalfTheSampleRate)
{
    // At 1500 Hz the Nyquist frequency is 750 Hz. Both cut-offs lie above it, yet both poles must
    // stay inside the unit circle and the output bounded.
    auto ms = makeMidSide(1500.0, 1, 1000.0, 800.0);
    EXPECT_LT(std::fabs(ms->midPole), 1.0);
    EXPECT_LT(std::fabs(ms->sidePole), 1.0);
    const auto out = run<double>(*ms, {randomSignal(3000, 91), randomSignal(3000, 92)});
    for (const auto& ch : out)
        for (double v : ch)
            ASSERT_LT(std::fabs(v), 4.0);
}

} // namespace
