/*
 * Checks the four routing blocks by building each one, setting its parameters, preparing it at
 * 44100 Hz and comparing processed output with closed-form expectations. Inputs come from
 * signal(), a distinct sine plus offset per channel, and prepare() sets rate and block size before
 * the block's own prepare, which must return 0. Gain is checked as a decibel-to-factor map with
 * limits, a one-pole glide in decibels and per-sample modulation. Splitter is checked as channel
 * fan-out, Mixer as a routing matrix of per-pair levels with smoothing in linear and decibel
 * modes, and PhaseInverter as a sign flip. The last test covers the shared mix and bypass
 * behaviour.
 */
#include "dsplib/RoutingBlocks.h"
#include "tests/dsplib/DspTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace TOLVEK::DSPLib;
using orbisan::test::kFadeSamples44k;
using orbisan::test::Buffers;
using orbisan::test::processRange;
using Steinberg::int32;
using Steinberg::IPtr;
using Steinberg::owned;
using Steinberg::uint8;

namespace {

// Smoothing pole of a 5 ms one-pole at 44100 Hz.
const double kPole44k = std::exp((1000.0 / 5.0) * (-2.2 / 44100.0));

// Distinct, recognisable channel contents: channel c, sample k.
double signal(int32 c, int32 k)
{
    // Channel 0 at sample 0 gives sin(0.01) + 0.1 ≈ 0.11; the 0.1 (c + 1) offset keeps the
    // channels apart.
    return std::sin(0.01 * (k + 1) * (c + 1)) + 0.1 * (c + 1);
}

template <typename T>
Buffers<T> makeInput(int32 channels, int32 samples)
{
    Buffers<T> in(channels, samples);
    for (int32 c = 0; c < channels; ++c)
        for (int32 k = 0; k < samples; ++k)
            in[c][k] = static_cast<T>(signal(c, k));
    return in;
}

// Rate and block size must be set before prepare, which computes the smoothing pole from the rate.
// ASSERT_EQ here ends only this helper, but the failure is still recorded.
void prepare(DSPFunction& f, int32 blockSize = 4096, double rate = 44100.0)
{
    f.setSampleRate(rate);
    f.setBlockSize(blockSize);
    ASSERT_EQ(f.prepare(), 0);
}

} // namespace

//------------------------------------------------------------------------
// Gain
//------------------------------------------------------------------------
struct GainCase
{
    // Requested level in dB and the linear factor a steady gain must apply.
    double requestDb;
    double factor;
};

class GainFactor : public ::testing::TestWithParam<GainCase>
{
};

TEST_P(GainFactor, SteadyGainScalesEveryChannel)
{
    const auto gc = GetParam();
    auto gain = owned(new Gain(1, 2));
    // Both channels of the per-channel gain are set together with their default, so prepare starts
    // each glide at the requested value and no glide shows.
    gain->setParameter(0, 0, gc.requestDb, true, false);
    gain->setParameter(0, 1, gc.requestDb, true, false);
    prepare(*gain);
    auto in = makeInput<double>(2, 64);
    Buffers<double> out(2, 64);
    gain->processDouble(in.get(), out.get(), 64);
    // The relative tolerance is 1e-12, with 1e-300 added so a zero product still has a nonzero
    // bound.
    for (int32 c = 0; c < 2; ++c)
        for (int32 k = 0; k < 64; ++k)
            ASSERT_NEAR(out[c][k], in[c][k] * gc.factor,
                        1e-12 * std::fabs(in[c][k] * gc.factor) + 1e-300);
}

// -6 dB gives 10^-0.3 ≈ 0.501. -200 dB and NaN both land on the -96 dB floor, 10^-4.8, and +20 dB
// is held at 10^0.6, the factor of +12 dB.
INSTANTIATE_TEST_SUITE_P(Decibels, GainFactor,
                         ::testing::Values(GainCase{0.0, 1.0}, GainCase{-6.0, std::pow(10.0, -0.3)},
                                           GainCase{-96.0, std::pow(10.0, -4.8)},
                                           GainCase{-200.0, std::pow(10.0, -4.8)},
                                           GainCase{20.0, std::pow(10.0, 0.6)},
                                           GainCase{NAN, std::pow(10.0, -4.8)}));

TEST(Gain, StepAfterPrepareGlidesInDecibels)
{
    auto gain = owned(new Gain(1, 1));
    prepare(*gain);
    // Set after prepare, so the smoothed value glides from the 0 dB it was prepared at instead of
    // jumping.
    gain->setParameter(0, 0, -96.0, true, false);
    const int32 n = 2000;
    Buffers<double> in(1, n), out(1, n);
    for (int32 k = 0; k < n; ++k)
        in[0][k] = 1.0;
    gain->processDouble(in.get(), out.get(), n);
    // The dB value glides on the one-pole from 0 towards -96: g_k = -96 (1 - pole^(k+1)).
    for (int32 k : {0, 1, 10, 220, 1000, 1999})
    {
        const double g = -96.0 * (1.0 - std::pow(kPole44k, k + 1));
        EXPECT_NEAR(out[0][k], std::pow(10.0, 0.05 * g), 1e-9) << "sample " << k;
    }
    // First sample: g_0 = -96 (1 - 0.99007) ≈ -0.953 dB, a factor of about 0.896, just below 1.
    EXPECT_LT(out[0][0], 1.0);
    EXPECT_GT(out[0][0], 0.85);
}

TEST(Gain, ModulationSetsTheGainOfEachSample)
{
    auto source = owned(new Controller(9));
    const int32 n = 32;
    Buffers<double> mod(1, n);
    for (int32 k = 0; k < n; ++k)
        mod[0][k] = -1.0 * k;                     // dB
    source->processDouble(nullptr, mod.get(), n); // records its outputs

    auto gain = owned(new Gain(1, 1));
    // The modulated gain parameter is not smoothed, so each sample uses the factor 10^(0.05 dB) of
    // that sample: 2.0 at sample 0 and 0.2 at sample 20.
    ASSERT_NE(gain->connectModulation(source, 0, kModReplace, 1), nullptr);
    prepare(*gain);
    Buffers<double> in(1, n), out(1, n);
    for (int32 k = 0; k < n; ++k)
        in[0][k] = 2.0;
    gain->processDouble(in.get(), out.get(), n);
    for (int32 k = 0; k < n; ++k)
        EXPECT_NEAR(out[0][k], 2.0 * std::pow(10.0, -0.05 * k), 1e-12) << "sample " << k;
}

TEST(Gain, RepeatedGainKeepsTheExactFactorAndAChangeActsOnTheNextSample)
{
    // Unsmoothed: the same dB value on many samples, then a new one between two calls.
    auto gain = owned(new Gain(1, 1));
    // Smoothing is off for channel 0, so the factor applies at once. EXPECT_EQ then demands the
    // exact bits of pow(10, 0.05 dB), both across a run of equal values and right after the change
    // that lands on sample 8.
    gain->setParameterSmoothing(0, 0, 0);
    gain->setParameter(0, 0, -6.0, true, false);
    prepare(*gain);
    auto in = makeInput<double>(1, 16);
    Buffers<double> out(1, 16);
    gain->processDouble(in.get(), out.get(), 8);
    gain->setParameter(0, 0, -12.0, true, false);
    // The second call starts 8 samples into the same buffers, so the output is one continuous
    // signal.
    double* in2[1] = {in[0].data() + 8};
    double* out2[1] = {out[0].data() + 8};
    gain->processDouble(in2, out2, 8);
    for (int32 k = 0; k < 16; ++k)
        EXPECT_EQ(out[0][k], in[0][k] * std::pow(10.0, 0.05 * (k < 8 ? -6.0 : -12.0)))
            << "sample " << k;

    // Modulated: runs of equal values alternate with changes from one sample to the next.
    auto source = owned(new Controller(9));
    // Runs of equal values and single-sample changes, each sample's output again compared bit for
    // bit.
    const double db[8] = {-3.0, -3.0, -9.0, -9.0, -3.0, 0.0, 0.0, -9.0};
    Buffers<double> mod(1, 8);
    for (int32 k = 0; k < 8; ++k)
        mod[0][k] = db[k];
    source->processDouble(nullptr, mod.get(), 8);
    // A second Gain, connected to the Controller that just recorded these 8 values.
    auto modulated = owned(new Gain(2, 1));
    ASSERT_NE(modulated->connectModulation(source, 0, kModReplace, 1), nullptr);
    prepare(*modulated);
    modulated->processDouble(in.get(), out.get(), 8);
    for (int32 k = 0; k < 8; ++k)
        EXPECT_EQ(out[0][k], in[0][k] * std::pow(10.0, 0.05 * db[k])) << "sample " << k;
}

//------------------------------------------------------------------------
// Splitter
//------------------------------------------------------------------------
struct SplitCase
{
    int32 inputs;
    int32 outputs;
};

class SplitterFanOut : public ::testing::TestWithParam<SplitCase>
{
};

// Output o copies input o % inputs. With 3 inputs and 2 outputs, input 2 goes nowhere; with 2
// inputs and 3 outputs, output 2 repeats input 0. Both the 64-bit and 32-bit paths must copy
// exactly.
TEST_P(SplitterFanOut, OutputCarriesInputModuloInputCount)
{
    const auto sc = GetParam();
    auto split = owned(new Splitter(1, sc.inputs, sc.outputs));
    prepare(*split);
    auto in = makeInput<double>(sc.inputs, 33);
    Buffers<double> out(sc.outputs, 33);
    split->processDouble(in.get(), out.get(), 33);
    for (int32 o = 0; o < sc.outputs; ++o)
        EXPECT_EQ(out[o], in[o % sc.inputs]) << "output " << o;

    auto split32 = owned(new Splitter(2, sc.inputs, sc.outputs));
    split32->setSampleSize(0);
    prepare(*split32);
    auto inf = makeInput<float>(sc.inputs, 33);
    Buffers<float> outf(sc.outputs, 33);
    split32->processFloat(inf.get(), outf.get(), 33);
    for (int32 o = 0; o < sc.outputs; ++o)
        EXPECT_EQ(outf[o], inf[o % sc.inputs]) << "output " << o;
}

INSTANTIATE_TEST_SUITE_P(Shapes, SplitterFanOut,
                         ::testing::Values(SplitCase{1, 2}, SplitCase{2, 4}, SplitCase{3, 2},
                                           SplitCase{2, 3}, SplitCase{1, 1}));

TEST(Splitter, EntryOfTheOtherPrecisionCopiesItsOwnSampleWidth)
{
    // A 64-bit splitter driven through the 32-bit entry must not copy 8 bytes per sample out of
    // float buffers (the address sanitizer sees any overrun of these exact-size buffers).
    auto split = owned(new Splitter(1, 1, 2));
    prepare(*split);
    auto in = makeInput<float>(1, 5);
    Buffers<float> out(2, 5);
    split->processFloat(in.get(), out.get(), 5);
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[1], in[0]);
}

//------------------------------------------------------------------------
// Mixer
//------------------------------------------------------------------------
TEST(Mixer, TwoToOneLinearIsTheAverage)
{
    // Linear mode is the default, and the two routed inputs start at level 0.5 each, so the single
    // output is their average.
    auto mixer = owned(new Mixer(1, 2, 1));
    EXPECT_EQ(mixer->levelMode, Mixer::kLevelLinear);
    prepare(*mixer);
    auto in = makeInput<double>(2, 50);
    Buffers<double> out(1, 50);
    mixer->processDouble(in.get(), out.get(), 50);
    for (int32 k = 0; k < 50; ++k)
        ASSERT_NEAR(out[0][k], 0.5 * in[0][k] + 0.5 * in[1][k], 1e-15);
}

class MixerFourToTwo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One row per output and one byte per input: output 0 takes inputs 0 and 2, output 1 takes
        // inputs 1 and 3.
        const uint8 bytes[] = {1, 0, 1, 0, 0, 1, 0, 1};
        mixer->setRouting(bytes);
        prepare(*mixer);
        // Input 0 is the constant 1.0, so its level on output 0 shows directly in out[0].
        for (int32 c = 0; c < 4; ++c)
            for (int32 k = 0; k < kN; ++k)
                in[c][k] = c == 0 ? 1.0 : signal(c, k);
    }
    // Long enough for a 5 ms glide to settle: pole^3000 = exp(-29.9), about 1e-13.
    static constexpr int32 kN = 3000;
    IPtr<Mixer> mixer = owned(new Mixer(1, 4, 2));
    Buffers<double> in{4, kN};
    Buffers<double> out{2, kN};
};

TEST_F(MixerFourToTwo, RoutingBytesSelectTheInputsOfEachOutput)
{
    mixer->processDouble(in.get(), out.get(), kN);
    for (int32 k = 0; k < kN; ++k)
    {
        ASSERT_NEAR(out[0][k], 0.5 * in[0][k] + 0.5 * in[2][k], 1e-15);
        ASSERT_NEAR(out[1][k], 0.5 * in[1][k] + 0.5 * in[3][k], 1e-15);
    }
}

TEST_F(MixerFourToTwo, LevelChangeGlidesOnTheParameterSmoothing)
{
    mixer->setLevel(0, 0, 0, 1.0);
    mixer->processDouble(in.get(), out.get(), kN);
    // Level of input 0 on output 0: 0.5 → 1.0 along the one-pole, one step per sample.
    for (int32 k = 0; k < kN; ++k)
    {
        const double level = 1.0 - 0.5 * std::pow(kPole44k, k + 1);
        ASSERT_NEAR(out[0][k], level * in[0][k] + 0.5 * in[2][k], 1e-12) << "sample " << k;
        ASSERT_NEAR(out[1][k], 0.5 * in[1][k] + 0.5 * in[3][k], 1e-15);
    }
    EXPECT_NEAR(out[0][0] - 0.5 * in[2][0], 0.5 + 0.5 * 0.00992771588668484, 1e-12);
    EXPECT_NEAR(out[0][kN - 1], in[0][kN - 1] + 0.5 * in[2][kN - 1], 1e-9);
}

TEST_F(MixerFourToTwo, GlideIsTheSameWhateverTheSplitIntoCalls)
{
    // A second mixer set up the same way is fed through processRange in calls sized from 1, 7, 13,
    // 255 and 3. The glide advances one step per sample whatever the call size, so the outputs
    // match bit for bit.
    IPtr<Mixer> other = owned(new Mixer(2, 4, 2));
    const uint8 bytes[] = {1, 0, 1, 0, 0, 1, 0, 1};
    other->setRouting(bytes);
    prepare(*other);
    mixer->setLevel(0, 0, 0, 1.0);
    other->setLevel(0, 0, 0, 1.0);
    Buffers<double> chunked(2, kN);
    processRange(*mixer, in, out, 0, kN, {kN});
    processRange(*other, in, chunked, 0, kN, {1, 7, 13, 255, 3});
    EXPECT_EQ(out.data, chunked.data);
}

TEST(Mixer, SettledGlideHoldsItsValueAndTheNextGlideStartsThere)
{
    // One input at 1.0 on one output: the output is the level read at each sample.
    auto mixer = owned(new Mixer(1, 1, 1));
    prepare(*mixer);
    mixer->setLevel(0, 0, 0, 0.25);
    const int32 n = 30000, block = 512;
    Buffers<double> in(1, n), out(1, n);
    for (int32 k = 0; k < n; ++k)
        in[0][k] = 1.0;
    // The level parameter's pole, coefficient and state are read from the block, and the one-pole
    // recurrence is replayed beside it. The test requires exact equality sample by sample, and in
    // smoothState after each 512-sample call.
    DSPParameter* level = mixer->findParameter(0, 0);
    double state = level->smoothState;
    double target = 0.25;
    for (int32 pos = 0; pos < n; pos += block)
    {
        // 20480 is 40 calls of 512, so the new target arrives at a call boundary long after the
        // 0.25 glide has stopped changing. The new glide must start from the held state.
        if (pos == 20480) // long after the first glide has settled
        {
            mixer->setLevel(0, 0, 0, 0.75);
            target = 0.75;
        }
        double* ip[1] = {in[0].data() + pos};
        double* op[1] = {out[0].data() + pos};
        const int32 count = std::min(block, n - pos);
        mixer->processDouble(ip, op, count);
        for (int32 k = pos; k < pos + count; ++k)
        {
            state = target * level->smoothCoeff + level->smoothPole * state;
            ASSERT_EQ(out[0][k], state) << "sample " << k;
        }
        ASSERT_EQ(level->smoothState, state) << "after the call at " << pos;
    }
}

TEST_F(MixerFourToTwo, SetRoutingRestoresEqualLevels)
{
    // setLevel moves both the value and the default of the pair's level.
    mixer->setLevel(0, 0, 0, 3.0);
    EXPECT_EQ(mixer->findParameter(0, 0)->value, 3.0);
    EXPECT_EQ(mixer->findParameter(0, 0)->defaultValue, 3.0);
    const uint8 same[] = {1, 0, 1, 0, 0, 1, 0, 1};
    // Setting the same routing again still resets the routed levels to 0.5.
    mixer->setRouting(same);
    EXPECT_EQ(mixer->findParameter(0, 0)->value, 0.5);
    mixer->setRouting(nullptr); // changes nothing
    EXPECT_EQ(mixer->routing[0][1], 0);
    EXPECT_EQ(mixer->findParameter(0, 0)->value, 0.5);

    // findParameter(0, 2) is the level of input 2 on output 0 in this 4 by 2 matrix.
    mixer->setLevel(0, 2, 0, 7.0);
    // resetLevels puts routed pairs back at 0.5 and leaves unrouted ones at 0.
    mixer->resetLevels();
    EXPECT_EQ(mixer->findParameter(0, 2)->value, 0.5);
    EXPECT_EQ(mixer->findParameter(0, 1)->value, 0.0); // unrouted pair
}

TEST(Mixer, RowWithoutRoutedInputIsSilent)
{
    // Output 0 takes both inputs and output 1 none. Its buffer is prefilled with 99, so a row with
    // no routed input must be written with zeros, not left alone.
    auto mixer = owned(new Mixer(1, 2, 2));
    const uint8 bytes[] = {1, 1, 0, 0};
    mixer->setRouting(bytes);
    prepare(*mixer);
    auto in = makeInput<double>(2, 20);
    Buffers<double> out(2, 20);
    for (int32 k = 0; k < 20; ++k)
        out[1][k] = 99.0;
    mixer->processDouble(in.get(), out.get(), 20);
    for (int32 k = 0; k < 20; ++k)
    {
        EXPECT_EQ(out[1][k], 0.0);
        EXPECT_NEAR(out[0][k], 0.5 * (in[0][k] + in[1][k]), 1e-15);
    }
}

TEST(Mixer, DecibelLevelsStartAtUnityAndActAsPowersOfTen)
{
    // Decibel levels start at 0 dB, a factor of 1 rather than 0.5, so the output is a sum: input 0
    // at unity plus input 1 at -6 dB, 10^-0.3.
    auto mixer = owned(new Mixer(1, 2, 1, Mixer::kLevelDecibels));
    EXPECT_EQ(mixer->findParameter(0, 0)->value, 0.0);
    EXPECT_EQ(mixer->findParameter(0, 1)->value, 0.0);
    mixer->setLevel(0, 1, 0, -6.0);
    prepare(*mixer);
    auto in = makeInput<double>(2, 30);
    Buffers<double> out(1, 30);
    mixer->processDouble(in.get(), out.get(), 30);
    for (int32 k = 0; k < 30; ++k)
        ASSERT_NEAR(out[0][k], in[0][k] + std::pow(10.0, -0.3) * in[1][k], 1e-12);
}

TEST(Mixer, PairsOutsideTheMatrixAreIgnored)
{
    // setLevel with input 2 or output 2 on a 2 by 2 matrix, or with a negative input, changes
    // nothing; all four level channels keep 0.5.
    auto mixer = owned(new Mixer(1, 2, 2));
    // (input 2, output 0) would alias the channel of (input 0, output 1).
    mixer->setLevel(0, 2, 0, 9.0);
    mixer->setLevel(0, 0, 2, 9.0);
    mixer->setLevel(0, -1, 1, 9.0);
    for (int32 ch = 0; ch < 4; ++ch)
        EXPECT_EQ(mixer->findParameter(0, ch)->value, 0.5) << "channel " << ch;
    prepare(*mixer); // a smoothed level reads 0 before its first preparation
    // getLevel gives 0 for a pair outside the matrix.
    EXPECT_EQ(mixer->getLevel(0, 2, 0), 0.0);
    EXPECT_EQ(mixer->getLevel(0, 0, 5), 0.0);
    EXPECT_NEAR(mixer->getLevel(0, 1, 1), 0.5, 1e-15);
}

//------------------------------------------------------------------------
// PhaseInverter
//------------------------------------------------------------------------
TEST(PhaseInverter, NonZeroInversionFlipsOnlyItsChannel)
{
    struct Case
    {
        double request;
        double factor;
    };
    // Only a positive request inverts: 1.0 and 0.5 give -1, while -1.0 and 0.0 leave channel 1 as
    // it is. Channel 0 is not set and passes unchanged.
    for (const Case ic : {Case{1.0, -1.0}, Case{0.5, -1.0}, Case{-1.0, 1.0}, Case{0.0, 1.0}})
    {
        auto inv = owned(new PhaseInverter(1, 2));
        inv->setParameter(0, 1, ic.request, true, false);
        prepare(*inv);
        auto in = makeInput<double>(2, 16);
        Buffers<double> out(2, 16);
        inv->processDouble(in.get(), out.get(), 16);
        for (int32 k = 0; k < 16; ++k)
        {
            EXPECT_EQ(out[0][k], in[0][k]);
            EXPECT_EQ(out[1][k], ic.factor * in[1][k]) << "request " << ic.request;
        }
    }
}

//------------------------------------------------------------------------
// All four: block protocol and real-time safety
//------------------------------------------------------------------------
TEST(RoutingBlocks, BypassAndMixFollowTheBlockProtocol)
{
    auto inv = owned(new PhaseInverter(1, 1));
    inv->setParameter(0, 0, 1.0, true, false);
    // Mix 0.25 gives 0.75 dry plus 0.25 processed: 0.75 x - 0.25 x = 0.5 x.
    inv->setParameter(kMixParamIndex, 0.25, true, false);
    prepare(*inv);
    auto in = makeInput<double>(1, 8);
    Buffers<double> out(1, 8);
    inv->processDouble(in.get(), out.get(), 8);
    for (int32 k = 0; k < 8; ++k)
        EXPECT_NEAR(out[0][k], 0.75 * in[0][k] - 0.25 * in[0][k], 1e-15);

    // Bypass set before any processing with a finished fade: plain pass-through.
    auto gain = owned(new Gain(2, 1));
    // -20 dB makes the processed signal 0.1 on a constant 1.0 input.
    gain->setParameter(0, 0, -20.0, true, false);
    gain->setParameter(kBypassParamIndex, 1.0, true, false);
    prepare(*gain);
    const int32 fade = kFadeSamples44k + 10; // the crossfade, then steady bypass
    Buffers<double> gin(1, fade), gout(1, fade);
    for (int32 k = 0; k < fade; ++k)
        gin[0][k] = 1.0;
    gain->processDouble(gin.get(), gout.get(), fade);
    EXPECT_NEAR(gout[0][0], 0.1, 1e-4); // processed at the start of the fade
    EXPECT_EQ(gout[0][fade - 1], 1.0);  // the input after it
    // A later call, after the fade, passes the input through from its first sample on.
    gain->processDouble(gin.get(), gout.get(), 16);
    EXPECT_EQ(gout[0][0], 1.0);
}
