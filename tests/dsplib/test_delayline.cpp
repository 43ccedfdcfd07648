#include "dsplib/DelayLine.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace TOLVEK::DSPLib;
using Steinberg::int32;

namespace {

// Runs one channel the way the delay blocks do: per sample, optionally place the tap, write,
// read. `delayAt` gives the delay for sample n.
std::vector<double> runPlaced(DelayLine& line, const std::vector<double>& in,
                              const std::function<int32(size_t)>& delayAt, bool crossfade,
                              int32 channel = 0)
{
    std::vector<double> out(in.size());
    for (size_t n = 0; n < in.size(); ++n)
    {
        DelayTap* tap = line.getTap(delayAt(n), channel, 1, 0, crossfade);
        line.write(in[n], channel);
        out[n] = tap->read();
    }
    return out;
}

std::vector<double> ramp(size_t n, double start = 1.0)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = start + static_cast<double>(i);
    return v;
}

double delayed(const std::vector<double>& in, size_t n, int32 d)
{
    return n >= static_cast<size_t>(d) ? in[n - static_cast<size_t>(d)] : 0.0;
}

} // namespace

TEST(DelayLine, ConstructionBuildsClosedRingWithHeadsAtNodeZero)
{
    DelayLine line(2, 7, 0, 44100.0);
    EXPECT_EQ(line.numChannels, 2);
    EXPECT_EQ(line.length, 7);
    EXPECT_EQ(line.sampleSize, 0);
    EXPECT_EQ(line.tapRows, 1);
    EXPECT_TRUE(line.isClear);
    for (int32 i = 0; i < 7; ++i)
    {
        const DelayNode& n = line.nodes[i];
        EXPECT_EQ(n.index, i);
        EXPECT_EQ(n.next, &line.nodes[(i + 6) % 7]);
        EXPECT_EQ(n.prev, &line.nodes[(i + 1) % 7]);
        EXPECT_EQ(n.frame[0], 0.0);
        EXPECT_EQ(n.frame[1], 0.0);
    }
    EXPECT_EQ(line.writeHeads[0], &line.nodes[0]);
    EXPECT_EQ(line.writeHeads[1], &line.nodes[0]);

    const DelayTap& t = line.taps[0][1];
    EXPECT_EQ(t.row, 0);
    EXPECT_EQ(t.channel, 1);
    EXPECT_EQ(t.step, 1);
    EXPECT_EQ(t.fadeGainOld, 1.0);
    EXPECT_EQ(t.fadePos, 0.0);
    EXPECT_EQ(t.fadeStep, 2.5 / 44100.0);
    EXPECT_FALSE(t.fading);
    EXPECT_FALSE(t.crossfade);
    EXPECT_EQ(t.readNode, nullptr);
}

TEST(DelayLine, LengthForHundredMillisecondsAt44100)
{
    // A line that must serve delays up to D holds D + 1 nodes: 100 ms at 44.1 kHz is 4411.
    const int32 maxDelay = static_cast<int32>(100 * (44100.0 * 0.001));
    DelayLine line(1, maxDelay + 1, 1, 44100.0);
    EXPECT_EQ(line.length, 4411);

    std::vector<double> in(9000, 0.0);
    in[3] = 1.0;
    auto out = runPlaced(
        line, in, [](size_t) { return 4410; }, false);
    for (size_t n = 0; n < out.size(); ++n)
        ASSERT_EQ(out[n], n == 4413 ? 1.0 : 0.0) << "sample " << n;
}

struct ReadAfterWriteCase
{
    int32 length;
    int32 delay;
};

class DelayLineReadAfterWrite : public ::testing::TestWithParam<ReadAfterWriteCase>
{
};

TEST_P(DelayLineReadAfterWrite, TapPlacedOnceDelaysByExactlyItsDelay)
{
    const auto c = GetParam();
    DelayLine line(1, c.length, 1, 44100.0);
    DelayTap* tap = line.getTap(c.delay, 0, 1, 0, false);
    auto in = ramp(static_cast<size_t>(3 * c.length + 5));
    for (size_t n = 0; n < in.size(); ++n)
    {
        line.write(in[n], 0);
        ASSERT_EQ(tap->read(), delayed(in, n, c.delay)) << "sample " << n;
    }
}

TEST_P(DelayLineReadAfterWrite, TapPlacedEverySampleGivesTheSameResult)
{
    const auto c = GetParam();
    for (bool crossfade : {false, true})
    {
        DelayLine line(1, c.length, 1, 44100.0);
        auto in = ramp(static_cast<size_t>(3 * c.length + 5));
        auto out = runPlaced(
            line, in, [&](size_t) { return c.delay; }, crossfade);
        for (size_t n = 0; n < in.size(); ++n)
            ASSERT_EQ(out[n], delayed(in, n, c.delay))
                << "sample " << n << " crossfade " << crossfade;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, DelayLineReadAfterWrite,
                         ::testing::Values(ReadAfterWriteCase{1, 0}, ReadAfterWriteCase{5, 4},
                                           ReadAfterWriteCase{5, 0}, ReadAfterWriteCase{5, 2},
                                           ReadAfterWriteCase{64, 63}));

TEST(DelayLine, TapAtBurstLengthReadsTheBurstInWriteOrder)
{
    DelayLine line(1, 16, 1, 48000.0);
    line.write(99.0, 0); // older history, must not be read
    const std::vector<double> burst = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    for (double x : burst)
        line.write(x, 0);
    DelayTap* tap = line.getTap(static_cast<int32>(burst.size()), 0, 1, 0, false);
    for (double x : burst)
        EXPECT_EQ(tap->read(), x);
}

TEST(DelayLine, ChannelsAreIndependentWhateverTheOrderOfProcessing)
{
    const size_t n = 40;
    auto in0 = ramp(n, 1.0);
    auto in1 = ramp(n, -100.0);

    DelayLine seq(2, 9, 1, 44100.0);
    DelayTap* s0 = seq.getTap(3, 0, 1, 0, false);
    DelayTap* s1 = seq.getTap(8, 1, 1, 0, false);
    std::vector<double> seq0(n), seq1(n);
    for (size_t k = 0; k < n; ++k)
    {
        seq.write(in0[k], 0);
        seq0[k] = s0->read();
    }
    for (size_t k = 0; k < n; ++k)
    {
        seq.write(in1[k], 1);
        seq1[k] = s1->read();
    }

    DelayLine inter(2, 9, 1, 44100.0);
    DelayTap* i0 = inter.getTap(3, 0, 1, 0, false);
    DelayTap* i1 = inter.getTap(8, 1, 1, 0, false);
    for (size_t k = 0; k < n; ++k)
    {
        inter.write(in0[k], 0);
        inter.write(in1[k], 1);
        EXPECT_EQ(i0->read(), seq0[k]);
        EXPECT_EQ(i1->read(), seq1[k]);
        EXPECT_EQ(seq0[k], delayed(in0, k, 3));
        EXPECT_EQ(seq1[k], delayed(in1, k, 8));
    }
}

TEST(DelayLine, ClearZeroesOnlyAfterAWriteAndLeavesHeadsAndTaps)
{
    DelayLine line(2, 4, 1, 44100.0);
    line.clear();
    EXPECT_TRUE(line.isClear);

    DelayTap* tap = line.getTap(2, 1, 1, 0, false);
    line.write(5.0, 0);
    line.write(6.0, 1);
    line.write(7.0, 1);
    EXPECT_FALSE(line.isClear);
    DelayNode* head0 = line.writeHeads[0];
    DelayNode* head1 = line.writeHeads[1];
    DelayNode* readNode = tap->readNode;

    line.clear();
    EXPECT_TRUE(line.isClear);
    for (int32 i = 0; i < line.length; ++i)
    {
        EXPECT_EQ(line.nodes[i].frame[0], 0.0);
        EXPECT_EQ(line.nodes[i].frame[1], 0.0);
    }
    EXPECT_EQ(line.writeHeads[0], head0);
    EXPECT_EQ(line.writeHeads[1], head1);
    EXPECT_EQ(tap->readNode, readNode);
    EXPECT_EQ(tap->delay, 2);
}

TEST(DelayLine, NoTapsWithoutRowsOrAfterDeallocate)
{
    DelayLine none(1, 4, 1, 44100.0, 0);
    EXPECT_FALSE(none.taps);
    EXPECT_EQ(none.getTap(0, 0, 1, 0, false), nullptr);

    DelayLine line(1, 4, 1, 44100.0, 3);
    EXPECT_NE(line.getTap(1, 0, 1, 2, false), nullptr);
    EXPECT_EQ(line.getTap(1, 0, 1, 2, false)->row, 2);
    line.deallocate();
    EXPECT_EQ(line.getTap(1, 0, 1, 0, false), nullptr);
    EXPECT_EQ(line.nodes, nullptr);
    EXPECT_EQ(line.writeHeads, nullptr);
    EXPECT_EQ(line.length, 4);
}

TEST(DelayLine, RowsAreIndependentTaps)
{
    DelayLine line(1, 8, 1, 44100.0, 2);
    DelayTap* a = line.getTap(1, 0, 1, 0, false);
    DelayTap* b = line.getTap(3, 0, 1, 1, false);
    auto in = ramp(12);
    for (size_t n = 0; n < in.size(); ++n)
    {
        line.write(in[n], 0);
        EXPECT_EQ(a->read(), delayed(in, n, 1));
        EXPECT_EQ(b->read(), delayed(in, n, 3));
    }
}

TEST(DelayLine, NodeAtCountsFromTheChannelsHead)
{
    DelayLine line(2, 5, 1, 44100.0);
    line.write(1.0, 0);
    line.write(2.0, 0);
    line.write(3.0, 0);
    line.write(10.0, 1);
    EXPECT_EQ(line.nodeAt(0, 0), line.writeHeads[0]);
    EXPECT_EQ(line.nodeAt(0, 1), line.writeHeads[1]);
    EXPECT_EQ(line.nodeAt(1, 0)->frame[0], 3.0);
    EXPECT_EQ(line.nodeAt(3, 0)->frame[0], 1.0);
    EXPECT_EQ(line.nodeAt(1, 1)->frame[1], 10.0);
    EXPECT_EQ(line.nodeAt(4, 0)->index, (line.writeHeads[0]->index + 4) % 5);
}

TEST(DelayLine, NegativeStepReadsBackwardsAndZeroStepStays)
{
    DelayLine line(1, 8, 1, 44100.0);
    for (double x : {1.0, 2.0, 3.0, 4.0, 5.0})
        line.write(x, 0);

    DelayTap* back = line.getTap(1, 0, -1, 0, false);
    EXPECT_EQ(back->read(), 5.0);
    EXPECT_EQ(back->read(), 4.0);
    EXPECT_EQ(back->read(), 3.0);

    DelayTap* still = line.getTap(2, 0, 0, 0, false);
    EXPECT_EQ(still->read(), 4.0);
    EXPECT_EQ(still->read(), 4.0);

    DelayTap* skip = line.getTap(5, 0, 2, 0, false);
    EXPECT_EQ(skip->read(), 1.0);
    EXPECT_EQ(skip->read(), 3.0);
    EXPECT_EQ(skip->read(), 5.0);
}

// The delay crossfade, driven the way the millisecond delay block drives it: the tap is placed
// anew before every write with the delay of that moment. A low sample rate keeps fades short:
// at 1000 Hz a fade spans 400 reads.
class DelayLineCrossfade : public ::testing::Test
{
protected:
    static constexpr double kRate = 1000.0;
    static constexpr double kStep = 2.5 / kRate;
    DelayLine line{1, 64, 1, kRate};
};

TEST_F(DelayLineCrossfade, FreshLineTakesItsFirstDelayWithoutAFade)
{
    std::vector<double> in(200, 0.0);
    in[0] = 1.0;
    auto out = runPlaced(
        line, in, [](size_t) { return 40; }, true);
    for (size_t n = 0; n < out.size(); ++n)
        ASSERT_EQ(out[n], n == 40 ? 1.0 : 0.0) << "sample " << n;
    EXPECT_FALSE(line.taps[0][0].fading);
    EXPECT_EQ(line.taps[0][0].currentDelay, 40);
}

TEST_F(DelayLineCrossfade, ChangedDelayGlidesLinearlyFromOldToNewPosition)
{
    // A ramp input makes every read position visible in the value: x[n] = n + 1.
    const size_t change = 100;
    const size_t total = change + 600;
    auto in = ramp(total);
    auto out = runPlaced(
        line, in, [&](size_t n) { return n < change ? 10 : 30; }, true);

    for (size_t n = 10; n < change; ++n)
        ASSERT_EQ(out[n], delayed(in, n, 10));

    // During the fade: (1 - w) × old + w × new, w rising by 2.5 / rate per read from 0.
    size_t fadeReads = 0;
    for (size_t n = change; n < total; ++n)
    {
        const double w = static_cast<double>(n - change) * kStep;
        if (w > 1.0 + 1e-9)
            break;
        const double expect = (1.0 - w) * delayed(in, n, 10) + w * delayed(in, n, 30);
        ASSERT_NEAR(out[n], expect, 1e-9) << "sample " << n;
        ++fadeReads;
    }
    EXPECT_NEAR(static_cast<double>(fadeReads), kRate / 2.5, 2.0);
    // The first read of the fade still returns the old position: no step in the output.
    EXPECT_EQ(out[change], delayed(in, change, 10));

    // After the fade the new delay holds exactly and the tap has settled on it.
    for (size_t n = change + fadeReads + 1; n < total; ++n)
        ASSERT_EQ(out[n], delayed(in, n, 30)) << "sample " << n;
    EXPECT_FALSE(line.taps[0][0].fading);
    EXPECT_EQ(line.taps[0][0].currentDelay, 30);

    // The crossfade never jumps by more than the input's own slope plus the glide.
    for (size_t n = 11; n < total; ++n)
        ASSERT_LE(std::fabs(out[n] - out[n - 1]), 1.0 + 20.0 * kStep + 1e-9) << "sample " << n;
}

TEST_F(DelayLineCrossfade, ChangeDuringAFadeFinishesItThenFadesOnBothAtTwiceTheRate)
{
    // 10 -> 30 at `first`, -> 50 at `second`, a quarter of the way through the first fade.
    auto in = ramp(1200);
    const size_t first = 100, second = 200;
    auto out = runPlaced(
        line, in, [&](size_t n) { return n < first ? 10 : (n < second ? 30 : 50); }, true);

    // The running fade goes on from where it stands towards 30, now at twice the rate.
    for (size_t n = second;; ++n)
    {
        const double w = (100.0 + 2.0 * static_cast<double>(n - second)) * kStep;
        if (w > 1.0 - 1e-9)
            break;
        ASSERT_NEAR(out[n], (1.0 - w) * delayed(in, n, 10) + w * delayed(in, n, 30), 1e-9)
            << "sample " << n;
    }
    // Then the fade to 50, also at twice the rate: settled within one fade time of the change.
    for (size_t n = second + 400; n < out.size(); ++n)
        ASSERT_EQ(out[n], delayed(in, n, 50)) << "sample " << n;
    EXPECT_FALSE(line.taps[0][0].fading);
    EXPECT_EQ(line.taps[0][0].currentDelay, 50);
    EXPECT_FALSE(line.taps[0][0].catchingUp);

    // No step anywhere: the ramp's own slope plus the glide over at most 40 samples of delay.
    for (size_t n = 11; n < out.size(); ++n)
        ASSERT_LE(std::fabs(out[n] - out[n - 1]), 1.0 + 2.0 * kStep * 40.0 + 1e-9)
            << "sample " << n;
}

TEST_F(DelayLineCrossfade, ChangeBackDuringAFadeReturnsWithoutAStep)
{
    // 10 -> 30 at 100, back to 10 at 300: the fade to 30 finishes, then the tap fades back.
    auto in = ramp(1200);
    auto out = runPlaced(
        line, in, [&](size_t n) { return (n >= 100 && n < 300) ? 30 : 10; }, true);
    for (size_t n = 700; n < out.size(); ++n)
        ASSERT_EQ(out[n], delayed(in, n, 10)) << "sample " << n;
    for (size_t n = 11; n < out.size(); ++n)
        ASSERT_LE(std::fabs(out[n] - out[n - 1]), 1.0 + 2.0 * kStep * 20.0 + 1e-9)
            << "sample " << n;
}

TEST_F(DelayLineCrossfade, ClearKeepsTheSettledDelayAndALaterChangeStillFades)
{
    auto in = ramp(100);
    runPlaced(
        line, in, [](size_t) { return 10; }, true);
    line.clear();
    EXPECT_EQ(line.taps[0][0].currentDelay, 10);
    std::vector<double> impulse(80, 0.0);
    impulse[0] = 1.0;
    auto out = runPlaced(
        line, impulse, [](size_t) { return 25; }, true);
    // The impulse leaves through the old position, fading out, and the new one, fading in.
    for (size_t n = 0; n < out.size(); ++n)
    {
        if (n == 10)
            EXPECT_NEAR(out[n], 1.0 - 10 * kStep, 1e-12);
        else if (n == 25)
            EXPECT_NEAR(out[n], 25 * kStep, 1e-12);
        else
            ASSERT_EQ(out[n], 0.0) << "sample " << n;
    }
}

TEST_F(DelayLineCrossfade, OnlyTheFirstCrossfadedPlacementSettlesAtOnce)
{
    // Channel 1 of a line whose channel 0 was written first still starts exact.
    DelayLine two(2, 64, 1, kRate);
    auto in = ramp(100);
    runPlaced(
        two, in, [](size_t) { return 5; }, true, 0);
    std::vector<double> impulse(60, 0.0);
    impulse[0] = 1.0;
    auto out = runPlaced(
        two, impulse, [](size_t) { return 33; }, true, 1);
    for (size_t n = 0; n < out.size(); ++n)
        ASSERT_EQ(out[n], n == 33 ? 1.0 : 0.0) << "sample " << n;
}

TEST(DelayLineRealTime, WriteReadPlaceAndClearDoNotAllocate)
{
    DelayLine line(2, 4411, 1, 44100.0);
    EXPECT_NO_ALLOCATION({
        for (int32 n = 0; n < 10000; ++n)
            for (int32 c = 0; c < 2; ++c)
            {
                DelayTap* t = line.getTap(n % 4411, c, 1, 0, true);
                line.write(static_cast<double>(n), c);
                (void)t->read();
            }
        line.clear();
        (void)line.nodeAt(3, 1);
    });
}
