// Block base: identity, reserved parameters, key rule, process protocol, mix step and the
// bypass crossfade.

#include "dsplib/DSPFunction.h"

#include "tests/dsplib/DspTestSupport.h"
#include "tests/support/alloc_guard.h"
#include "tests/support/text16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace TOLVEK::DSPLib;
using orbisan::test::kFadeSamples44k;
using orbisan::test::kFadeSamples48k;
using orbisan::test::Buffers;
using orbisan::test::String16;
using Steinberg::IPtr;
using Steinberg::owned;

namespace {

// Effect whose own work writes `level` into every output sample and counts its calls.
template <typename Base = DSPFunction>
class TestEffect : public BlockProtocol<TestEffect<Base>, Base>
{
public:
    template <typename... Args>
    explicit TestEffect(Args... args) : BlockProtocol<TestEffect<Base>, Base>(args...)
    {
    }

    // Counts each reset so the crossfade tests can see when the fade ends, then defers to
    // DSPFunction::reset, which arms clearOutputsPending for the next process call.
    int32 reset() override
    {
        ++resets;
        return DSPFunction::reset();
    }

    // BlockProtocol calls this for both precisions. It ignores the input and writes `level` into
    // every output sample. With a zero input and level 1, each output sample therefore equals the
    // weight the crossfade or mix gives the processed signal.
    template <typename T>
    int32 work(T** /*in*/, T** out, int32 n)
    {
        ++works;
        for (int32 c = 0; c < this->numOutputs; ++c)
            for (int32 k = 0; k < n; ++k)
                out[c][k] = static_cast<T>(level);
        return 0;
    }

    // The value of the processed signal. It is rounded to T on each write, so the float entry sees
    // it as float(level).
    double level = 1.0;
    int works = 0;
    int resets = 0;
};

// Converts the parameter's name so it can be compared with STR16 literals.
String16 title(const DSPParameter* p)
{
    return String16(p->name);
}

} // namespace

//------------------------------------------------------------------------
TEST(DSPFunction, NewBlockState)
{
    // Arguments are id, inputs, outputs. A fresh block is a 64-bit (sample size 1) effect at 44100
    // Hz with block size 0. Its fade state is 0 and its gain is 1. Its step stays 0 until prepare
    // computes it.
    IPtr<DSPFunction> f = owned(new DSPFunction(42, 2, 2));
    EXPECT_EQ(f->functionId, 42);
    EXPECT_EQ(f->sampleRate, 44100.0);
    EXPECT_EQ(f->getBlockSize(), 0);
    EXPECT_EQ(f->getSampleSize(), 1);
    EXPECT_EQ(f->getFunctionType(), kEffect);
    EXPECT_EQ(f->getLatency(), 0);
    EXPECT_EQ(f->getTailSamples(), 0);
    EXPECT_FALSE(f->mixActive);
    EXPECT_FALSE(f->isContainer);
    EXPECT_FALSE(f->hasModulation);
    EXPECT_EQ(f->bypassFadeState, 0);
    EXPECT_EQ(f->bypassFadeGain, 1.0);
    EXPECT_EQ(f->bypassFadeStep, 0.0);
    EXPECT_EQ(f->bypassFadeMs, kBypassFadeMs);
    EXPECT_EQ(f->lastOutputs, nullptr);

    // Each block carries exactly two reserved parameters: Mix at index 0 and Bypass at index 1.
    // Bypass spans the whole double range, so any value is stored and any non-zero value means on.
    ASSERT_EQ(f->parameters.size(), 2);
    DSPParameter* mix = f->parameters.at(0);
    DSPParameter* bypass = f->parameters.at(1);
    EXPECT_EQ(title(mix), STR16("Mix"));
    EXPECT_EQ(mix->value, 1.0);
    EXPECT_EQ(mix->minValue, 0.0);
    EXPECT_EQ(mix->maxValue, 1.0);
    EXPECT_EQ(mix->flags, 0);
    EXPECT_EQ(title(bypass), STR16("Bypass"));
    EXPECT_EQ(bypass->value, 0.0);
    EXPECT_EQ(bypass->minValue, -std::numeric_limits<double>::max());
    EXPECT_EQ(bypass->maxValue, std::numeric_limits<double>::max());
    // findFunction matches the block's own id and returns null for any other id.
    EXPECT_EQ(f->findFunction(42), f.get());
    EXPECT_EQ(f->findFunction(43), nullptr);
}

TEST(DSPFunction, ClassIdentity)
{
    // Every kind reports the class name "DSPFunction". isTypeOf with true also accepts the base
    // FObject; with false it accepts only the class itself.
    IPtr<DSPFunction> blocks[] = {owned(new DSPFunction(1, 1, 1)), owned(new Controller(2)),
                                  owned(new Generator(3, 2)), owned(new Renderer(4, 2))};
    for (auto& f : blocks)
    {
        EXPECT_STREQ(f->isA(), "DSPFunction");
        EXPECT_TRUE(f->isA("DSPFunction"));
        EXPECT_FALSE(f->isA("FObject"));
        EXPECT_TRUE(f->isTypeOf("FObject", true));
        EXPECT_FALSE(f->isTypeOf("FObject", false));
        EXPECT_FALSE(f->isTypeOf(nullptr, true));
        EXPECT_FALSE(f->isTypeOf("Cable", true));
    }
}

// Controller(id) has no inputs and one output, Generator(id, n) has n outputs only, and
// Renderer(id, n) has n inputs only.
TEST(DSPFunction, KindsReportTheirShape)
{
    IPtr<DSPFunction> c = owned(new Controller(1));
    IPtr<DSPFunction> g = owned(new Generator(2, 3));
    IPtr<DSPFunction> r = owned(new Renderer(3, 4));
    EXPECT_EQ(c->getNumInputs(), 0);
    EXPECT_EQ(c->getNumOutputs(), 1);
    EXPECT_EQ(c->getFunctionType(), kController);
    EXPECT_EQ(c->functionType, kController);
    EXPECT_EQ(g->getNumInputs(), 0);
    EXPECT_EQ(g->getNumOutputs(), 3);
    EXPECT_EQ(g->functionType, kGenerator);
    EXPECT_EQ(r->getNumInputs(), 4);
    EXPECT_EQ(r->getNumOutputs(), 0);
    EXPECT_EQ(r->functionType, kRenderer);
}

TEST(DSPFunction, ParameterKeyRule)
{
    IPtr<DSPFunction> twoByTwo = owned(new DSPFunction(1, 2, 2));
    IPtr<DSPFunction> controller = owned(new Controller(2));
    IPtr<DSPFunction> oneByTwo = owned(new DSPFunction(3, 1, 2));

    // The reserved keys move with the block's shape. On a 2-by-2 block Bypass is at 4000000 and
    // Mix at 4000004, while on a controller they are at 1000000 and 1000001.
    EXPECT_EQ(twoByTwo->parameters.find(4000000), twoByTwo->parameters.at(1));
    EXPECT_EQ(twoByTwo->parameters.find(4000004), twoByTwo->parameters.at(0));
    EXPECT_EQ(controller->parameters.find(1000000), controller->parameters.at(1));
    EXPECT_EQ(controller->parameters.find(1000001), controller->parameters.at(0));
    EXPECT_EQ(oneByTwo->parameterKey(3, 1), 7);
    // A controller has no inputs, so the channel argument does not change its key.
    EXPECT_EQ(controller->parameterKey(3, 1), 3); // channel ignored without inputs
}

//------------------------------------------------------------------------
// Pre-processing: bypass pass-through by kind, clear after reset, feedback
//------------------------------------------------------------------------
struct PassThroughCase
{
    int inputs;
    int outputs;
    std::vector<double>
        expected; // per output channel: 100 + source input channel, or -1 (untouched)
};

class BypassPassThrough : public ::testing::TestWithParam<PassThroughCase>
{
};

// Bypass is on and no fade is running, so work is never called. Output o receives input o modulo
// the input count: with 2 inputs and 5 outputs, output 4 gets input 0, giving 100. When there are
// more inputs than outputs, nothing is copied and the -1 fill stays.
TEST_P(BypassPassThrough, CopiesInputsRoundRobin)
{
    const auto& tc = GetParam();
    IPtr<TestEffect<>> f = owned(new TestEffect<>(1, tc.inputs, tc.outputs));
    f->prepare();
    f->setParameter(kBypassParamIndex, 1.0, false, false);
    // Setting Bypass on a prepared effect starts a fade-out (state -1). Forcing state 0 makes this
    // call go straight to the pass-through.
    f->bypassFadeState = 0; // already bypassed
    Buffers<double> in(tc.inputs, 8);
    for (int c = 0; c < tc.inputs; ++c)
        std::fill(in.data[static_cast<size_t>(c)].begin(), in.data[static_cast<size_t>(c)].end(),
                  100.0 + c);
    // Outputs are pre-filled with -1 so any channel the pass-through skips shows as untouched.
    Buffers<double> out(tc.outputs, 8, -1.0);
    EXPECT_EQ(f->processDouble(in.get(), out.get(), 8), 0);
    EXPECT_EQ(f->works, 0);
    for (int o = 0; o < tc.outputs; ++o)
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(out[o][k], tc.expected[static_cast<size_t>(o)]) << "output " << o;
}

INSTANTIATE_TEST_SUITE_P(DSPFunction, BypassPassThrough,
                         ::testing::Values(PassThroughCase{1, 2, {100, 100}},
                                           PassThroughCase{2, 2, {100, 101}},
                                           PassThroughCase{2, 5, {100, 101, 100, 101, 100}},
                                           PassThroughCase{2, 1, {-1}}));

// setSampleSize(0) selects 32-bit samples. Output 0 is the input array itself, so the copy onto
// itself must keep 3.0 while output 1 still receives the copy.
TEST(DSPFunction, BypassPassThroughInPlaceAndFloat)
{
    IPtr<TestEffect<>> f = owned(new TestEffect<>(1, 1, 2));
    f->setSampleSize(0);
    f->setParameter(kBypassParamIndex, 1.0, false, false);
    f->bypassFadeState = 0;
    Buffers<float> in(1, 4, 3.0f);
    Buffers<float> out(2, 4, -1.0f);
    float* sameBuffer[2] = {in[0].data(), out[1].data()};
    EXPECT_EQ(f->processFloat(in.get(), sameBuffer, 4), 0);
    EXPECT_EQ(in[0][0], 3.0f);
    EXPECT_EQ(out[1][3], 3.0f);
}

// Generators, controllers and renderers switch bypass at once. A bypassed block without inputs
// zeroes its outputs, and a renderer leaves its inputs as they are.
TEST(DSPFunction, BypassedGeneratorAndControllerZeroTheirOutputs)
{
    IPtr<TestEffect<Generator>> g = owned(new TestEffect<Generator>(1, 2));
    IPtr<TestEffect<Controller>> c = owned(new TestEffect<Controller>(2));
    IPtr<TestEffect<Renderer>> r = owned(new TestEffect<Renderer>(3, 2));
    for (DSPFunction* f : {static_cast<DSPFunction*>(g.get()), static_cast<DSPFunction*>(c.get()),
                           static_cast<DSPFunction*>(r.get())})
    {
        f->prepare();
        f->setParameter(kBypassParamIndex, 1.0, false, false);
        EXPECT_EQ(f->bypassFadeState, 0); // kinds have no crossfade
    }
    Buffers<double> in(2, 16, 5.0);
    Buffers<double> out(2, 16, 7.0);
    g->processDouble(nullptr, out.get(), 16);
    EXPECT_EQ(g->works, 0);
    EXPECT_EQ(out[0][15], 0.0);
    EXPECT_EQ(out[1][0], 0.0);

    Buffers<double> cout(1, 16, 7.0);
    c->processDouble(nullptr, cout.get(), 16);
    EXPECT_EQ(c->works, 0);
    EXPECT_EQ(cout[0][3], 0.0);

    r->processDouble(in.get(), nullptr, 16);
    EXPECT_EQ(r->works, 0);
    EXPECT_EQ(in[0][0], 5.0);

    // Back on: the kinds work again at once.
    g->setParameter(kBypassParamIndex, 0.0, false, false);
    // After Bypass is cleared, work runs again within the very next call, with no fade.
    g->processDouble(nullptr, out.get(), 16);
    EXPECT_EQ(g->works, 1);
    EXPECT_EQ(g->bypassFadeState, 0);
}

TEST(DSPFunction, ResetClearsOutputsOnTheNextCall)
{
    // 3 inputs and 2 outputs: the bypass pass-through copies nothing, so the cleared
    // outputs stay zero.
    IPtr<TestEffect<>> f = owned(new TestEffect<>(1, 3, 2));
    f->setParameter(kBypassParamIndex, 1.0, false, false);
    f->bypassFadeState = 0;
    Buffers<double> in(3, 8, 1.0);
    Buffers<double> out(2, 8, 9.0);
    // The first call is bypassed with 3 inputs and 2 outputs, so nothing is copied and the outputs
    // keep their 9.0 fill.
    f->processDouble(in.get(), out.get(), 8);
    EXPECT_EQ(out[0][0], 9.0);
    // reset only arms the clear. The next process call zeroes the outputs and then drops the flag.
    f->reset();
    EXPECT_TRUE(f->clearOutputsPending);
    f->processDouble(in.get(), out.get(), 8);
    EXPECT_FALSE(f->clearOutputsPending);
    EXPECT_EQ(out[0][0], 0.0);
    EXPECT_EQ(out[1][7], 0.0);

    // With a pass-through the covered channels are overwritten after the clear.
    IPtr<TestEffect<>> g = owned(new TestEffect<>(2, 1, 2));
    g->setParameter(kBypassParamIndex, 1.0, false, false);
    g->bypassFadeState = 0;
    g->reset();
    Buffers<double> in1(1, 8, 4.0);
    Buffers<double> out2(2, 8, 9.0);
    // The clear runs first and the pass-through then copies input 0 into both outputs, so 4.0 is
    // seen rather than 0.
    g->processDouble(in1.get(), out2.get(), 8);
    EXPECT_EQ(out2[0][2], 4.0);
    EXPECT_EQ(out2[1][2], 4.0);
}

TEST(DSPFunction, FeedbackAddsTheSourcesPreviousSample)
{
    IPtr<DSPFunction> source = owned(new DSPFunction(1, 2, 2));
    IPtr<DSPFunction> sink = owned(new DSPFunction(2, 2, 2));
    Buffers<double> srcIn(2, 4);
    Buffers<double> srcOut(2, 4);
    // The values below are written after this call and still reach the sink. lastOutputs therefore
    // refers to the source's output arrays, not to a copy of their samples.
    source->processDouble(srcIn.get(), srcOut.get(), 4); // records lastOutputs
    for (int k = 0; k < 4; ++k)
    {
        srcOut[0][k] = k + 1;        // 1 2 3 4
        srcOut[1][k] = 10 * (k + 1); // 10 20 30 40
    }
    // The second field is the feedback gain. The sink adds gain times the source's previous output
    // sample into its own inputs, in place.
    FeedbackLink link{source.get(), 0.5};
    // The sink keeps only the address of this local link, so the link must outlive the sink's
    // process calls.
    sink->feedbackLink = &link;
    Buffers<double> in(2, 4, 100.0);
    Buffers<double> out(2, 4);
    sink->processDouble(in.get(), out.get(), 4);
    // Trace of the feedback step. Sample 0 adds the last sample of the prior call: 100 + 0.5 × 4 =
    // 102. Sample 1 adds sample 0: 100 + 0.5 × 1 = 100.5. Channel 1, sample 0 gives 100 + 0.5 × 40
    // = 120.
    EXPECT_EQ(in[0][0], 102.0); // sample -1 is the last sample
    EXPECT_EQ(in[0][1], 100.5);
    EXPECT_EQ(in[0][3], 101.5);
    EXPECT_EQ(in[1][0], 120.0);
    EXPECT_EQ(in[1][2], 110.0);

    // A source whose output count differs adds nothing.
    IPtr<DSPFunction> wide = owned(new DSPFunction(3, 1, 3));
    Buffers<double> wideOut(3, 4, 1.0);
    // `wide` has 3 outputs against the sink's 2 inputs. That mismatch disables the feedback
    // addition entirely.
    wide->processDouble(nullptr, wideOut.get(), 4);
    link.feedbackSource = wide.get();
    Buffers<double> in2(2, 4, 100.0);
    sink->processDouble(in2.get(), out.get(), 4);
    EXPECT_EQ(in2[0][0], 100.0);
    EXPECT_EQ(in2[1][3], 100.0);
}

// In float, the feedback sum is formed in double from the float samples and rounded to float once
// per sample.
TEST(DSPFunction, FeedbackInFloatRoundsEachSum)
{
    IPtr<DSPFunction> source = owned(new DSPFunction(1, 1, 1));
    IPtr<DSPFunction> sink = owned(new DSPFunction(2, 1, 1));
    source->setSampleSize(0);
    sink->setSampleSize(0);
    Buffers<float> srcOut(1, 2, 0.1f);
    source->processFloat(nullptr, srcOut.get(), 2);
    FeedbackLink link{source.get(), 1.0 / 3.0};
    sink->feedbackLink = &link;
    Buffers<float> in(1, 2, 1.0f);
    Buffers<float> out(1, 2);
    sink->processFloat(in.get(), out.get(), 2);
    EXPECT_EQ(in[0][1], static_cast<float>(1.0 + (1.0 / 3.0) * static_cast<double>(0.1f)));
}

//------------------------------------------------------------------------
// Mix step
//------------------------------------------------------------------------
TEST(DSPFunction, MixBlendsInputAndProcessed)
{
    IPtr<TestEffect<>> f = owned(new TestEffect<>(1, 2, 2));
    f->level = 1.0;
    Buffers<double> in(2, 4, 3.0);
    Buffers<double> out(2, 4);

    // Mix 0.25 blends as (1 - mix) × input + mix × processed, so 0.75 × 3 + 0.25 × 1 = 2.5. Mix
    // below 1 turns mixActive on.
    f->setParameter(kMixParamIndex, 0.25, false, false);
    EXPECT_TRUE(f->mixActive);
    f->processDouble(in.get(), out.get(), 4);
    EXPECT_DOUBLE_EQ(out[0][0], 0.75 * 3.0 + 0.25 * 1.0);
    EXPECT_DOUBLE_EQ(out[1][3], 0.75 * 3.0 + 0.25 * 1.0);

    // 1.5 is clamped to 1.0, which turns the mix step off, so the output is the processed value
    // alone.
    f->setParameter(kMixParamIndex, 1.5, false, false);
    EXPECT_FALSE(f->mixActive);
    EXPECT_EQ(f->getParameterValue(kMixParamIndex, 0), 1.0);
    f->processDouble(in.get(), out.get(), 4);
    EXPECT_EQ(out[0][0], 1.0);

    // NaN is stored as 0, the lower bound, so the mix is fully dry and the output equals the input
    // 3.0.
    f->setParameter(kMixParamIndex, std::nan(""), false, false);
    EXPECT_TRUE(f->mixActive);
    EXPECT_EQ(f->getParameterValue(kMixParamIndex, 0), 0.0);
    f->processDouble(in.get(), out.get(), 4);
    EXPECT_EQ(out[0][2], 3.0);
    EXPECT_EQ(out[1][2], 3.0);
}

// The blend is computed in double from float samples and rounded once. The processed sample is
// float(0.1) because work rounds `level`.
TEST(DSPFunction, MixInFloatRoundsEachResult)
{
    IPtr<TestEffect<>> f = owned(new TestEffect<>(1, 1, 1));
    f->setSampleSize(0);
    f->level = 0.1;
    f->setParameter(kMixParamIndex, 0.3, false, false);
    Buffers<float> in(1, 2, 0.7f);
    Buffers<float> out(1, 2);
    f->processFloat(in.get(), out.get(), 2);
    EXPECT_EQ(out[0][0], static_cast<float>(static_cast<double>(0.7f) * (1.0 - 0.3) +
                                            static_cast<double>(0.1f) * 0.3));
}

TEST(DSPFunction, MixWithMoreInputsThanOutputsTouchesOnlyExistingOutputs)
{
    // Only output 0 exists, so only it is blended with input 0: 0.5 × 2 + 0.5 × 1 = 1.5. The other
    // two inputs are ignored.
    IPtr<TestEffect<>> f = owned(new TestEffect<>(1, 3, 1));
    f->setParameter(kMixParamIndex, 0.5, false, false);
    Buffers<double> in(3, 4, 2.0);
    Buffers<double> out(1, 4);
    f->processDouble(in.get(), out.get(), 4); // out has one channel only
    EXPECT_DOUBLE_EQ(out[0][0], 1.5);
    IPtr<TestEffect<Renderer>> r = owned(new TestEffect<Renderer>(2, 2));
    r->setParameter(kMixParamIndex, 0.5, false, false);
    // A renderer has no outputs to blend, so the mix step succeeds without touching the null
    // output array.
    EXPECT_EQ(r->applyMixDouble(in.get(), nullptr, 4), 0);
}

//------------------------------------------------------------------------
// Bypass crossfade
//------------------------------------------------------------------------
TEST(DSPFunction, PrepareComputesTheFadeStep)
{
    // prepare sets the step to 1 / (rate × 0.001 × kBypassFadeMs), so the weight moves from 1 to 0
    // over kFadeSamples44k samples at 44100 Hz.
    IPtr<DSPFunction> f = owned(new DSPFunction(1, 1, 1));
    EXPECT_EQ(f->prepare(), 0);
    EXPECT_EQ(f->bypassFadeStep, 1.0 / (44100.0 * 0.001 * kBypassFadeMs));
    EXPECT_DOUBLE_EQ(f->bypassFadeStep, 1.0 / kFadeSamples44k);
    // A new sample rate only affects the step after the next prepare.
    f->setSampleRate(48000.0);
    f->prepare();
    EXPECT_DOUBLE_EQ(f->bypassFadeStep, 1.0 / kFadeSamples48k);
}

// Runs the same crossfade test through processDouble and processFloat.
template <typename T>
class BypassCrossfade : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(BypassCrossfade, SampleTypes);

TYPED_TEST(BypassCrossfade, FadesOutOverTheFadeTimeThenResetsAndPassesThrough)
{
    using T = TypeParam;
    IPtr<TestEffect<>> f = owned(new TestEffect<>(1, 1, 1));
    // Sample size 1 selects the 64-bit entry and 0 selects the 32-bit one. The process lambda
    // below must call the matching entry.
    f->setSampleSize(sizeof(T) == sizeof(double) ? 1 : 0);
    f->level = 1.0;
    f->prepare();
    const double step = f->bypassFadeStep;

    // Starting the fade-out leaves the gain at 1. The gain only moves as samples are processed.
    f->setParameter(kBypassParamIndex, 1.0, false, false);
    EXPECT_EQ(f->bypassFadeState, -1);
    EXPECT_EQ(f->bypassFadeGain, 1.0);

    // One sample short of the full fade, so the fade must still be running after this call.
    const int n = kFadeSamples44k - 1;
    Buffers<T> in(1, n, T(0));
    Buffers<T> out(1, n);
    auto process = [&](T** i, T** o, int32 count) {
        if constexpr (sizeof(T) == sizeof(double))
            return f->processDouble(i, o, count);
        else
            return f->processFloat(i, o, count);
    };
    process(in.get(), out.get(), n);
    // Processed weight falls by one step after every sample.
    double g = 1.0;
    // Sample k is weighted 1 - k × step, applied before the step is subtracted. With a zero input
    // the output therefore shows that weight directly.
    for (int k = 0; k < n; ++k)
    {
        ASSERT_EQ(out[0][k], static_cast<T>(g)) << k;
        g -= step;
    }
    EXPECT_EQ(f->resets, 0);
    EXPECT_EQ(f->bypassFadeState, -1);

    // The fade's last sample drives the weight below 0: reset is called there.
    Buffers<T> in1(1, 4, T(0.5));
    Buffers<T> out1(1, 4);
    // The gain left equals one step, so the first sample here drives it past 0. At that point
    // reset runs, the gain is pinned to 0 and the state returns to 0. From sample 1 on, the
    // pass-through gives the dry 0.5.
    process(in1.get(), out1.get(), 4);
    EXPECT_EQ(f->resets, 1);
    EXPECT_EQ(f->bypassFadeState, 0);
    EXPECT_EQ(f->bypassFadeGain, 0.0);
    EXPECT_EQ(out1[0][1], T(0.5)); // the dry input from then on
    EXPECT_EQ(out1[0][3], T(0.5));

    // Bypassed: only the pass-through runs.
    const int worksBefore = f->works;
    Buffers<T> out2(1, 4);
    // Fully bypassed, so work is skipped and only the pass-through writes.
    process(in1.get(), out2.get(), 4);
    EXPECT_EQ(f->works, worksBefore);
    EXPECT_EQ(out2[0][0], T(0.5));

    // Fading back in starts at weight 0 and processes from the first sample.
    f->setParameter(kBypassParamIndex, 0.0, false, false);
    EXPECT_EQ(f->bypassFadeState, 1);
    Buffers<T> in3(1, n, T(0));
    Buffers<T> out3(1, n);
    process(in3.get(), out3.get(), n);
    EXPECT_EQ(f->works, worksBefore + 1);
    EXPECT_EQ(out3[0][0], T(0));
    EXPECT_NEAR(static_cast<double>(out3[0][n - 1]), (n - 1.0) / kFadeSamples44k, 1e-6);
    EXPECT_EQ(f->bypassFadeState, 1);
    Buffers<T> out4(1, 1);
    // This last sample takes the gain to 1. The gain is pinned there and the state drops to 0. A
    // fade-in never calls reset, so the count stays 1.
    process(in3.get(), out4.get(), 1);
    EXPECT_EQ(f->bypassFadeState, 0);
    EXPECT_EQ(f->bypassFadeGain, 1.0);
    EXPECT_EQ(f->resets, 1);
}

TEST(DSPFunction, FadeRestartsFromTheCurrentGain)
{
    IPtr<TestEffect<>> f = owned(new TestEffect<>(1, 1, 1));
    f->prepare();
    f->setParameter(kBypassParamIndex, 1.0, false, false);
    Buffers<double> in(1, 100);
    Buffers<double> out(1, 100);
    f->processDouble(in.get(), out.get(), 100);
    const double mid = f->bypassFadeGain;
    // After 100 of the 11025 fade samples at 44100 Hz, the gain is 1 - 100/11025.
    EXPECT_NEAR(mid, 1.0 - 100.0 / 11025.0, 1e-12);
    // Reversing mid-fade only flips the direction. The gain continues from its current value
    // instead of jumping.
    f->setParameter(kBypassParamIndex, 0.0, false, false);
    EXPECT_EQ(f->bypassFadeState, 1);
    EXPECT_EQ(f->bypassFadeGain, mid);

    // Setting "Bypass" again while bypassed fades out once more and resets again.
    f->bypassFadeGain = 0.0;
    f->bypassFadeState = 0;
    // Any non-zero value means on. Starting from gain 0, a single sample crosses 0, so the fade
    // ends and reset runs at once.
    f->setParameter(kBypassParamIndex, 2.0, false, false);
    EXPECT_EQ(f->bypassFadeState, -1);
    f->processDouble(in.get(), out.get(), 1);
    EXPECT_EQ(f->resets, 1);
    EXPECT_EQ(f->bypassFadeState, 0);
}

// Without prepare the step is 0. The gain stays at 1 for all 20000 samples, longer than any fade,
// so reset is never reached.
TEST(DSPFunction, FadeBeforePrepareNeverEnds)
{
    IPtr<TestEffect<>> f = owned(new TestEffect<>(1, 1, 1));
    f->setParameter(kBypassParamIndex, 1.0, false, false);
    Buffers<double> in(1, 20000);
    Buffers<double> out(1, 20000);
    f->processDouble(in.get(), out.get(), 20000);
    EXPECT_EQ(f->bypassFadeState, -1);
    EXPECT_EQ(f->bypassFadeGain, 1.0);
    EXPECT_EQ(f->resets, 0);
}

TEST(DSPFunction, NaNBypassCountsAsOff)
{
    IPtr<TestEffect<>> f = owned(new TestEffect<>(1, 1, 1));
    f->prepare();
    // State 1 means the fade heads toward processing, so NaN is taken as off here.
    f->setParameter(kBypassParamIndex, std::nan(""), false, false);
    EXPECT_EQ(f->bypassFadeState, 1);
    // NaN is stored as the lower bound of the full range, which is non-zero: bypassed.
    EXPECT_EQ(f->getParameterValue(kBypassParamIndex, 0), -std::numeric_limits<double>::max());
}

TEST(DSPFunction, ProcessingAllocatesNothing)
{
    // Covers the mix blend and the start of a bypass fade inside one process call, watched by the
    // allocation guard.
    IPtr<TestEffect<>> f = owned(new TestEffect<>(1, 2, 2));
    f->prepare();
    f->setParameter(kMixParamIndex, 0.5, false, false);
    f->setParameter(kBypassParamIndex, 1.0, false, false);
    Buffers<double> in(2, 64);
    Buffers<double> out(2, 64);
    EXPECT_NO_ALLOCATION(f->processDouble(in.get(), out.get(), 64));
}

TEST(DSPFunction, PreProcessingSizesSamplesByTheEntryPoint)
{
    // A block left at 64-bit samples but driven through the 32-bit entry must not clear or
    // copy 8 bytes per float sample.
    IPtr<TestEffect<>> f = owned(new TestEffect<>(1, 1, 2));
    // The block stays at its default 64-bit sample size while it is driven through processFloat.
    ASSERT_EQ(f->getSampleSize(), 1);
    f->setParameter(kBypassParamIndex, 1.0, false, false);
    f->bypassFadeState = 0;
    // reset arms the clear. This call must clear and copy float-sized samples: both outputs end as
    // 2.0, copied from input 0.
    f->reset();
    Buffers<float> in(1, 8, 2.0f);
    Buffers<float> out(2, 8, 9.0f);
    EXPECT_EQ(f->processFloat(in.get(), out.get(), 8), 0);
    EXPECT_EQ(out[0][7], 2.0f);
    EXPECT_EQ(out[1][7], 2.0f);
}
