#include "dsplib/DelayBlocks.h"
#include "tests/dsplib/DspTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using namespace TOLVEK::DSPLib;
using orbisan::test::Buffers;
using orbisan::test::process;
using orbisan::test::processRange;
using Steinberg::int32;
using Steinberg::IPtr;
using Steinberg::owned;

namespace {

template <typename T>
Buffers<T> impulse(int32 channels, int32 samples, int32 at = 0)
{
    Buffers<T> b(channels, samples);
    for (int32 c = 0; c < channels; ++c)
        b[c][at] = T(1);
    return b;
}

// x[n] = n + 1 (+ an offset per channel): every read position shows in the value.
Buffers<double> rampInput(int32 channels, int32 samples)
{
    Buffers<double> b(channels, samples);
    for (int32 c = 0; c < channels; ++c)
        for (int32 k = 0; k < samples; ++k)
            b[c][k] = 1.0 + k + 1000.0 * c;
    return b;
}

double delayedValue(const std::vector<double>& x, int32 n, int32 d)
{
    return n >= d ? x[n - d] : 0.0;
}

void prepareBlock(DSPFunction& f, double rate = 44100.0, int32 blockSize = 8192,
                  int32 sampleSize = 1)
{
    f.setSampleRate(rate);
    f.setBlockSize(blockSize);
    f.setSampleSize(sampleSize);
    ASSERT_EQ(f.prepare(), 0);
}

int32 firstNonZero(const std::vector<double>& v)
{
    for (size_t k = 0; k < v.size(); ++k)
        if (v[k] != 0.0)
            return static_cast<int32>(k);
    return -1;
}

} // namespace

//------------------------------------------------------------------------
// SmplDelay
//------------------------------------------------------------------------
struct SmplCase
{
    double request;
    int32 delay;
};

class SmplDelayImpulse : public ::testing::TestWithParam<SmplCase>
{
};

TEST_P(SmplDelayImpulse, ImpulseArrivesAfterTheTruncatedDelay)
{
    const auto sc = GetParam();
    auto block = owned(new SmplDelay(1, 2, 0));
    block->setParameter(0, sc.request, true, false);
    prepareBlock(*block);
    EXPECT_EQ(block->delaySamples, sc.delay);
    EXPECT_EQ(block->delayLine->length, sc.delay + 1);

    const int32 n = sc.delay + 50;
    auto in = impulse<double>(2, n);
    in[1][0] = -0.5;
    Buffers<double> out(2, n);
    processRange(*block, in, out, 0, n, {1, 7, 64, 3});
    for (int32 k = 0; k < n; ++k)
    {
        ASSERT_EQ(out[0][k], k == sc.delay ? 1.0 : 0.0) << "sample " << k;
        ASSERT_EQ(out[1][k], k == sc.delay ? -0.5 : 0.0) << "sample " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, SmplDelayImpulse,
                         ::testing::Values(SmplCase{0.0, 0}, SmplCase{3.0, 3}, SmplCase{10.9, 10},
                                           SmplCase{-4.0, 0}, SmplCase{767.0, 767},
                                           SmplCase{65536.0, 65536}, SmplCase{1e9, 65536}));

TEST(SmplDelay, ConstructorDelayIsTheClampedDefault)
{
    auto big = owned(new SmplDelay(1, 1, 70000));
    EXPECT_EQ(big->findParameter(0)->defaultValue, 65536.0);
    EXPECT_EQ(big->delayLine, nullptr);
    EXPECT_EQ(big->channelTaps, nullptr);
    auto latency = owned(new SmplDelay(2, 1, 2047));
    prepareBlock(*latency);
    EXPECT_EQ(latency->delaySamples, 2047);
}

TEST(SmplDelay, NewDelayWaitsForTheNextPrepare)
{
    auto block = owned(new SmplDelay(1, 1, 3));
    prepareBlock(*block);
    block->setParameter(0, 8.0, true, false);
    auto in = impulse<double>(1, 20);
    Buffers<double> out(1, 20);
    process(*block, in.get(), out.get(), 20);
    EXPECT_EQ(firstNonZero(out[0]), 3);

    ASSERT_EQ(block->releaseResources(), 0);
    EXPECT_EQ(block->delayLine, nullptr);
    EXPECT_EQ(block->channelTaps, nullptr);
    prepareBlock(*block);
    Buffers<double> out2(1, 20);
    process(*block, in.get(), out2.get(), 20);
    EXPECT_EQ(firstNonZero(out2[0]), 8);
}

TEST(SmplDelay, ResetClearsTheDelayedHistory)
{
    auto block = owned(new SmplDelay(1, 1, 5));
    prepareBlock(*block);
    Buffers<double> ones(1, 40), out(1, 40);
    std::fill(ones[0].begin(), ones[0].end(), 1.0);
    process(*block, ones.get(), out.get(), 40);
    EXPECT_EQ(out[0][39], 1.0);
    ASSERT_EQ(block->reset(), 0);
    EXPECT_TRUE(block->delayLine->isClear);
    process(*block, ones.get(), out.get(), 40);
    for (int32 k = 0; k < 40; ++k)
        ASSERT_EQ(out[0][k], k < 5 ? 0.0 : 1.0) << "sample " << k;
}

//------------------------------------------------------------------------
// Delay
//------------------------------------------------------------------------
TEST(Delay, ParametersAndLineLength)
{
    auto block = owned(new Delay(1, 2, 100));
    EXPECT_EQ(block->samplesPerMs, 0.0);
    EXPECT_EQ(block->delayLine, nullptr);
    EXPECT_EQ(block->getParameterValue(0, 1), 100.0); // "DelayMs", one per channel
    EXPECT_EQ(block->getParameterValue(1, 1), 1.0);   // "Gain", one per channel
    auto shortMax = owned(new Delay(2, 1, 45));
    EXPECT_EQ(shortMax->getParameterValue(0, 0), 45.0);

    prepareBlock(*block);
    EXPECT_DOUBLE_EQ(block->samplesPerMs, 44.1);
    EXPECT_EQ(block->delayLine->length, 4411);
    EXPECT_EQ(block->delayLine->numChannels, 2);
    EXPECT_EQ(block->getLatency(), 0);
    EXPECT_EQ(block->getTailSamples(), 0);
}

struct DelayCase
{
    double rate;
    double ms;
    double gain;
    int32 samples;
};

class DelayImpulse : public ::testing::TestWithParam<DelayCase>
{
};

TEST_P(DelayImpulse, ImpulseArrivesAtTheTruncatedSampleCountTimesGain)
{
    const auto dc = GetParam();
    auto block = owned(new Delay(1, 1, 100));
    block->setParameter(0, 0, dc.ms, true, false);
    block->setParameter(1, 0, dc.gain, true, false);
    prepareBlock(*block, dc.rate);
    const int32 n = dc.samples + 300;
    auto in = impulse<double>(1, n, 5);
    Buffers<double> out(1, n);
    processRange(*block, in, out, 0, n, {512, 17, 1});
    for (int32 k = 0; k < n; ++k)
        ASSERT_EQ(out[0][k], k == dc.samples + 5 ? dc.gain : 0.0) << "sample " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Times, DelayImpulse,
    ::testing::Values(DelayCase{44100.0, 100.0, 1.0, 4410}, DelayCase{44100.0, 24.0, 1.0, 1058},
                      DelayCase{44100.0, 0.0, -1.0, 0}, DelayCase{48000.0, 3.0, 0.5, 144},
                      DelayCase{96000.0, 45.0, 1.0, 4320}, DelayCase{44100.0, 250.0, 1.0, 4410},
                      DelayCase{22050.0, 33.3, -0.25, 734}, DelayCase{44100.0, 2.0, -0.3, 88}));

TEST(Delay, ZeroDelayWithNegativeGainInvertsSampleForSample)
{
    auto block = owned(new Delay(1, 2, 100));
    block->setParameter(0, 0, 0.0, true, false);
    block->setParameter(0, 1, 0.0, true, false);
    block->setParameter(1, 0, -1.0, true, false);
    block->setParameter(1, 1, -1.0, true, false);
    prepareBlock(*block);
    auto in = rampInput(2, 100);
    Buffers<double> out(2, 100);
    process(*block, in.get(), out.get(), 100);
    for (int32 c = 0; c < 2; ++c)
        for (int32 k = 0; k < 100; ++k)
            ASSERT_EQ(out[c][k], -in[c][k]);
}

TEST(Delay, GainChangesAtTheNextProcessCall)
{
    auto block = owned(new Delay(1, 1, 10));
    block->setParameter(0, 0, 0.0, true, false);
    prepareBlock(*block);
    Buffers<double> ones(1, 16), out(1, 16);
    std::fill(ones[0].begin(), ones[0].end(), 1.0);
    process(*block, ones.get(), out.get(), 16);
    block->setParameter(1, 0, 0.25, true, false);
    Buffers<double> out2(1, 16);
    process(*block, ones.get(), out2.get(), 16);
    for (int32 k = 0; k < 16; ++k)
    {
        EXPECT_EQ(out[0][k], 1.0);
        EXPECT_EQ(out2[0][k], 0.25);
    }
}

// A changed delay time glides over about 0.4 s from the old to the new read position.
// At 8000 Hz: 10 ms = 80 samples, 20 ms = 160 samples, the fade spans 3200 reads.
class DelayTimeChange : public ::testing::Test
{
protected:
    static constexpr double kRate = 8000.0;
    static constexpr int32 kChange = 1000;
    static constexpr int32 kTotal = 6000;
    static constexpr double kStep = 2.5 / kRate;

    void SetUp() override
    {
        block->setParameter(0, 0, 10.0, true, false);
        prepareBlock(*block, kRate);
    }
    IPtr<Delay> block = owned(new Delay(1, 1, 50));
    Buffers<double> in = rampInput(1, kTotal);
    Buffers<double> out{1, kTotal};
};

TEST_F(DelayTimeChange, OutputCrossfadesLinearlyToTheNewDelay)
{
    processRange(*block, in, out, 0, kChange, {256});
    block->setParameter(0, 0, 20.0, true, false);
    processRange(*block, in, out, kChange, kTotal, {256});

    const auto& x = in[0];
    const auto& y = out[0];
    for (int32 n = 80; n < kChange; ++n)
        ASSERT_EQ(y[n], delayedValue(x, n, 80));
    int32 fadeEnd = kChange;
    for (int32 n = kChange; n < kTotal; ++n)
    {
        const double w = (n - kChange) * kStep;
        if (w > 1.0 + 1e-9)
        {
            fadeEnd = n;
            break;
        }
        ASSERT_NEAR(y[n], (1.0 - w) * delayedValue(x, n, 80) + w * delayedValue(x, n, 160), 1e-9)
            << "sample " << n;
    }
    EXPECT_NEAR(fadeEnd - kChange, 0.4 * kRate, 2);
    for (int32 n = fadeEnd + 1; n < kTotal; ++n)
        ASSERT_EQ(y[n], delayedValue(x, n, 160)) << "sample " << n;
    // No step anywhere: the ramp rises by 1 per sample, the glide takes 80 × kStep off that.
    for (int32 n = 81; n < kTotal; ++n)
        ASSERT_LE(std::fabs(y[n] - y[n - 1]), 1.0 + 1e-9) << "sample " << n;
}

TEST_F(DelayTimeChange, ResultDoesNotDependOnTheSplitIntoCalls)
{
    // Reference: one sample per call. Same parameter change at the same sample.
    IPtr<Delay> other = owned(new Delay(2, 1, 50));
    other->setParameter(0, 0, 10.0, true, false);
    prepareBlock(*other, kRate);
    Buffers<double> ref(1, kTotal);

    processRange(*block, in, out, 0, kChange, {3, 1, 129, 64, 7});
    processRange(*other, in, ref, 0, kChange, {1});
    block->setParameter(0, 0, 20.0, true, false);
    other->setParameter(0, 0, 20.0, true, false);
    processRange(*block, in, out, kChange, kTotal, {5, 1023, 1, 2});
    processRange(*other, in, ref, kChange, kTotal, {1});
    EXPECT_EQ(out.data, ref.data);
}

// "DelayMs" automated over the product's range (3 to 45 ms), a new value every `interval`
// samples for 2 s at 44.1 kHz, then held for 0.8 s: random values, or a sweep from 3 to 45 ms.
// The delay is set at the start of a process call, as the processor sets it from the host's
// parameter changes.
struct DelayAutomation
{
    static constexpr double kRate = 44100.0;
    static constexpr int32 kAutomated = 88200;          // 2 s
    static constexpr int32 kTotal = kAutomated + 35280; // and 0.8 s held
    static constexpr int32 kFadeReads = 17640;          // one fade time: 0.4 s

    // Runs `in` through a fresh one-channel Delay; fills the delay in samples in force at each
    // sample (`target`) and the first sample of the last value (`lastChange`).
    std::vector<double> run(const std::vector<double>& in, int32 interval, bool sweep)
    {
        auto block = owned(new Delay(1, 1, 100));
        block->setParameter(0, 0, sweep ? 3.0 : 24.0, true, false);
        prepareBlock(*block, kRate, interval);
        std::mt19937 rng(2024);
        std::uniform_real_distribution<double> randomMs(3.0, 45.0);
        Buffers<double> x(1, kTotal), y(1, kTotal);
        x[0] = in;
        target.assign(kTotal, 0);
        for (int32 pos = 0; pos < kTotal; pos += interval)
        {
            if (pos > 0 && pos < kAutomated)
            {
                const double ms = sweep ? 3.0 + 42.0 * pos / kAutomated : randomMs(rng);
                block->setParameter(0, 0, ms, true, false);
                lastChange = pos;
            }
            const int32 n = std::min(interval, kTotal - pos);
            const int32 d = block->delaySamplesFor(block->findParameter(0)->value);
            std::fill(target.begin() + pos, target.begin() + pos + n, d);
            processRange(*block, x, y, pos, pos + n, {n});
        }
        return y[0];
    }

    std::vector<int32> target;
    int32 lastChange = 0;
};

class DelayAutomated : public ::testing::TestWithParam<int32>, protected DelayAutomation
{
};

// A full-scale sine through automated delay times: no click. The largest step from one output
// sample to the next stays within that of the steady output plus a small margin, and the last
// value holds exactly within one fade time after the automation stops.
TEST_P(DelayAutomated, FullScaleSineHasNoStepAndSettlesWithinOneFadeTime)
{
    std::vector<double> sine(kTotal);
    for (int32 k = 0; k < kTotal; ++k)
        sine[k] = std::sin(2.0 * M_PI * 1000.0 * k / kRate);
    double steadyStep = 0.0;
    for (int32 k = 1; k < kTotal; ++k)
        steadyStep = std::max(steadyStep, std::fabs(sine[k] - sine[k - 1]));

    const std::vector<double> y = run(sine, GetParam(), false);
    const int32 first = *std::max_element(target.begin(), target.end()) + 1; // history filled
    double largest = 0.0;
    for (int32 k = first; k < kTotal; ++k)
        largest = std::max(largest, std::fabs(y[k] - y[k - 1]));
    EXPECT_LE(largest, steadyStep + 1e-3) << "steady " << steadyStep;

    const int32 settled = lastChange + kFadeReads + 2;
    ASSERT_LT(settled, kTotal);
    for (int32 k = settled; k < kTotal; ++k)
        ASSERT_EQ(y[k], sine[k - target[k]]) << "sample " << k;
}

// The delay follows the automation: with a ramp input the output shows the delay heard (a
// blend of read positions), and under a sweep that stays within the values set during the
// last fade time.
TEST_P(DelayAutomated, DelayHeardLagsTheAutomationByAtMostOneFadeTime)
{
    std::vector<double> ramp(kTotal);
    for (int32 k = 0; k < kTotal; ++k)
        ramp[k] = k;
    const std::vector<double> y = run(ramp, GetParam(), true);
    for (int32 k = 2000; k < kTotal; ++k)
    {
        const auto from = target.begin() + std::max(0, k - kFadeReads - 2);
        const auto to = target.begin() + k + 1;
        const double heard = k - y[k];
        ASSERT_GE(heard, *std::min_element(from, to) - 1e-3) << "sample " << k;
        ASSERT_LE(heard, *std::max_element(from, to) + 1e-3) << "sample " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(ChangeEvery, DelayAutomated, ::testing::Values(441, 2205, 8820),
                         [](const ::testing::TestParamInfo<int32>& test) {
                             return std::to_string(test.param * 1000 / 44100) + "ms";
                         });

TEST(Delay, ChannelsKeepTheirOwnDelays)
{
    auto block = owned(new Delay(1, 2, 20));
    block->setParameter(0, 0, 1.0, true, false);
    block->setParameter(0, 1, 2.5, true, false);
    prepareBlock(*block, 48000.0);
    auto in = impulse<double>(2, 300);
    Buffers<double> out(2, 300);
    processRange(*block, in, out, 0, 300, {37});
    EXPECT_EQ(firstNonZero(out[0]), 48);
    EXPECT_EQ(firstNonZero(out[1]), 120);
    EXPECT_EQ(out[0][48], 1.0);
    EXPECT_EQ(out[1][120], 1.0);
}

TEST(Delay, ResetSilencesTheHistory)
{
    auto block = owned(new Delay(1, 1, 10));
    block->setParameter(0, 0, 2.0, true, false);
    prepareBlock(*block, 1000.0);
    Buffers<double> ones(1, 30), out(1, 30);
    std::fill(ones[0].begin(), ones[0].end(), 1.0);
    process(*block, ones.get(), out.get(), 30);
    EXPECT_EQ(out[0][29], 1.0);

    ASSERT_EQ(block->reset(), 0);
    process(*block, ones.get(), out.get(), 30);
    // After the reset the steady input reaches the output again only after the delay.
    for (int32 k = 0; k < 30; ++k)
        ASSERT_EQ(out[0][k], k < 2 ? 0.0 : 1.0) << "sample " << k;
}

//------------------------------------------------------------------------
// Both: life cycle and real-time safety
//------------------------------------------------------------------------
TEST(DelayBlocks, BypassFadeEndsWithAClearedLine)
{
    auto block = owned(new SmplDelay(1, 1, 10));
    prepareBlock(*block, 1000.0); // bypass fade: 250 reads
    Buffers<double> ones(1, 400), out(1, 400);
    std::fill(ones[0].begin(), ones[0].end(), 1.0);
    process(*block, ones.get(), out.get(), 400);
    block->setParameter(kBypassParamIndex, 1.0, true, false);
    process(*block, ones.get(), out.get(), 400);
    EXPECT_TRUE(block->delayLine->isClear);
    EXPECT_EQ(out[0][399], 1.0); // dry input
    block->setParameter(kBypassParamIndex, 0.0, true, false);
    Buffers<double> impulseIn = impulse<double>(1, 400);
    process(*block, impulseIn.get(), out.get(), 400);
    // Fading back in from weight 0: the dry impulse at sample 0, the delayed one at 10 with
    // the processed weight of that sample; no stale history in between.
    EXPECT_EQ(out[0][0], 1.0);
    for (int32 k = 1; k < 400; ++k)
    {
        if (k != 10)
        {
            ASSERT_EQ(out[0][k], 0.0) << "sample " << k;
        }
    }
    EXPECT_NEAR(out[0][10], 10.0 / 250.0, 1e-12);
}

TEST(DelayBlocks, WithoutALineTheOutputsAreSilent)
{
    auto smpl = owned(new SmplDelay(1, 1, 4));
    auto delay = owned(new Delay(2, 1, 10));
    auto in = rampInput(1, 8);
    Buffers<double> out(1, 8);
    std::fill(out[0].begin(), out[0].end(), 7.0);
    smpl->processDouble(in.get(), out.get(), 8);
    EXPECT_EQ(out[0], std::vector<double>(8, 0.0));

    prepareBlock(*delay);
    delay->releaseResources();
    EXPECT_EQ(delay->delayLine, nullptr);
    std::fill(out[0].begin(), out[0].end(), 7.0);
    delay->processDouble(in.get(), out.get(), 8);
    EXPECT_EQ(out[0], std::vector<double>(8, 0.0));
}

TEST(DelayBlocks, RepeatedPrepareAndDestructionWhilePreparedFreeTheLine)
{
    // Run under the address sanitizer, a leaked line fails this test.
    auto smpl = owned(new SmplDelay(1, 2, 100));
    auto delay = owned(new Delay(2, 2, 100));
    prepareBlock(*smpl);
    prepareBlock(*delay);
    prepareBlock(*smpl, 96000.0);
    prepareBlock(*delay, 96000.0);
    EXPECT_EQ(delay->delayLine->length, 9601);
    // Both are released by their last reference while still prepared.
}
