// Lorenz modulators: constants, first outputs, the Euler trajectory and its continuity,
// "Scale" switching between x and y, bypass and bounded output for any step. Precision
// agreement and allocation-free processing: test_block_contracts.cpp.

#include "dsplib/Lorenz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace TOLVEK::DSPLib;
using Steinberg::IPtr;
using Steinberg::owned;

namespace {

// Wraps the raw pointer with owned() so the returned IPtr holds the only reference. The block size
// is fixed at 4096, which is also run()'s default chunk, so no call is longer than the prepared
// size. Callers pass sampleSize 0 only for the float runs.
template <typename Block>
IPtr<Block> prepared(Block* raw, double fs, int32 sampleSize = 1)
{
    IPtr<Block> block = owned(raw);
    block->setSampleRate(fs);
    block->setBlockSize(4096);
    block->setSampleSize(sampleSize);
    EXPECT_EQ(block->prepare(), 0);
    return block;
}

// Runs `n` samples through a block with `channels` output buffers (calls of at most `chunk`).
template <typename T, typename Block>
std::vector<std::vector<T>> run(Block& block, int32 n, int32 channels = 1, int32 chunk = 4096)
{
    // Every sample starts at -99, so any buffer the block never writes can be recognised. The LFO
    // test below relies on its channel 1 still reading -99.
    std::vector<std::vector<T>> out(channels, std::vector<T>(n, T(-99)));
    std::vector<T*> op(channels);
    // Splits n samples into calls of chunk samples, with the last call taking the remainder. For
    // example, n = 1000 and chunk = 77 give twelve calls of 77 and one of 76.
    for (int32 pos = 0; pos < n; pos += chunk)
    {
        const int32 m = std::min(chunk, n - pos);
        for (int32 c = 0; c < channels; ++c)
            op[c] = out[c].data() + pos;
        // The element type picks processDouble or processFloat at compile time. These blocks have
        // no inputs, so a null input array is passed.
        if constexpr (sizeof(T) == sizeof(double))
            EXPECT_EQ(block.processDouble(nullptr, op.data(), m), 0);
        else
            EXPECT_EQ(block.processFloat(nullptr, op.data(), m), 0);
    }
    return out;
}

// Channel 0 of run(), by value.
template <typename T, typename Block>
std::vector<T> run0(Block& block, int32 n)
{
    return run<T>(block, n)[0];
}

// The constants equal the float literals widened to double and differ from the double literals. So
// they keep the single-precision rounding, and the exact comparisons below depend on that.
TEST(Lorenz, ConstantsAreTheSinglePrecisionValuesWidened)
{
    EXPECT_EQ(kLorenzBeta, static_cast<double>(2.666f));
    EXPECT_EQ(kLorenzScale, static_cast<double>(0.05107f));
    EXPECT_NE(kLorenzBeta, 2.666);
    EXPECT_NE(kLorenzBeta, 8.0 / 3.0);
    EXPECT_NE(kLorenzScale, 0.05107);

    auto lfo = owned(new LorenzLFO(5));
    auto osc = owned(new LorenzOSC(6, 2));
    EXPECT_EQ(lfo->getFunctionType(), kController);
    EXPECT_EQ(lfo->getNumInputs(), 0);
    EXPECT_EQ(lfo->getNumOutputs(), 1);
    EXPECT_EQ(osc->getFunctionType(), kGenerator);
    EXPECT_EQ(osc->getNumOutputs(), 2);
    EXPECT_EQ(lfo->beta, kLorenzBeta);
    EXPECT_EQ(osc->beta, kLorenzBeta);
    EXPECT_EQ(lfo->sigma, 10.0);
    EXPECT_EQ(lfo->rho, 28.0);
    EXPECT_EQ(lfo->x, 1.0);
    EXPECT_EQ(lfo->y, 1.0);
    EXPECT_EQ(lfo->z, 1.0);
    EXPECT_EQ(lfo->getParameterValue(LorenzLFO::kRateIndex, 0), 2.0);
    EXPECT_EQ(lfo->getParameterValue(LorenzLFO::kDepthIndex, 0), 1.0);
    EXPECT_EQ(lfo->getParameterValue(LorenzLFO::kScaleIndex, 0), kLorenzScale);
    EXPECT_EQ(osc->getParameterValue(LorenzOSC::kFreqIndex, 0), 250.0);
}

TEST(Lorenz, FirstOutputsAreTheScaleTimesDepth)
{
    auto lfo = prepared(new LorenzLFO(5), 44100.0);
    EXPECT_EQ(run<double>(*lfo, 1)[0][0], kLorenzScale);

    auto deep = prepared(new LorenzLFO(5), 44100.0);
    deep->setParameter(LorenzLFO::kDepthIndex, 1.51, true, false);
    EXPECT_EQ(run<double>(*deep, 1)[0][0], kLorenzScale * 1.51);

    auto lfoF = prepared(new LorenzLFO(5), 44100.0, 0);
    EXPECT_EQ(run<float>(*lfoF, 1)[0][0], static_cast<float>(kLorenzScale));

    auto osc = prepared(new LorenzOSC(6, 3), 44100.0);
    for (const auto& ch : run<double>(*osc, 1, 3))
        EXPECT_EQ(ch[0], kLorenzScale);
}

TEST(Lorenz, SecondSampleFollowsOneEulerStepWithRateOverSampleRate)
{
    const double fs = 48000.0, rate = 2.0869999999999997, depth = 1.51;
    auto lfo = prepared(new LorenzLFO(5), fs);
    lfo->setParameter(LorenzLFO::kRateIndex, rate, true, false);
    lfo->setParameter(LorenzLFO::kDepthIndex, depth, true, false);
    const auto out = run<double>(*lfo, 2);
    const double dt = rate / fs;
    EXPECT_EQ(lfo->dt, dt);
    // Step 1 from (1, 1, 1): dx = 0, dy = 26, dz = 1 - beta; step 2: dx = 10 × (y1 - x1).
    const double y1 = 1.0 + 26.0 * dt;
    // At the first step x = y, so dx is 0 and x1 stays 1. The second step then moves x by 10 × (y1
    // - 1) × dt.
    const double x2 = 1.0 + ((y1 - 1.0) * 10.0) * dt;
    // The output is x times the scale, then times depth, in that order. EXPECT_EQ compares bit for
    // bit, so regrouping the product would fail the test.
    EXPECT_EQ(out[0][1], (x2 * kLorenzScale) * depth);
    EXPECT_EQ(lfo->dx, (y1 - 1.0) * 10.0);
}

TEST(Lorenz, TrajectoryContinuesAcrossCallsResetAndPrepare)
{
    auto whole = prepared(new LorenzLFO(5), 44100.0);
    const auto expected = run<double>(*whole, 3000);

    auto split = prepared(new LorenzLFO(5), 44100.0);
    // Runs uneven calls of 77, then reset, release and prepare, then calls of 512. The joined
    // output must equal the single run bit for bit, so none of those steps may disturb x, y or z.
    std::vector<double> got = run<double>(*split, 1000, 1, 77)[0];
    EXPECT_EQ(split->reset(), 0);
    EXPECT_EQ(split->releaseResources(), 0);
    EXPECT_EQ(split->prepare(), 0);
    const auto rest = run<double>(*split, 2000, 1, 512)[0];
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, expected[0]);

    // It wanders: the output is not stuck near its start.
    const auto [lo, hi] = std::minmax_element(expected[0].begin(), expected[0].end());
    EXPECT_GT(*hi - *lo, 0.1);
}

TEST(Lorenz, ScaleOtherThanTheConstantFollowsY)
{
    auto lfo = prepared(new LorenzLFO(5), 44100.0);
    lfo->setParameter(LorenzLFO::kDepthIndex, 2.0, true, false);
    run<double>(*lfo, 500);

    // The double 0.05107 is not kLorenzScale, and any scale other than the constant makes the
    // output follow y instead of x.
    lfo->setParameter(LorenzLFO::kScaleIndex, 0.05107, true, false); // the 64-bit value
    double out = run<double>(*lfo, 1)[0][0];
    EXPECT_EQ(out, (lfo->y * 0.05107) * 2.0);
    EXPECT_NE(lfo->x, lfo->y);

    lfo->setParameter(LorenzLFO::kScaleIndex, -3.0, true, false);
    out = run<double>(*lfo, 1)[0][0];
    EXPECT_EQ(out, (lfo->y * -3.0) * 2.0);

    // Restoring the exact constant switches the output back to x.
    lfo->setParameter(LorenzLFO::kScaleIndex, kLorenzScale, true, false);
    out = run<double>(*lfo, 1)[0][0];
    EXPECT_EQ(out, (lfo->x * kLorenzScale) * 2.0);
}

TEST(Lorenz, ZeroRateHoldsTheStateAndZeroDepthSilencesTheOutput)
{
    auto still = prepared(new LorenzLFO(5), 44100.0);
    still->setParameter(LorenzLFO::kRateIndex, 0.0, true, false);
    // With rate 0 the step dt is 0, so the state stays at (1, 1, 1). Every output then equals the
    // first: scale times the default depth of 1.
    for (double v : run0<double>(*still, 256))
        ASSERT_EQ(v, kLorenzScale);
    EXPECT_EQ(still->dt, 0.0);
    EXPECT_EQ(still->z, 1.0);

    auto oscStill = prepared(new LorenzOSC(6, 1), 44100.0);
    oscStill->setParameter(LorenzOSC::kFreqIndex, 0.0, true, false);
    for (double v : run0<double>(*oscStill, 256))
        ASSERT_EQ(v, kLorenzScale);

    auto silent = prepared(new LorenzLFO(5), 44100.0);
    // Depth 0 only silences the output, while the trajectory keeps advancing, which is why y has
    // left 1.
    silent->setParameter(LorenzLFO::kDepthIndex, 0.0, true, false);
    for (double v : run0<double>(*silent, 256))
        ASSERT_EQ(v, 0.0);
    EXPECT_NE(silent->y, 1.0);
}

TEST(Lorenz, LfoWritesOutputZeroOnlyAndOscillatorEveryOutput)
{
    auto lfo = prepared(new LorenzLFO(5), 44100.0);
    // The LFO is given two output buffers but has one output, so channel 1 must be left untouched
    // at -99.
    const auto lout = run<double>(*lfo, 64, 2);
    for (double v : lout[1])
        ASSERT_EQ(v, -99.0);

    auto osc = prepared(new LorenzOSC(6, 3), 44100.0);
    const auto oout = run<double>(*osc, 300, 3);
    EXPECT_EQ(oout[1], oout[0]);
    EXPECT_EQ(oout[2], oout[0]);
    // Each output is x after that sample's Euler step. The first output equals the scale only
    // because dx is 0 at (1, 1, 1). So the last output matches the state left behind, and the
    // oscillator applies no depth factor.
    EXPECT_EQ(oout[0][299], osc->x * kLorenzScale);
}

TEST(Lorenz, BypassSilencesAndHoldsTheTrajectory)
{
    auto lfo = prepared(new LorenzLFO(5), 44100.0);
    auto ref = prepared(new LorenzLFO(5), 44100.0);
    run<double>(*lfo, 100);
    const auto expected = run<double>(*ref, 200)[0];

    // Bypass takes effect with no fade (bypassFadeState stays 0) and freezes x, y and z.
    // Afterwards the next 100 outputs equal the reference's samples 100 to 199, which shows no
    // steps were taken while bypassed.
    lfo->setParameter(kBypassParamIndex, 1.0, false, false);
    const double x = lfo->x, y = lfo->y, z = lfo->z;
    for (double v : run0<double>(*lfo, 128))
        ASSERT_EQ(v, 0.0);
    EXPECT_EQ(lfo->bypassFadeState, 0);
    EXPECT_EQ(lfo->x, x);
    EXPECT_EQ(lfo->y, y);
    EXPECT_EQ(lfo->z, z);

    lfo->setParameter(kBypassParamIndex, 0.0, false, false);
    const auto resumed = run<double>(*lfo, 100)[0];
    EXPECT_EQ(resumed, std::vector<double>(expected.begin() + 100, expected.end()));
}

TEST(Lorenz, StepIsKeptWhereTheIntegrationStaysBounded)
{
    struct Case
    {
        double freq, fs, expectedDt;
    };
    // Steps above about 0.025 make the Euler scheme run off to infinity; a negative step runs
    // the flow backwards, which diverges too.
    const Case cases[] = {{250.0, 22050.0, 250.0 / 22050.0},
                          {5000.0, 44100.0, kLorenzMaxStep},
                          {1e308, 44100.0, kLorenzMaxStep},
                          {-250.0, 44100.0, 0.0}};
    // At 250 Hz and 22050 Hz the raw step of about 0.0113 is kept. For 5000 Hz at 44100 Hz the raw
    // step of about 0.113 is clamped to kLorenzMaxStep, as is 1e308. A negative frequency gives a
    // step of 0, which holds the state.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.freq);
        auto osc = prepared(new LorenzOSC(6, 1), c.fs);
        osc->setParameter(LorenzOSC::kFreqIndex, c.freq, true, false);
        // 100000 samples give a diverging scheme enough steps to overflow, so a finite peak shows
        // that the step kept the integration bounded.
        const auto out = run<double>(*osc, 100000)[0];
        EXPECT_EQ(osc->dt, c.expectedDt);
        double peak = 0.0;
        for (double v : out)
            peak = std::max(peak, std::fabs(v));
        EXPECT_TRUE(std::isfinite(peak));
        EXPECT_LT(peak, 5.0); // |x| stays within about 25 on the attractor
    }

    // The LFO's "Rate" range reaches a step above the bound only at very low sample rates.
    auto lfo = prepared(new LorenzLFO(5), 100.0);
    lfo->setParameter(LorenzLFO::kRateIndex, 10.0, true, false);
    for (double v : run0<double>(*lfo, 20000))
        ASSERT_TRUE(std::isfinite(v));
    // Rate 10 at 100 Hz gives a raw step of 0.1, which is above the bound, so dt is clamped.
    EXPECT_EQ(lfo->dt, kLorenzMaxStep);
}

} // namespace
