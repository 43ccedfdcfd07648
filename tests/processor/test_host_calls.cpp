// What a host may get wrong, and what the processor answers: calls in the wrong state (each
// refused or answered plainly, with nothing changed), process calls it cannot process (the
// outputs zeroed where their width is known), and the text of a connection message.

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/host_message.h"

#include <functional>
#include <string>

using namespace orbisan::test;

namespace {

using TextProcessor = TextRecorder<PlugProcessor>;

// The smallest host context: an object that answers FUnknown only.
class Context : public FUnknown
{
public:
    // Passed as the host context by the kInitializedWithContext state and the context cases, so
    // initialize sees a non-null context that answers only FUnknown.
    ORBISAN_STATIC_FUNKNOWN(FUnknown)
};

// What a host can see of the processor, and whether a graph exists.
struct Snapshot
{
    // Only audio buses are counted, and only bus 0 in each direction has its arrangement recorded
    // below.
    int32 inputs, outputs;
    // Both start at 0 before bus 0 is queried, so the compared value is defined even where the
    // query writes nothing.
    SpeakerArrangement inArr, outArr;
    // Whether topGraph exists; the recovery steps of the wrong-state test also take this as the
    // sign that set-up and activation already happened.
    bool graph;
    uint32 latency, tail;
    // The stored state from getState as raw bytes, so a call that changes any stored value, or the
    // state's length, shows up without reading a parameter.
    std::vector<unsigned char> state;

    // Every figure is read through the same getters a host would call, so two snapshots taken
    // around one call differ only if that call changed something a host can observe.
    explicit Snapshot(PlugProcessor* p)
        : inputs(p->getBusCount(kAudio, kInput)), outputs(p->getBusCount(kAudio, kOutput)),
          inArr(0), outArr(0), graph(p->topGraph != nullptr), latency(p->getLatencySamples()),
          tail(p->getTailSamples())
    {
        p->getBusArrangement(kInput, 0, inArr);
        p->getBusArrangement(kOutput, 0, outArr);
        MemoryStream stream;
        p->getState(&stream);
        state = streamBytes(stream);
    }
    bool operator==(const Snapshot& o) const
    {
        // All eight members must match; the state vectors compare length and every byte.
        return inputs == o.inputs && outputs == o.outputs && inArr == o.inArr &&
               outArr == o.outArr && graph == o.graph && latency == o.latency && tail == o.tail &&
               state == o.state;
    }
};

// bringTo reaches the states cumulatively, each adding steps to the previous one;
// kInitializedWithContext differs from kInitialized only in the context passed, and the later
// states are built from the context-free initialize.
enum class State
{
    kFresh,
    kInitialized,            // without a host context
    kInitializedWithContext, //
    kSetUp,                  // initialized, mono in, 48 kHz set-up
    kActive,                 //
    kTerminated,             // after a whole life: set up, activated, deactivated, terminated
};

// One shared context for all cases; as a static object it outlives every processor that is handed
// it.
Context gContext;

// Walks the host's order (initialize, arrange, set up, activate, deactivate, terminate) and stops
// at the requested state; a failed ASSERT returns only from this helper, which is why the caller
// wraps it in ASSERT_NO_FATAL_FAILURE.
void bringTo(PlugProcessor* p, State state)
{
    if (state == State::kFresh)
        return;
    ASSERT_EQ(p->initialize(state == State::kInitializedWithContext ? &gContext : nullptr),
              kResultOk);
    if (state == State::kInitialized || state == State::kInitializedWithContext)
        return;
    // Mono in and stereo out, unlike the stereo pair the arrange case asks for, so an arrangement
    // accepted in the wrong state would show as a changed snapshot.
    SpeakerArrangement in = SpeakerArr::kMono, out = SpeakerArr::kStereo;
    ASSERT_EQ(p->setBusArrangements(&in, 1, &out, 1), kResultOk);
    ProcessSetup setup{kRealtime, kSample64, 256, 48000.0};
    ASSERT_EQ(p->setupProcessing(setup), kResultOk);
    if (state == State::kSetUp)
        return;
    ASSERT_EQ(p->setActive(true), kResultOk);
    if (state == State::kActive)
        return;
    // kTerminated goes through a whole life, so the refusals after terminate meet a processor that
    // once had buses, a set-up and an active graph.
    ASSERT_EQ(p->setActive(false), kResultOk);
    ASSERT_EQ(p->terminate(), kResultOk);
}

// A process call over 64-bit buffers whose outputs held 9: while inactive it is refused with
// the outputs zeroed and flagged silent.
tresult processInactive(PlugProcessor* p)
{
    // Two channels in and out whatever the processor's arrangement; the outputs are prefilled with
    // 9 so zeroing is visible.
    Buffers<double> in(2, 64), out(2, 64);
    for (auto& ch : out.data)
        std::fill(ch.begin(), ch.end(), 9.0);
    ProcessCall<double> call(in.get(), 2, out.get(), 2, 64);
    const tresult result = p->process(call.data);
    // Counts every sample still non-zero across both output channels, so a single 9 left behind
    // fails the check.
    int32 notZero = 0;
    for (const auto& ch : out.data)
        notZero += static_cast<int32>(
            std::count_if(ch.begin(), ch.end(), [](double v) { return v != 0.0; }));
    EXPECT_EQ(notZero, 0);
    // One silence bit per output channel: bits 0 and 1 set make 3.
    EXPECT_EQ(call.outBus.silenceFlags, 3u);
    return result;
}

// Each case takes a new processor to a state, snapshots it, makes the one wrong call and requires
// the given result with an unchanged snapshot; it then drives the processor through a regular life
// to show the call left it usable.
TEST(HostCalls, CallsInTheWrongStateChangeNothing)
{
    using Call = std::function<tresult(PlugProcessor*)>;
    // Wrapped as Call so the lambdas and the plain function processInactive fit one table.
    const Call initialize = [](PlugProcessor* p) { return p->initialize(nullptr); };
    const Call initializeWithContext = [](PlugProcessor* p) { return p->initialize(&gContext); };
    const Call terminate = [](PlugProcessor* p) { return p->terminate(); };
    const Call activate = [](PlugProcessor* p) { return p->setActive(true); };
    const Call deactivate = [](PlugProcessor* p) { return p->setActive(false); };
    const Call arrange = [](PlugProcessor* p) {
        SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
        return p->setBusArrangements(&in, 1, &out, 1);
    };
    struct Case
    {
        const char* name;
        State state;
        Call call;
        tresult result;
    };
    // The answers differ in kind: repeated or late initialize and terminate give kResultFalse,
    // activation without an initialize gives kNotInitialized, and repeated activation or any
    // deactivation is accepted with kResultOk; every case must still leave the snapshot unchanged.
    const Case cases[] = {
        {"initialize twice", State::kInitialized, initialize, kResultFalse},
        {"initialize twice, then with a context", State::kInitialized, initializeWithContext,
         kResultFalse},
        {"initialize twice with a context", State::kInitializedWithContext, initializeWithContext,
         kResultFalse},
        {"initialize twice, then without a context", State::kInitializedWithContext, initialize,
         kResultFalse},
        {"initialize after set-up", State::kSetUp, initialize, kResultFalse},
        {"initialize while active", State::kActive, initialize, kResultFalse},
        {"terminate before initialize", State::kFresh, terminate, kResultFalse},
        {"terminate twice", State::kTerminated, terminate, kResultFalse},
        {"activate before initialize", State::kFresh, activate, kNotInitialized},
        {"activate after terminate", State::kTerminated, activate, kNotInitialized},
        {"activate twice", State::kActive, activate, kResultOk},
        {"deactivate while inactive", State::kSetUp, deactivate, kResultOk},
        {"deactivate before initialize", State::kFresh, deactivate, kResultOk},
        {"arrange before initialize", State::kFresh, arrange, kResultFalse},
        {"arrange after terminate", State::kTerminated, arrange, kResultFalse},
        {"process before initialize", State::kFresh, processInactive, kResultFalse},
        {"process before activation", State::kSetUp, processInactive, kResultFalse},
        {"process after terminate", State::kTerminated, processInactive, kResultFalse},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto p = owned(new PlugProcessor);
        ASSERT_NO_FATAL_FAILURE(bringTo(p, c.state));
        const Snapshot before(p);
        EXPECT_EQ(c.call(p), c.result);
        EXPECT_TRUE(Snapshot(p) == before);

        // The host's regular calls still work from there.
        if (p->getBusCount(kAudio, kInput) == 0)
        {
            // A processor without an input bus is fresh or terminated in these cases, so it is
            // initialized here; one already initialized would refuse a second initialize.
            ASSERT_EQ(p->initialize(nullptr), kResultOk);
        }
        EXPECT_EQ(p->getBusCount(kAudio, kInput), 1);
        EXPECT_EQ(p->getBusCount(kAudio, kOutput), 1);
        ProcessSetup setup{kRealtime, kSample64, 256, 44100.0};
        // Without topGraph the processor is taken as not running, and only then set up and
        // activated; a running one is processed as it stands.
        if (!p->topGraph)
        {
            ASSERT_EQ(p->setupProcessing(setup), kResultOk);
            ASSERT_EQ(p->setActive(true), kResultOk);
        }
        Buffers<double> in(2, 256), out(2, 256);
        // A single impulse in the first sample of channel 0.
        in.data[0][0] = 1.0;
        // The input width comes from the processor's own numInputChannels, so it matches whatever
        // arrangement the case left, such as 1 after the mono set-up of bringTo.
        ProcessCall<double> call(in.get(), p->numInputChannels, out.get(), 2, 256);
        EXPECT_EQ(p->process(call.data), kResultOk);
        // Every case ends deactivated and terminated, so each processor leaves through the same
        // calls.
        EXPECT_EQ(p->setActive(false), kResultOk);
        EXPECT_EQ(p->terminate(), kResultOk);
    }
}

// Buffers whose sample size is not that of the activation are not processed: of kSample32 or
// kSample64 the outputs are zeroed and flagged silent; of any other size their width is not
// known, so they are neither read nor written. The next regular call is processed as usual.
TEST(HostCalls, SampleSizeOtherThanTheSetUpsIsNotProcessed)
{
    // setUp is the sample size given at start, called the size named in the process call,
    // buffers32 which buffer set is attached, zeroed whether the outputs must read 0 rather than
    // the prefilled 9.
    struct Case
    {
        int32 setUp;
        int32 called;
        bool buffers32;
        bool zeroed;
    };
    // Sizes other than kSample32 and kSample64 (2, -1, 0x10000) leave the outputs at 9 unflagged;
    // the other known size zeroes the attached outputs and flags both channels.
    const Case cases[] = {
        {kSample32, 2, true, false},        {kSample32, -1, true, false},
        {kSample32, 0x10000, true, false},  {kSample32, kSample64, false, true},
        {kSample64, kSample32, true, true}, {kSample64, 2, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "set up " << c.setUp << ", called " << c.called);
        TestHost host;
        host.start(44100.0, 64, c.setUp);
        // Both buffer sets exist in every case, but only one is attached to the buses; the other
        // is used by the regular call afterwards.
        Buffers<float> in32(2, 64), out32(2, 64);
        Buffers<double> in64(2, 64), out64(2, 64);
        for (int32 ch = 0; ch < 2; ++ch)
        {
            std::fill(in32.data[ch].begin(), in32.data[ch].end(), 0.5f);
            std::fill(out32.data[ch].begin(), out32.data[ch].end(), 9.0f);
            std::fill(in64.data[ch].begin(), in64.data[ch].end(), 0.5);
            std::fill(out64.data[ch].begin(), out64.data[ch].end(), 9.0);
        }
        // Value-initialized so silenceFlags starts at 0 and any flag seen afterwards was set by
        // process.
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = outBus.numChannels = 2;
        if (c.buffers32)
        {
            inBus.channelBuffers32 = in32.get();
            outBus.channelBuffers32 = out32.get();
        }
        else
        {
            inBus.channelBuffers64 = in64.get();
            outBus.channelBuffers64 = out64.get();
        }
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = c.called;
        data.numSamples = 64;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        // The call is answered kResultOk even when nothing is processed; what happened shows only
        // in the outputs and the flags.
        EXPECT_EQ(host.processor->process(data), kResultOk);
        const double expected = c.zeroed ? 0.0 : 9.0;
        for (int32 ch = 0; ch < 2; ++ch)
            for (int32 k = 0; k < 64; ++k)
            {
                // ASSERT ends the whole test at the first wrong sample, so a failing case reports
                // one sample rather than up to 128.
                ASSERT_EQ(c.buffers32 ? out32.data[ch][k] : out64.data[ch][k], expected)
                    << ch << " " << k;
            }
        EXPECT_EQ(outBus.silenceFlags, c.zeroed ? 3u : 0u);

        // A regular call afterwards: processed (the outputs are written, nothing is flagged).
        uint64 flags = 0;
        // The regular call uses the set-up's own size and the same buffers, showing the refused
        // call left nothing in the way of processing.
        if (c.setUp == kSample32)
            flags = host.run32(in32.get(), 2, out32.get(), 64);
        else
            flags = host.run64(in64.get(), 2, out64.get(), 64);
        EXPECT_EQ(flags, 0u);
        // The prefilled 9 is gone from sample 0, so the regular call wrote the output.
        EXPECT_EQ(c.setUp == kSample32 ? out32.data[0][0] : out64.data[0][0], 0.0);
    }
}

// The same message checks run on a fresh and on an initialized processor, so notify must answer
// text messages in both states.
TEST(HostCalls, TextMessagesAreReadBoundedAndTerminated)
{
    for (bool initialized : {false, true})
    {
        SCOPED_TRACE(initialized ? "initialized" : "fresh");
        auto p = owned(new TextProcessor);
        if (initialized)
        {
            ASSERT_EQ(p->initialize(nullptr), kResultOk);
        }
        checkTextMessages([&](IMessage* m) { return p->notify(m); }, p->texts);
        if (initialized)
        {
            // Only the initialized processor is terminated; a terminate on a fresh one is refused,
            // as the wrong-state cases show.
            EXPECT_EQ(p->terminate(), kResultOk);
        }
    }
}

} // namespace
