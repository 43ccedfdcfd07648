// Graph container: routings and their skip rules, controllers, latency and tail folding,
// lookups, structure changes, preparation and the guards against unserviceable states.

#include "dsplib/DSPAlgo.h"

#include "tests/dsplib/DspTestSupport.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <vector>

using namespace TOLVEK::DSPLib;
using orbisan::test::kFadeSamples44k;
using orbisan::test::Buffers;
using Steinberg::IPtr;
using Steinberg::owned;

namespace {

// Effect: output channel c = input channel (c % inputs) + add (or `add` alone without inputs).
// Records what it was called with.
template <typename Base = DSPFunction>
class Probe : public Base
{
public:
    // Forwards every constructor argument by value to Base, so one template wraps an effect (id,
    // inputs, outputs), a Generator (id, outputs) or a Controller (id) without separate probe
    // classes.
    template <typename... Args>
    explicit Probe(Args... args) : Base(args...)
    {
    }

    // Both precision entry points go through run, so one set of counters and recorded pointers
    // serves double and float tests alike.
    int32 processDouble(double** in, double** out, int32 n) override { return run(in, out, n); }
    int32 processFloat(float** in, float** out, int32 n) override { return run(in, out, n); }
    // Counts every call, including failing ones; a non-zero prepareStatus is returned instead of
    // running the base preparation, which lets a test make preparation fail at a chosen block.
    int32 prepare() override
    {
        ++prepares;
        return prepareStatus != 0 ? prepareStatus : DSPFunction::prepare();
    }
    // Only counts and reports releaseStatus; the base release is not called here.
    int32 releaseResources() override
    {
        ++releases;
        return releaseStatus;
    }
    // The base reset runs before resetStatus is returned, so the block's base state is reset even
    // when the test makes reset report a failure.
    int32 reset() override
    {
        ++resets;
        DSPFunction::reset();
        return resetStatus;
    }

    // Calls the base process first, so whatever the base records about a call (tests later read
    // lastOutputs) is in place even on the bypassed return; only then are the call's details
    // stored and the outputs written.
    template <typename T>
    int32 run(T** in, T** out, int32 n)
    {
        // T is only ever double or float here, so comparing sizes is enough to pick the base entry
        // point of the matching precision.
        if constexpr (sizeof(T) == sizeof(double))
            DSPFunction::processDouble(in, out, n);
        else
            DSPFunction::processFloat(in, out, n);
        // Counts only calls that reach the probe; tests use calls == 0 to show the container
        // skipped a block entirely.
        ++calls;
        // Stores the channel-array pointers themselves, not sample pointers, so tests can compare
        // them with a cable's getBuffers(), the caller's array, or an offset into it such as
        // in.get() + 1.
        lastIn = in;
        lastOut = out;
        lastN = n;
        // A bypassed probe writes nothing and returns 0 whatever status holds.
        if (this->isBypassed())
            return 0;
        // A Generator has no inputs, so ins is 0 and every output becomes add alone.
        const int32 ins = this->getNumInputs();
        for (int32 c = 0; c < this->getNumOutputs(); ++c)
            for (int32 k = 0; k < n; ++k)
            {
                // With modulation connected, the output is the modulated value of parameter 0 at
                // sample k, not the input; with Ramp(50, 0.5, 0.25) and kModReplace, sample 3
                // becomes 0.5 + 0.25 * 3 = 1.25.
                if (this->hasModulation)
                {
                    this->applyModulation(k);
                    out[c][k] = static_cast<T>(this->getParameterValue(0, 0));
                    continue;
                }
                // Inputs wrap by c % ins: a 2-in/4-out probe maps outputs 0, 1, 2, 3 to inputs 0,
                // 1, 0, 1, so channel 3 at sample 5 of rampInputs(2, ...) is 2005 + add.
                const double x = ins > 0 ? static_cast<double>(in[c % ins][k]) : 0.0;
                out[c][k] = static_cast<T>(x + add);
            }
        // Outputs are fully written before a failing status is returned, so any difference a test
        // sees comes from the container choosing not to use them.
        return status;
    }

    // Constant added to each output sample; its size per child (1, 10, 100) lets a test read from
    // the sum which children a sample passed through.
    double add = 0.0;
    // Return codes injected by tests; zero means success for every entry point.
    int32 status = 0;
    int32 prepareStatus = 0;
    int32 releaseStatus = 0;
    int32 resetStatus = 0;
    // Call counters, zero until the container reaches the matching entry point.
    int calls = 0;
    int prepares = 0;
    int releases = 0;
    int resets = 0;
    // Kept as void* so one field compares against either precision's channel array.
    void* lastIn = nullptr;
    void* lastOut = nullptr;
    // Stays -1 until the first call reaches the probe.
    int32 lastN = -1;
};

// Controller writing ramp values start + step * k.
class Ramp : public Controller
{
public:
    // A one-output controller whose output depends only on start and step, never on an input.
    Ramp(int32 id, double first, double increment) : Controller(id), start(first), step(increment)
    {
    }
    // Like Probe, calls the base first so the base's record of the call, such as lastOutputs, is
    // in place before the ramp is written.
    int32 processDouble(double** in, double** out, int32 n) override
    {
        DSPFunction::processDouble(in, out, n);
        ++calls;
        // This double path returns 0 without writing when bypassed; the float path writes the ramp
        // without checking bypass.
        if (isBypassed())
            return 0;
        // k restarts at 0 on each call, so the ramp depends on the position inside a block; only
        // channel 0 is written.
        for (int32 k = 0; k < n; ++k)
            out[0][k] = start + step * k;
        return status;
    }
    int32 processFloat(float** in, float** out, int32 n) override
    {
        DSPFunction::processFloat(in, out, n);
        ++calls;
        for (int32 k = 0; k < n; ++k)
            out[0][k] = static_cast<float>(start + step * k);
        return status;
    }
    double start;
    double step;
    int32 status = 0;
    int calls = 0;
};

// The reference created by new is handed to the container by addFunction, which keeps it until
// removal, clearing or destruction, as the reference-count tests show.
Probe<>* probe(int32 id, int32 ins, int32 outs, double add = 0.0)
{
    auto* p = new Probe<>(id, ins, outs);
    p->add = add;
    return p;
}

// Sample size 1 prepares for double processing and 0 for float, as the precision tests show; the
// 44.1 kHz rate makes the bypass crossfade last kFadeSamples44k samples.
void configure(DSPAlgo* algo, int32 block = 16, int32 sampleSize = 1)
{
    algo->setSampleRate(44100.0);
    algo->setBlockSize(block);
    algo->setSampleSize(sampleSize);
}

// Inputs: channel c holds 1000 * (c + 1) + k.
Buffers<double> rampInputs(int channels, int samples)
{
    // Each value identifies its channel and position, e.g. channel 1 sample 5 is 2005, so tests
    // can trace which input sample reached which output.
    Buffers<double> in(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < samples; ++k)
            in[c][k] = 1000.0 * (c + 1) + k;
    return in;
}

// Reads a cable as doubles, so it is only meaningful after preparing with sample size 1.
double* cableChannel(DSPAlgo* algo, int32 id, int32 channel)
{
    return static_cast<double**>(algo->getCable(id)->getBuffers())[channel];
}

} // namespace

//------------------------------------------------------------------------
// Serial routing
//------------------------------------------------------------------------
TEST(DSPAlgoSerial, EmptyContainerRoutesNothing)
{
    // A container with no children keeps its own latency and tail unchanged and still reports
    // itself as an effect using serial routing.
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 2, 2));
    algo->latency = 4;
    algo->tailSamples = 9;
    EXPECT_TRUE(algo->isContainer);
    EXPECT_EQ(algo->getFunctionType(), kEffect);
    EXPECT_EQ(algo->routingMode, kRoutingSerial);
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    auto in = rampInputs(2, 16);
    Buffers<double> out(2, 16, -1.0);
    // With no children nothing is written, not even a pass-through, so the -1 fill survives.
    EXPECT_EQ(algo->processDouble(in.get(), out.get(), 16), 0);
    EXPECT_EQ(out[0][0], -1.0);
    EXPECT_EQ(out[1][15], -1.0);
    EXPECT_EQ(algo->getLatency(), 4);
    EXPECT_EQ(algo->getTailSamples(), 9);
}

// Channel counts 2→4→4→2: the first child reads the container's input, each following child reads
// the previous child's cable, and the last writes straight into the container's output, so
// out[0][7] = 1007 + 1 + 10 + 100 = 1118.
TEST(DSPAlgoSerial, ChainReadsEachPreviousCable)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 2, 2));
    auto* a = static_cast<Probe<>*>(algo->addFunction(probe(10, 2, 4, 1.0)));
    auto* b = static_cast<Probe<>*>(algo->addFunction(probe(11, 4, 4, 10.0)));
    auto* c = static_cast<Probe<>*>(algo->addFunction(probe(12, 4, 2, 100.0)));
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    auto in = rampInputs(2, 16);
    Buffers<double> out(2, 16);
    EXPECT_EQ(algo->processDouble(in.get(), out.get(), 16), 0);

    EXPECT_EQ(a->lastIn, static_cast<void*>(in.get()));
    EXPECT_EQ(a->lastOut, algo->getCable(10)->getBuffers());
    EXPECT_EQ(b->lastIn, algo->getCable(10)->getBuffers());
    EXPECT_EQ(b->lastOut, algo->getCable(11)->getBuffers());
    EXPECT_EQ(c->lastIn, algo->getCable(11)->getBuffers());
    EXPECT_EQ(c->lastOut, static_cast<void*>(out.get()));
    EXPECT_EQ(cableChannel(algo, 10, 3)[5], 2000.0 + 5 + 1); // A's channel 3 = input 1 + 1
    EXPECT_EQ(out[0][7], 1000.0 + 7 + 111);
    EXPECT_EQ(out[1][7], 2000.0 + 7 + 111);
    EXPECT_EQ(cableChannel(algo, 12, 0)[7], 0.0); // the last child's own Cable is never written
}

TEST(DSPAlgoSerial, SkippedMiddleChildLeavesItsCableForTheNext)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 2, 2));
    algo->addFunction(probe(10, 2, 4, 1.0));
    // Three inputs do not match A's four outputs, so the serial walk skips B, yet C still reads
    // B's cable rather than A's.
    auto* b = static_cast<Probe<>*>(algo->addFunction(probe(11, 3, 4, 10.0)));
    auto* c = static_cast<Probe<>*>(algo->addFunction(probe(12, 4, 2, 100.0)));
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    auto in = rampInputs(2, 16);
    Buffers<double> out(2, 16);
    EXPECT_EQ(algo->processDouble(in.get(), out.get(), 16), 0);
    EXPECT_EQ(b->calls, 0);
    EXPECT_EQ(c->calls, 1);
    EXPECT_EQ(out[0][3], 100.0); // B's Cable still holds its zeros
}

TEST(DSPAlgoSerial, OnlyOrLastChildNeedsTheContainersOutputCount)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 2, 2));
    // One output against the container's two: a lone child that is also last must match the
    // container's output count, so it is not run and the output keeps its fill.
    auto* only = static_cast<Probe<>*>(algo->addFunction(probe(10, 2, 1, 1.0)));
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    auto in = rampInputs(2, 16);
    Buffers<double> out(2, 16, -1.0);
    algo->processDouble(in.get(), out.get(), 16);
    EXPECT_EQ(only->calls, 0);
    EXPECT_EQ(out[0][0], -1.0);

    IPtr<DSPAlgo> chain = owned(new DSPAlgo(2, 2, 2));
    auto* first = static_cast<Probe<>*>(chain->addFunction(probe(10, 2, 2, 1.0)));
    // Three outputs against two: the last child is skipped while the first still runs into its own
    // cable; out still holds -1 because neither container wrote it.
    auto* last = static_cast<Probe<>*>(chain->addFunction(probe(11, 2, 3, 1.0)));
    configure(chain);
    ASSERT_EQ(chain->prepare(), 0);
    chain->processDouble(in.get(), out.get(), 16);
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(last->calls, 0);
    EXPECT_EQ(out[1][0], -1.0);
}

TEST(DSPAlgoSerial, GeneratorFitsAnyInputButMustMatchOutputs)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 2, 2));
    // Two outputs and no inputs; a Generator is run whatever the container's input count and
    // receives the container's input array, but its output is add alone.
    auto* gen = new Probe<Generator>(10, 2);
    gen->add = 3.0;
    algo->addFunction(gen);
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    auto in = rampInputs(2, 16);
    Buffers<double> out(2, 16, -1.0);
    algo->processDouble(in.get(), out.get(), 16);
    EXPECT_EQ(gen->calls, 1);
    EXPECT_EQ(gen->lastIn, static_cast<void*>(in.get()));
    EXPECT_EQ(out[0][0], 3.0);
    EXPECT_EQ(out[1][15], 3.0);
}

TEST(DSPAlgoSerial, FailingChildStopsTheChain)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 1));
    auto* a = static_cast<Probe<>*>(algo->addFunction(probe(10, 1, 1)));
    auto* b = static_cast<Probe<>*>(algo->addFunction(probe(11, 1, 1)));
    a->status = 5;
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    Buffers<double> in(1, 16), out(1, 16);
    EXPECT_EQ(algo->processDouble(in.get(), out.get(), 16), 0);
    // processDouble reports 0 although the first child failed, while processSerial passes the
    // child's 5 back; B is not run in either pass.
    EXPECT_EQ(algo->processSerial(in.get(), out.get(), 16), 5);
    EXPECT_EQ(b->calls, 0);
}

//------------------------------------------------------------------------
// Parallel and per-channel routing
//------------------------------------------------------------------------
TEST(DSPAlgoParallel, OutputsAreAppendedInChildOrder)
{
    // Each child writes its own cable, and channels are copied into the container's outputs in
    // child order until all four are filled: child 10 lands in 0 and 1, child 11 in 2 and 3, and
    // child 12 has no room.
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 2, 4, kRoutingParallel));
    algo->addFunction(probe(10, 2, 2, 1.0));
    algo->addFunction(probe(11, 2, 2, 2.0));
    auto* third = static_cast<Probe<>*>(algo->addFunction(probe(12, 2, 2, 3.0)));
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    auto in = rampInputs(2, 16);
    Buffers<double> out(4, 16);
    EXPECT_EQ(algo->processDouble(in.get(), out.get(), 16), 0);
    EXPECT_EQ(out[0][4], 1000.0 + 4 + 1);
    EXPECT_EQ(out[1][4], 2000.0 + 4 + 1);
    EXPECT_EQ(out[2][4], 1000.0 + 4 + 2);
    EXPECT_EQ(out[3][4], 2000.0 + 4 + 2);
    EXPECT_EQ(third->calls, 1); // runs, but its channels are dropped
    EXPECT_EQ(cableChannel(algo, 12, 0)[4], 1000.0 + 4 + 3);
}

TEST(DSPAlgoParallel, SkippedChildStillTakesItsPlaces)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 2, 4, kRoutingParallel));
    // One input against the container's two, so the child is skipped, but its two output slots are
    // still filled, with zeros rather than the -1 fill, and the second child lands in slots 2 and
    // 3 as 1000 + 0 + 2 = 1002.
    auto* first = static_cast<Probe<>*>(algo->addFunction(probe(10, 1, 2, 1.0)));
    algo->addFunction(probe(11, 2, 2, 2.0));
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    auto in = rampInputs(2, 16);
    Buffers<double> out(4, 16, -1.0);
    algo->processDouble(in.get(), out.get(), 16);
    EXPECT_EQ(first->calls, 0);
    EXPECT_EQ(out[0][0], 0.0);
    EXPECT_EQ(out[1][0], 0.0);
    EXPECT_EQ(out[2][0], 1002.0);
    EXPECT_EQ(out[3][0], 2002.0);
}

TEST(DSPAlgoParallel, FailingChildsChannelsAreNotCopied)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 2, kRoutingParallel));
    algo->addFunction(probe(10, 1, 1, 1.0));
    auto* failing = static_cast<Probe<>*>(algo->addFunction(probe(11, 1, 1, 2.0)));
    // A failing child's slot keeps the caller's -1 fill while the container still returns 0 and
    // the working child's 5 + 1 = 6 is copied.
    failing->status = 1;
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    Buffers<double> in(1, 16, 5.0), out(2, 16, -1.0);
    EXPECT_EQ(algo->processDouble(in.get(), out.get(), 16), 0);
    EXPECT_EQ(out[0][0], 6.0);
    EXPECT_EQ(out[1][0], -1.0);
}

TEST(DSPAlgoParallel, InPlaceFeedsLaterChildrenEarlierOutputs)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 1, kRoutingParallel));
    algo->addFunction(probe(10, 1, 1, 1.0));
    auto* second = static_cast<Probe<>*>(algo->addFunction(probe(11, 1, 1, 1.0)));
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    Buffers<double> io(1, 16, 5.0);
    // Input and output share one array; the first child's 6 is copied into it before the second
    // child runs, so the second reads 6 and writes 7 into its cable.
    algo->processDouble(io.get(), io.get(), 16);
    EXPECT_EQ(second->calls, 1);
    EXPECT_EQ(cableChannel(algo, 11, 0)[0], 7.0);
    EXPECT_EQ(io[0][0], 6.0); // the container has one output: only the first child's lands
}

TEST(DSPAlgoPerChannel, ChildKReadsInputChannelK)
{
    // Each 1-input child receives a pointer into the caller's channel array at its own index, so
    // child k sees input channel k as its only channel.
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 2, 2, kRoutingPerChannel));
    auto* a = static_cast<Probe<>*>(algo->addFunction(probe(10, 1, 1, 1.0)));
    auto* b = static_cast<Probe<>*>(algo->addFunction(probe(11, 1, 1, 2.0)));
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    auto in = rampInputs(2, 16);
    Buffers<double> out(2, 16);
    algo->processDouble(in.get(), out.get(), 16);
    EXPECT_EQ(a->lastIn, static_cast<void*>(in.get()));
    EXPECT_EQ(b->lastIn, static_cast<void*>(in.get() + 1));
    EXPECT_EQ(out[0][9], 1000.0 + 9 + 1);
    EXPECT_EQ(out[1][9], 2000.0 + 9 + 2);
}

TEST(DSPAlgoPerChannel, ChildrenBeyondTheInputsReadNothing)
{
    // Three children, two input channels: the third ordinary child is not run; a Generator
    // there runs without an input array.
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 2, 4, kRoutingPerChannel));
    algo->addFunction(probe(10, 1, 1, 1.0));
    algo->addFunction(probe(11, 2, 1, 2.0)); // two inputs: does not fit
    auto* third = static_cast<Probe<>*>(algo->addFunction(probe(12, 1, 1, 3.0)));
    auto* gen = new Probe<Generator>(13, 1);
    gen->add = 4.0;
    algo->addFunction(gen);
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    auto in = rampInputs(2, 16);
    Buffers<double> out(4, 16, -1.0);
    // Slot 0 gets 1000 + 0 + 1 = 1001; the skipped children in slots 1 and 2 leave zeros rather
    // than the -1 fill, and the generator in slot 3 writes add alone.
    algo->processDouble(in.get(), out.get(), 16);
    EXPECT_EQ(third->calls, 0);
    EXPECT_EQ(gen->calls, 1);
    EXPECT_EQ(gen->lastIn, nullptr);
    EXPECT_EQ(out[0][0], 1001.0);
    EXPECT_EQ(out[1][0], 0.0);
    EXPECT_EQ(out[2][0], 0.0);
    EXPECT_EQ(out[3][0], 4.0);
}

//------------------------------------------------------------------------
// Latency, tail and lookups
//------------------------------------------------------------------------
TEST(DSPAlgo, LatencyAndTailFolding)
{
    // Children have latencies 10 and 20: serial sums them plus the container's own, parallel takes
    // the largest of children and own (25 beats 20), per-channel takes the largest child and
    // ignores its own, and unknown modes 3 and -1 give 0 even with own latency 7; the tail is the
    // children's largest in every mode.
    struct Case
    {
        int32 mode;
        int32 ownLatency;
        int32 expectedLatency;
    };
    const Case cases[] = {{kRoutingSerial, 0, 30},     {kRoutingParallel, 0, 20},
                          {kRoutingPerChannel, 0, 20}, {3, 0, 0},
                          {kRoutingSerial, 5, 35},     {kRoutingParallel, 25, 25},
                          {kRoutingPerChannel, 5, 20}, {-1, 7, 0}};
    for (const auto& tc : cases)
    {
        IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 1, tc.mode));
        algo->latency = tc.ownLatency;
        auto* a = algo->addFunction(probe(10, 1, 1));
        auto* b = algo->addFunction(probe(11, 1, 1));
        a->latency = 10;
        b->latency = 20;
        b->tailSamples = 7;
        auto* c = algo->addController(new Controller(12));
        c->latency = 1000; // controllers do not count
        c->tailSamples = 1000;
        EXPECT_EQ(algo->getLatency(), tc.expectedLatency) << "mode " << tc.mode;
        EXPECT_EQ(algo->getTailSamples(), 7) << "mode " << tc.mode;
    }
    // The inner serial container sums 6 + 6 = 12, which beats the sibling's 11 in the parallel
    // fold.
    IPtr<DSPAlgo> nested = owned(new DSPAlgo(1, 1, 1, kRoutingParallel));
    auto* inner = static_cast<DSPAlgo*>(nested->addFunction(new DSPAlgo(2, 1, 1)));
    inner->addFunction(probe(3, 1, 1))->latency = 6;
    inner->addFunction(probe(4, 1, 1))->latency = 6;
    nested->addFunction(probe(5, 1, 1))->latency = 11;
    EXPECT_EQ(nested->getLatency(), 12);
    // Parallel folding compares unsigned, as does the tail.
    nested->addFunction(probe(6, 1, 1))->latency = -1;
    // Read as unsigned, -1 is the largest value, so it wins the parallel fold.
    EXPECT_EQ(nested->getLatency(), -1);
    // Applies this container's routing mode to two values; in parallel mode that is the larger.
    EXPECT_EQ(nested->combineLatency(3, 4), 4);
}

TEST(DSPAlgo, FindFunctionSearchesChildrenDepthFirst)
{
    // The container's own id 100 matches only when no child has it: once a nested child with id
    // 100 exists it is returned instead, so children are searched before the container's own id.
    IPtr<DSPAlgo> top = owned(new DSPAlgo(100, 1, 1));
    top->addFunction(probe(1, 1, 1));
    auto* nested = static_cast<DSPAlgo*>(top->addFunction(new DSPAlgo(2, 1, 1)));
    auto* six = nested->addFunction(probe(6, 1, 1));
    top->addController(new Controller(7));
    EXPECT_EQ(top->findFunction(6), six);
    EXPECT_EQ(top->findFunction(2), nested);
    EXPECT_EQ(top->findFunction(7), nullptr); // controllers are not searched
    EXPECT_EQ(top->getController(7)->functionId, 7);
    EXPECT_EQ(top->findFunction(100), top.get());
    EXPECT_EQ(top->getFunction(6), nullptr); // only the container's own children
    auto* shadow = nested->addFunction(probe(100, 1, 1));
    EXPECT_EQ(top->findFunction(100), shadow);
}

//------------------------------------------------------------------------
// Controllers
//------------------------------------------------------------------------
TEST(DSPAlgo, ControllersRunFirstAndFeedModulation)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 1));
    // The ramp starts at 0.5 and rises 0.25 per sample; with kModReplace the child's output
    // becomes exactly that ramp.
    auto* ramp = static_cast<Ramp*>(algo->addController(new Ramp(50, 0.5, 0.25)));
    auto* child = static_cast<Probe<>*>(algo->addFunction(probe(10, 1, 1)));
    child->addParameter(0, nullptr, 0.0, kParamModulatable);
    ASSERT_NE(child->connectModulation(ramp, 0, kModReplace, 1), nullptr);
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    Buffers<double> in(1, 16), out(1, 16);
    algo->processDouble(in.get(), out.get(), 16);
    EXPECT_EQ(ramp->calls, 1);
    // Controllers run before children and write into their own controller cable, which modulation
    // then reads.
    EXPECT_EQ(ramp->lastOutputs, algo->getControllerCable(50)->getBuffers());
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(out[0][k], 0.5 + 0.25 * k);
}

TEST(DSPAlgo, FailingControllerStopsTheGraphButNotTheContainer)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 1));
    auto* first = static_cast<Ramp*>(algo->addController(new Ramp(50, 0, 0)));
    auto* second = static_cast<Ramp*>(algo->addController(new Ramp(51, 0, 0)));
    auto* child = static_cast<Probe<>*>(algo->addFunction(probe(10, 1, 1, 1.0)));
    // The first controller's failure stops the second controller and every child, yet the
    // container returns 0.
    first->status = 2;
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    algo->setParameter(kMixParamIndex, 0.0, false, false); // the mix step still runs
    Buffers<double> in(1, 16, 3.0), out(1, 16, -1.0);
    EXPECT_EQ(algo->processDouble(in.get(), out.get(), 16), 0);
    EXPECT_EQ(second->calls, 0);
    EXPECT_EQ(child->calls, 0);
    // Mix 0 leaves only the dry input, so the output holds 3.0 rather than -1, which shows the mix
    // step ran after the failure.
    EXPECT_EQ(out[0][0], 3.0);
}

TEST(DSPAlgo, BypassedContainerRunsNothingAndPassesThrough)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 2));
    auto* ramp = static_cast<Ramp*>(algo->addController(new Ramp(50, 0, 0)));
    auto* child = static_cast<Probe<>*>(algo->addFunction(probe(10, 1, 2, 1.0)));
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    algo->setParameter(kBypassParamIndex, 1.0, false, false);
    // Setting the fade state to 0 skips the crossfade so the container is fully bypassed from the
    // first sample.
    algo->bypassFadeState = 0;
    Buffers<double> in(1, 16, 3.0), out(2, 16, -1.0);
    EXPECT_EQ(algo->processDouble(in.get(), out.get(), 16), 0);
    EXPECT_EQ(ramp->calls, 0);
    EXPECT_EQ(child->calls, 0);
    EXPECT_EQ(out[0][0], 3.0);
    // One input feeds both outputs when passed through.
    EXPECT_EQ(out[1][0], 3.0);
}

TEST(DSPAlgo, ContainerCrossfadesLikeAnEffect)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 1));
    algo->addFunction(probe(10, 1, 1, 1.0));
    configure(algo, 64);
    ASSERT_EQ(algo->prepare(), 0);
    // The step covers the fade in kFadeSamples44k samples at the configured 44.1 kHz.
    EXPECT_DOUBLE_EQ(algo->bypassFadeStep, 1.0 / kFadeSamples44k);
    algo->setParameter(kBypassParamIndex, 1.0, false, false);
    Buffers<double> in(1, 64, 0.0), out(1, 64);
    algo->processDouble(in.get(), out.get(), 64);
    EXPECT_EQ(out[0][0], 1.0);
    // The input is silent, so only the wet part shows: it starts at 1 + 0 and loses one step per
    // sample, 1 - 63 / kFadeSamples44k after 63 samples.
    EXPECT_NEAR(out[0][63], 1.0 - 63.0 / kFadeSamples44k, 1e-12);
}

//------------------------------------------------------------------------
// Preparation, release, reset and configuration
//------------------------------------------------------------------------
TEST(DSPAlgo, ConfigurationReachesEveryBlock)
{
    // Settings made on the top container reach nested containers, their children and controllers;
    // a sample size of 0 is passed on as well.
    IPtr<DSPAlgo> top = owned(new DSPAlgo(1, 1, 1));
    auto* nested = static_cast<DSPAlgo*>(top->addFunction(new DSPAlgo(2, 1, 1)));
    auto* deep = nested->addFunction(probe(3, 1, 1));
    auto* ctl = top->addController(new Controller(4));
    top->setSampleRate(96000.0);
    top->setBlockSize(333);
    top->setSampleSize(0);
    for (DSPFunction* f :
         {static_cast<DSPFunction*>(top.get()), static_cast<DSPFunction*>(nested), deep, ctl})
    {
        EXPECT_EQ(f->sampleRate, 96000.0);
        EXPECT_EQ(f->getBlockSize(), 333);
        EXPECT_EQ(f->getSampleSize(), 0);
    }
}

// A cable is made per child with its output count, the block size and the sample size; the
// controller gets a one-channel controller cable that getCable does not find.
TEST(DSPAlgo, PrepareMakesOneCablePerBlock)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 2, 2));
    algo->addFunction(probe(10, 2, 3));
    algo->addController(new Controller(20));
    configure(algo, 48, 0);
    EXPECT_EQ(algo->getCable(10), nullptr);
    ASSERT_EQ(algo->prepare(), 0);
    Cable* cable = algo->getCable(10);
    ASSERT_NE(cable, nullptr);
    EXPECT_EQ(cable->numChannels, 3);
    EXPECT_EQ(cable->numSamples, 48);
    EXPECT_EQ(cable->sampleSize, 0);
    Cable* ctl = algo->getControllerCable(20);
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(ctl->numChannels, 1);
    EXPECT_EQ(algo->getCable(20), nullptr);
    EXPECT_DOUBLE_EQ(algo->bypassFadeStep, 1.0 / kFadeSamples44k);
}

TEST(DSPAlgo, PrepareTwiceAppendsASecondSetOfCables)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 1));
    auto* a = static_cast<Probe<>*>(algo->addFunction(probe(10, 1, 1, 1.0)));
    algo->addFunction(probe(11, 1, 1, 1.0));
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    Cable* firstCable = algo->getCable(10);
    // A second prepare prepares each child again and appends a new cable per child, 2 + 2 = 4;
    // lookups and processing use the newer set, giving 1 + 1 + 1 = 3.
    ASSERT_EQ(algo->prepare(), 0);
    EXPECT_EQ(a->prepares, 2);
    EXPECT_EQ(algo->cables->size(), 4u);
    EXPECT_NE(algo->getCable(10), firstCable);
    Buffers<double> in(1, 16, 1.0), out(1, 16);
    algo->processDouble(in.get(), out.get(), 16);
    EXPECT_EQ(a->lastOut, algo->getCable(10)->getBuffers());
    EXPECT_EQ(out[0][0], 3.0);

    // Release empties every cable and releases each child once while the children stay in the
    // container.
    EXPECT_EQ(algo->releaseResources(), 0);
    EXPECT_EQ(algo->cables->size(), 0u);
    EXPECT_EQ(algo->getCable(10), nullptr);
    EXPECT_EQ(a->releases, 1);
    EXPECT_EQ(algo->getNumFunctions(), 2); // the blocks stay
}

TEST(DSPAlgo, FailingPrepareStopsAtTheFailingBlock)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 1));
    algo->addFunction(probe(10, 1, 1));
    auto* bad = static_cast<Probe<>*>(algo->addFunction(probe(11, 1, 1)));
    auto* after = static_cast<Probe<>*>(algo->addFunction(probe(12, 1, 1)));
    auto* ctl = new Probe<Controller>(20);
    algo->addController(ctl);
    bad->prepareStatus = 9;
    configure(algo);
    // Preparation stops at the failing block and returns its code: the earlier child keeps its
    // cable, later children and controllers are not prepared, and the fade step stays 0.
    EXPECT_EQ(algo->prepare(), 9);
    EXPECT_NE(algo->getCable(10), nullptr);
    EXPECT_EQ(algo->getCable(11), nullptr);
    EXPECT_EQ(after->prepares, 0);
    EXPECT_EQ(ctl->prepares, 0);
    EXPECT_EQ(algo->bypassFadeStep, 0.0);

    // Processing the half-prepared graph runs only what has a Cable.
    Buffers<double> in(1, 16), out(1, 16);
    EXPECT_EQ(algo->processDouble(in.get(), out.get(), 16), 0);
    EXPECT_EQ(bad->calls, 0);
    EXPECT_EQ(after->calls, 0);
}

TEST(DSPAlgo, ReleaseAndResetReachEveryBlockAndStopAtFailures)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 1));
    auto* a = static_cast<Probe<>*>(algo->addFunction(probe(10, 1, 1)));
    auto* ctl = new Probe<Controller>(20);
    algo->addController(ctl);
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    // Reset reaches children and controllers and marks the outputs for clearing.
    EXPECT_EQ(algo->reset(), 0);
    EXPECT_EQ(a->resets, 1);
    EXPECT_EQ(ctl->resets, 1);
    EXPECT_TRUE(algo->clearOutputsPending);

    algo->clearOutputsPending = false;
    a->resetStatus = 4;
    // The failing child stops reset before the controllers, and clearOutputsPending stays false,
    // which is why the flag was cleared by hand beforehand.
    EXPECT_EQ(algo->reset(), 4);
    EXPECT_EQ(ctl->resets, 1);
    EXPECT_FALSE(algo->clearOutputsPending);

    ctl->releaseStatus = 6;
    // The controller's release failure is reported after the child cables are freed, while the
    // controller cables remain.
    EXPECT_EQ(algo->releaseResources(), 6);
    EXPECT_EQ(algo->getCable(10), nullptr);
    EXPECT_NE(algo->getControllerCable(20), nullptr); // controller Cables stay after its failure
}

//------------------------------------------------------------------------
// Structure
//------------------------------------------------------------------------
TEST(DSPAlgo, RemoveFunctionKeepsLaterLookups)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 1));
    // Before anything is added the lists do not exist, so both removals report false.
    EXPECT_FALSE(algo->removeFunction(10)); // nothing added yet
    EXPECT_FALSE(algo->removeController(10));
    algo->addFunction(probe(10, 1, 1));
    auto* mid = algo->addFunction(probe(11, 1, 1));
    auto* last = algo->addFunction(probe(12, 1, 1));
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    Cable* lastCable = algo->getCable(12);
    // The extra reference keeps the removed child alive so its count can be checked: release
    // returning 0 shows the container gave back exactly its one reference.
    mid->addRef();
    EXPECT_TRUE(algo->removeFunction(11));
    EXPECT_EQ(mid->release(), 0u); // the container gave its reference back
    EXPECT_EQ(algo->getNumFunctions(), 2);
    EXPECT_EQ(algo->getFunction(11), nullptr);
    EXPECT_EQ(algo->getCable(11), nullptr);
    EXPECT_EQ(algo->getFunction(12), last);
    EXPECT_EQ(algo->getCable(12), lastCable);
    // Removal shifts later children down, so child 12 moves from index 2 to 1 and keeps its cable.
    EXPECT_EQ(algo->getFunctionAt(1), last);
    // Once the list exists, removal reports true even for an id that was never added.
    EXPECT_TRUE(algo->removeFunction(99));

    algo->addController(new Controller(30));
    algo->addController(new Controller(31));
    EXPECT_TRUE(algo->removeController(30));
    // Removing controller 30 shifts 31 to index 0.
    EXPECT_EQ(algo->getController(31), algo->getControllerAt(0));
}

TEST(DSPAlgo, ReserveOnlyBeforeTheFirstAdd)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 1));
    // Reserving on an empty container creates both the child list and the cable list.
    algo->reserveFunctions(32);
    ASSERT_NE(algo->functions, nullptr);
    ASSERT_NE(algo->cables, nullptr);
    EXPECT_GE(algo->functions->capacity(), 32u);
    EXPECT_TRUE(algo->removeFunction(5)); // the list exists now

    IPtr<DSPAlgo> late = owned(new DSPAlgo(2, 1, 1));
    late->addFunction(probe(10, 1, 1));
    const auto capacity = late->functions->capacity();
    // After the first add the reservation leaves the capacity unchanged.
    late->reserveFunctions(32);
    EXPECT_EQ(late->functions->capacity(), capacity);
    EXPECT_EQ(late->controllers, nullptr);
    // Even a reservation of zero creates the controller and controller-cable lists.
    late->reserveControllers(0);
    ASSERT_NE(late->controllers, nullptr);
    EXPECT_NE(late->controllerCables, nullptr);
}

TEST(DSPAlgo, ClearGraphEmptiesNestedContainersFirst)
{
    IPtr<DSPAlgo> top = owned(new DSPAlgo(1, 1, 1));
    auto* nested = static_cast<DSPAlgo*>(top->addFunction(new DSPAlgo(2, 1, 1)));
    auto* leaf = nested->addFunction(probe(3, 1, 1));
    nested->addController(new Controller(4));
    top->addController(new Controller(5));
    configure(top);
    ASSERT_EQ(top->prepare(), 0);
    Buffers<double> in(1, 16), out(1, 16);
    top->processDouble(in.get(), out.get(), 16);
    EXPECT_NE(leaf->lastOutputs, nullptr);
    // These extra references keep the nested container and leaf alive after the top drops them, so
    // their cleared state can be inspected.
    IPtr<DSPAlgo> keep = nested; // someone else still holds it
    IPtr<DSPFunction> keepLeaf = leaf;
    // Clears nested containers first, empties all cables, resets the leaf's lastOutputs to null
    // and keeps the lists allocated.
    top->clearGraph();
    EXPECT_EQ(top->getNumFunctions(), 0);
    EXPECT_EQ(top->getNumControllers(), 0);
    EXPECT_TRUE(top->cables->empty());
    EXPECT_TRUE(top->controllerCables->empty());
    EXPECT_EQ(top->getFunction(2), nullptr);
    EXPECT_EQ(top->getControllerCable(5), nullptr);
    EXPECT_EQ(keep->getNumFunctions(), 0);
    EXPECT_EQ(keep->getNumControllers(), 0);
    EXPECT_TRUE(keep->cables->empty());
    EXPECT_EQ(keep->getCable(3), nullptr);
    EXPECT_NE(keep->functions, nullptr); // lists stay allocated
    EXPECT_EQ(keepLeaf->lastOutputs, nullptr);
}

TEST(DSPAlgo, DestructionReleasesItsBlocks)
{
    auto* child = probe(10, 1, 1);
    auto* ctl = new Controller(20);
    // Extra references let the objects outlive the container; each release returning 0 shows
    // destruction gave back exactly one reference.
    child->addRef();
    ctl->addRef();
    {
        IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 1));
        algo->addFunction(child);
        algo->addController(ctl);
        configure(algo);
        algo->prepare();
    }
    EXPECT_EQ(child->release(), 0u);
    EXPECT_EQ(ctl->release(), 0u);
}

//------------------------------------------------------------------------
// Guards: states the container cannot serve never touch memory outside a buffer
//------------------------------------------------------------------------
TEST(DSPAlgoGuards, UnpreparedOrLateBlocksAreNotRun)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 1, kRoutingParallel));
    auto* a = static_cast<Probe<>*>(algo->addFunction(probe(10, 1, 1, 1.0)));
    auto* ctl = static_cast<Ramp*>(algo->addController(new Ramp(20, 0, 0)));
    configure(algo);
    Buffers<double> in(1, 16, 1.0), out(1, 16, -1.0);
    // Before prepare there are no cables, so neither the controller nor the child runs, the output
    // keeps its fill and 0 is returned.
    EXPECT_EQ(algo->processDouble(in.get(), out.get(), 16), 0); // before prepare
    EXPECT_EQ(a->calls, 0);
    EXPECT_EQ(ctl->calls, 0);
    EXPECT_EQ(out[0][0], -1.0);

    ASSERT_EQ(algo->prepare(), 0);
    // Added after prepare, so it has no cable and is skipped; the parallel output comes only from
    // a, 1 + 1 = 2.
    auto* late = static_cast<Probe<>*>(algo->addFunction(probe(11, 1, 1, 2.0)));
    auto* lateSerial = new Probe<>(12, 1, 1);
    IPtr<DSPAlgo> serial = owned(new DSPAlgo(2, 1, 1));
    serial->addFunction(probe(13, 1, 1, 1.0));
    configure(serial);
    ASSERT_EQ(serial->prepare(), 0);
    // This late child becomes the last in the serial chain, so with no cable it is not run and the
    // container's output stays untouched, although child 13 still runs into its own cable.
    serial->addFunction(lateSerial);
    algo->processDouble(in.get(), out.get(), 16);
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(late->calls, 0);
    EXPECT_EQ(out[0][0], 2.0);
    Buffers<double> sout(1, 16, -1.0);
    serial->processDouble(in.get(), sout.get(), 16);
    EXPECT_EQ(lateSerial->calls, 0);
    EXPECT_EQ(sout[0][0], -1.0);

    ASSERT_EQ(algo->releaseResources(), 0);
    // After release nothing runs, so a's count stays at 1.
    algo->processDouble(in.get(), out.get(), 16);
    EXPECT_EQ(a->calls, 1);
}

TEST(DSPAlgoGuards, MoreSamplesThanPreparedRunsNoChild)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 1));
    auto* a = static_cast<Probe<>*>(algo->addFunction(probe(10, 1, 1, 1.0)));
    auto* b = static_cast<Probe<>*>(algo->addFunction(probe(11, 1, 1, 1.0)));
    auto* ctl = static_cast<Ramp*>(algo->addController(new Ramp(20, 0, 0)));
    configure(algo, 16);
    ASSERT_EQ(algo->prepare(), 0);
    Buffers<double> in(1, 64, 1.0), out(1, 64, -1.0);
    // 64 samples exceed the prepared block of 16, so no controller or child runs and the output is
    // untouched; a 16-sample call then runs both children, giving 1 + 1 + 1 = 3.
    EXPECT_EQ(algo->processDouble(in.get(), out.get(), 64), 0);
    EXPECT_EQ(a->calls, 0);
    EXPECT_EQ(b->calls, 0);
    EXPECT_EQ(ctl->calls, 0);
    EXPECT_EQ(ctl->lastOutputs, nullptr); // nothing stale for modulation links to read
    EXPECT_EQ(out[0][63], -1.0);
    algo->processDouble(in.get(), out.get(), 16);
    EXPECT_EQ(b->calls, 1);
    EXPECT_EQ(out[0][15], 3.0);
}

TEST(DSPAlgoGuards, ControllerWithInputsIsNotRun)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 1));
    // An effect with two inputs added as a controller is never run, while ordinary children still
    // are.
    auto* effect = static_cast<Probe<>*>(algo->addController(probe(20, 2, 1, 1.0)));
    auto* child = static_cast<Probe<>*>(algo->addFunction(probe(10, 1, 1, 1.0)));
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    Buffers<double> in(1, 16), out(1, 16);
    EXPECT_EQ(algo->processDouble(in.get(), out.get(), 16), 0);
    EXPECT_EQ(effect->calls, 0);
    EXPECT_EQ(child->calls, 1);
}

TEST(DSPAlgoGuards, PrecisionMismatchRunsNoChild)
{
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 1, kRoutingParallel));
    auto* a = static_cast<Probe<>*>(algo->addFunction(probe(10, 1, 1, 1.0)));
    configure(algo, 16, 0); // prepared for 32-bit work
    ASSERT_EQ(algo->prepare(), 0);
    Buffers<double> in(1, 16, 1.0), out(1, 16, -1.0);
    // Prepared for float, so a double call runs no child; the float call then gives 1 + 1 = 2.
    algo->processDouble(in.get(), out.get(), 16);
    EXPECT_EQ(a->calls, 0);
    EXPECT_EQ(out[0][0], -1.0);
    Buffers<float> fin(1, 16, 1.0f), fout(1, 16, -1.0f);
    algo->processFloat(fin.get(), fout.get(), 16);
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(fout[0][0], 2.0f);
}

TEST(DSPAlgoGuards, RepeatedIdWithFewerOutputsIsNotOverrun)
{
    // Both children look up the newer one's Cable; the older one, with more outputs than that
    // Cable holds, is not run.
    IPtr<DSPAlgo> algo = owned(new DSPAlgo(1, 1, 3, kRoutingParallel));
    auto* older = static_cast<Probe<>*>(algo->addFunction(probe(10, 1, 2, 1.0)));
    auto* newer = static_cast<Probe<>*>(algo->addFunction(probe(10, 1, 1, 2.0)));
    configure(algo);
    ASSERT_EQ(algo->prepare(), 0);
    Buffers<double> in(1, 16, 1.0), out(3, 16, -1.0);
    algo->processDouble(in.get(), out.get(), 16);
    EXPECT_EQ(older->calls, 0);
    EXPECT_EQ(newer->calls, 1);
    EXPECT_EQ(algo->getFunction(10), newer);
    // The older child is skipped but still takes slots 0 and 1, so the newer child's 1 + 2 = 3
    // lands in slot 2.
    EXPECT_EQ(out[2][0], 3.0);
}

//------------------------------------------------------------------------
// 32-bit processing and real-time safety
//------------------------------------------------------------------------
class PreparedGraph : public ::testing::Test
{
protected:
    // Serial top: [parallel (two children) -> per-channel (two children) -> 2-in/2-out effect],
    // with a controller modulating the last child.
    void build(int32 sampleSize)
    {
        // Data path: input → parallel container (2 in, 4 out) → serial container holding a
        // per-channel split of four +10 probes and a 4-to-2 probe → last probe, whose parameter 0
        // the ramp controller modulates; the top mixes half dry and half wet.
        top = owned(new DSPAlgo(1, 2, 2));
        auto* ramp = top->addController(new Ramp(50, 0.0, 0.5));
        auto* par = static_cast<DSPAlgo*>(top->addFunction(new DSPAlgo(2, 2, 4, kRoutingParallel)));
        par->addFunction(probe(10, 2, 2, 1.0));
        par->addFunction(probe(11, 2, 2, 2.0));
        auto* per = static_cast<DSPAlgo*>(top->addFunction(new DSPAlgo(3, 4, 2, kRoutingSerial)));
        auto* split =
            static_cast<DSPAlgo*>(per->addFunction(new DSPAlgo(4, 4, 4, kRoutingPerChannel)));
        for (int32 i = 0; i < 4; ++i)
            split->addFunction(probe(20 + i, 1, 1, 10.0));
        per->addFunction(probe(30, 4, 2, 0.0));
        auto* last = top->addFunction(probe(40, 2, 2, 0.0));
        last->addParameter(0, nullptr, 0.0, kParamModulatable | kParamSmoothed);
        // kModAdd adds the ramp, 0 + 0.5 k, to the parameter's base value of 0.
        last->connectModulation(ramp, 0, kModAdd, 1);
        top->setParameter(kMixParamIndex, 0.5, false, false);
        configure(top, 32, sampleSize);
        ASSERT_EQ(top->prepare(), 0);
    }
    IPtr<DSPAlgo> top;
};

TEST_F(PreparedGraph, DoubleAndFloatAgreeAndAllocateNothing)
{
    build(1);
    auto in = rampInputs(2, 32);
    Buffers<double> out(2, 32);
    // Full blocks, a shorter 17-sample block, bypass and reset all run without allocating.
    EXPECT_NO_ALLOCATION(top->processDouble(in.get(), out.get(), 32));
    EXPECT_NO_ALLOCATION(top->processDouble(in.get(), out.get(), 17));
    top->setParameter(kBypassParamIndex, 1.0, false, false);
    EXPECT_NO_ALLOCATION(top->processDouble(in.get(), out.get(), 32));
    EXPECT_NO_ALLOCATION(top->reset());
    top->setParameter(kBypassParamIndex, 0.0, false, false);
    // Forcing fade state 0 and gain 1 skips the crossfade back from bypass, so the next block is
    // fully wet.
    top->bypassFadeState = 0;
    top->bypassFadeGain = 1.0;
    top->processDouble(in.get(), out.get(), 32);
    // Last child outputs the modulated value ramp(k) = 0.5 k; mix 0.5 with the input.
    for (int k = 0; k < 32; ++k)
        EXPECT_DOUBLE_EQ(out[1][k], 0.5 * in[1][k] + 0.5 * (0.5 * k));

    // Rebuilds the same graph for float processing; the same inputs converted to float must match
    // the double results to float precision.
    build(0);
    Buffers<float> fin(2, 32);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 32; ++k)
            fin[c][k] = static_cast<float>(in[c][k]);
    Buffers<float> fout(2, 32);
    EXPECT_NO_ALLOCATION(top->processFloat(fin.get(), fout.get(), 32));
    for (int k = 0; k < 32; ++k)
        EXPECT_FLOAT_EQ(fout[1][k], static_cast<float>(out[1][k]));
}
