// The processing component as a host sees it: buses, arrangements, sample sizes, set-up,
// activation, latency and tail reports, and the state stream.

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/alloc_guard.h"

#include "dsplib/DelayBlocks.h"
#include "pluginterfaces/base/ustring.h"
#include "tests/support/text16.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>

using namespace orbisan::test;

namespace {

String16 busName(PlugProcessor* p, BusDirection dir)
{
    BusInfo info{};
    EXPECT_EQ(p->getBusInfo(kAudio, dir, 0, info), kResultOk);
    return String16(info.name);
}

SpeakerArrangement busArrangement(PlugProcessor* p, BusDirection dir)
{
    SpeakerArrangement arr = 0;
    EXPECT_EQ(p->getBusArrangement(dir, 0, arr), kResultTrue);
    return arr;
}

} // namespace

TEST(Component, InitializeAddsStereoBuses)
{
    TestHost host;
    PlugProcessor* p = host.processor;
    EXPECT_EQ(p->getBusCount(kAudio, kInput), 0);
    ASSERT_NO_FATAL_FAILURE(host.initialize());
    EXPECT_EQ(p->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(p->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(p->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(busName(p, kInput), STR16("Stereo In"));
    EXPECT_EQ(busName(p, kOutput), STR16("Stereo Out"));
    EXPECT_EQ(busArrangement(p, kInput), SpeakerArr::kStereo);
    BusInfo info{};
    p->getBusInfo(kAudio, kInput, 0, info);
    EXPECT_EQ(info.busType, kMain);
    EXPECT_EQ(info.flags, static_cast<uint32>(BusInfo::kDefaultActive));
    EXPECT_EQ(p->terminate(), kResultOk);
    host.initialized = false;
    EXPECT_EQ(p->getBusCount(kAudio, kInput), 0);
}

TEST(Component, BusArrangementTable)
{
    using namespace SpeakerArr;
    struct Case
    {
        const char* what;
        SpeakerArrangement before; // input arrangement set up first (via a mono or stereo request)
        std::vector<SpeakerArrangement> ins, outs;
        tresult result;
        SpeakerArrangement in, out;
        const char16* inName;
    };
    const Case cases[] = {
        // kResultTrue only when the buses now have what was asked; otherwise the input is
        // adapted where it can be, the output stays two speakers and the answer is kResultFalse.
        {"mono/mono", kStereo, {kMono}, {kMono}, kResultFalse, kMono, kStereo, STR16("Mono In")},
        {"mono/stereo", kStereo, {kMono}, {kStereo}, kResultOk, kMono, kStereo, STR16("Mono In")},
        {"mono/5.1", kStereo, {kMono}, {k51}, kResultFalse, kMono, kStereo, STR16("Mono In")},
        {"mono/other pair",
         kStereo,
         {kMono},
         {kStereoSurround},
         kResultOk,
         kMono,
         kStereoSurround,
         STR16("Mono In")},
        {"stereo/stereo",
         kMono,
         {kStereo},
         {kStereo},
         kResultOk,
         kStereo,
         kStereo,
         STR16("Stereo In")},
        {"other two-speaker pairs as asked",
         kStereo,
         {kStereoSurround},
         {kStereoCenter},
         kResultOk,
         kStereoSurround,
         kStereoCenter,
         STR16("Stereo In")},
        {"stereo/mono from stereo",
         kStereo,
         {kStereo},
         {kMono},
         kResultFalse,
         kStereo,
         kStereo,
         STR16("Stereo In")},
        {"stereo/mono from mono",
         kMono,
         {kStereo},
         {kMono},
         kResultFalse,
         kStereo,
         kStereo,
         STR16("Stereo In")},
        {"5.1 in from mono",
         kMono,
         {k51},
         {kStereo},
         kResultFalse,
         kStereo,
         kStereo,
         STR16("Stereo In")},
        {"5.1/mono from stereo",
         kStereo,
         {k51},
         {kMono},
         kResultFalse,
         kStereo,
         kStereo,
         STR16("Stereo In")},
        {"two input buses",
         kMono,
         {kStereo, kStereo},
         {kStereo},
         kResultFalse,
         kMono,
         kStereo,
         STR16("Mono In")},
        {"no output bus", kStereo, {kMono}, {}, kResultFalse, kStereo, kStereo, STR16("Stereo In")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestHost host;
        PlugProcessor* p = host.processor;
        ASSERT_NO_FATAL_FAILURE(host.initialize());
        SpeakerArrangement before = c.before, stereo = kStereo;
        ASSERT_EQ(p->setBusArrangements(&before, 1, &stereo, 1), kResultOk);

        std::vector<SpeakerArrangement> ins = c.ins, outs = c.outs;
        EXPECT_EQ(p->setBusArrangements(ins.data(), static_cast<int32>(ins.size()), outs.data(),
                                        static_cast<int32>(outs.size())),
                  c.result);
        EXPECT_EQ(busArrangement(p, kInput), c.in);
        EXPECT_EQ(busArrangement(p, kOutput), c.out);
        EXPECT_EQ(busName(p, kInput), c.inName);
        EXPECT_EQ(busName(p, kOutput), STR16("Stereo Out"));
    }
}

TEST(Component, BusArrangementBeforeInitializeIsRefused)
{
    TestHost host;
    SpeakerArrangement in = SpeakerArr::kMono, out = SpeakerArr::kStereo;
    EXPECT_EQ(host.processor->setBusArrangements(&in, 1, &out, 1), kResultFalse);
}

TEST(Component, SampleSizes)
{
    TestHost host;
    EXPECT_EQ(host.processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(host.processor->canProcessSampleSize(kSample64), kResultTrue);
    EXPECT_EQ(host.processor->canProcessSampleSize(2), kResultFalse);
    EXPECT_EQ(host.processor->canProcessSampleSize(-1), kResultFalse);
}

TEST(Component, SetupProcessing)
{
    TestHost host;
    PlugProcessor* p = host.processor;
    ProcessSetup s44{kRealtime, kSample32, 512, 44100.0};
    EXPECT_EQ(p->setupProcessing(s44), kResultOk);
    EXPECT_EQ(p->sampleRate, 44100.0);
    EXPECT_DOUBLE_EQ(p->fadeIncrement, 1.0 / 13230.0);
    ProcessSetup s48{kRealtime, kSample64, 512, 48000.0};
    EXPECT_EQ(p->setupProcessing(s48), kResultOk);
    EXPECT_DOUBLE_EQ(p->fadeIncrement, 1.0 / 14400.0);
}

// A set-up the processor cannot serve is refused whole: rate, fade, latency, tail, the SDK's
// copy of the set-up and the graph the next activation builds stay those of the set-up before.
TEST(Component, RefusedSetupChangesNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const ProcessSetup refused[] = {
        {kRealtime, 2, 512, 192000.0},         // sample size neither 32 nor 64 bits
        {kRealtime, -1, 512, 96000.0},         //
        {kRealtime, kSample64, 512, 1e9},      // 1 GHz
        {kRealtime, kSample64, 512, 800000.0}, // above the highest rate
        {kRealtime, kSample64, 512, 7999.0},   // below the lowest rate
        {kRealtime, kSample64, 512, 0.0},      //
        {kRealtime, kSample64, 512, -48000.0}, //
        {kRealtime, kSample64, 512, nan},      //
        {kRealtime, kSample64, 512, inf},      //
        {kRealtime, kSample64, 0, 192000.0},   // blocks without samples
        {kRealtime, kSample64, -5, 192000.0},  //
    };
    for (bool active : {false, true})
        for (const ProcessSetup& bad : refused)
        {
            SCOPED_TRACE(testing::Message()
                         << (active ? "active " : "inactive ") << "size " << bad.symbolicSampleSize
                         << " block " << bad.maxSamplesPerBlock << " rate " << bad.sampleRate);
            TestHost host;
            PlugProcessor* p = host.processor;
            ASSERT_NO_FATAL_FAILURE(host.setUp(48000.0, 256, kSample32));
            const uint32 latency = p->getLatencySamples();
            const uint32 tail = p->getTailSamples();
            if (active)
            {
                ASSERT_EQ(p->setActive(true), kResultOk);
                host.active = true;
            }
            ProcessSetup copy = bad;
            EXPECT_EQ(p->setupProcessing(copy), kResultFalse);
            EXPECT_EQ(p->sampleRate, 48000.0);
            EXPECT_DOUBLE_EQ(p->fadeIncrement, 1.0 / 14400.0);
            EXPECT_EQ(p->getLatencySamples(), latency);
            EXPECT_EQ(p->getTailSamples(), tail);
            if (active)
                host.stop();
            ASSERT_EQ(p->setActive(true), kResultOk);
            host.active = true;
            EXPECT_EQ(p->getLatencySamples(), latency);
            EXPECT_EQ(p->irLength, 1024); // the 48 kHz table
            ASSERT_NE(p->floatInput, nullptr);
            EXPECT_EQ(p->inputCopy->numSamples, 256);
        }
}

// Rates and block sizes hosts use are served; memory stays bounded however long the blocks
// the host announces, and a long block is processed as it was (in pieces).
TEST(Component, SetupLimits)
{
    for (double rate : {8000.0, 22050.0, 44100.0, 192000.0, 384000.0, 768000.0})
    {
        SCOPED_TRACE(rate);
        TestHost host;
        host.start(rate, 512);
        EXPECT_GT(host.processor->getLatencySamples(), 0u);
        auto signal = testSignal(2, 2048, rate);
        for (const auto& channel : host.render(signal, 512))
            for (double v : channel)
                ASSERT_TRUE(std::isfinite(v));
    }
    for (int32 block : {65536, 16777216, std::numeric_limits<int32>::max()})
    {
        SCOPED_TRACE(block);
        TestHost host;
        host.start(48000.0, block, kSample32);
        EXPECT_EQ(host.processor->inputCopy->numSamples, PlugProcessorBase::kMaxGraphBlock);
        EXPECT_EQ(host.processor->floatInput->numSamples, PlugProcessorBase::kMaxGraphBlock);
    }
}

// Bytes that setActive(true) requests, after a set-up of the given block size (32-bit samples,
// so the conversion buffers count too) at 48 kHz.
std::size_t activationBytes(int32 maxBlock)
{
    TestHost host;
    PlugProcessor* p = host.processor;
    host.setUp(48000.0, maxBlock, kSample32);
    AllocationBudget budget;
    EXPECT_EQ(p->setActive(true), kResultOk);
    host.active = true;
    return budget.bytes();
}

TEST(Component, ActivationMemoryIsBounded)
{
    const std::size_t at512 = activationBytes(512);
    const std::size_t at65536 = activationBytes(65536);
    std::printf("activation memory: %zu bytes at 512 samples, %zu bytes at 65536\n", at512,
                at65536);
    EXPECT_LT(at65536, std::size_t(8) << 20);
    // Beyond the graph's own block size the announced block size costs nothing more.
    EXPECT_EQ(activationBytes(PlugProcessorBase::kMaxGraphBlock), at65536);
    for (int32 block : {1 << 24, std::numeric_limits<int32>::max()})
        EXPECT_EQ(activationBytes(block), at65536) << block;
}

// Memory that runs out anywhere in set-up, activation or a state read is answered with
// kOutOfMemory, never thrown through the interface, and leaves the processor as it was: inactive
// after a failed activation, and able to activate and process afterwards.
TEST(Component, RunningOutOfMemoryIsAnswered)
{
    for (int32 sampleSize : {kSample32, kSample64})
    {
        const std::size_t full = activationBytes(512);
        int32 refused = 0;
        for (std::size_t limit = 0; limit <= full; limit += std::max<std::size_t>(1, full / 61))
        {
            SCOPED_TRACE(testing::Message() << "size " << sampleSize << " limit " << limit);
            TestHost host;
            PlugProcessor* p = host.processor;
            ASSERT_NO_FATAL_FAILURE(host.setUp(48000.0, 512, sampleSize));
            const uint32 latency = p->getLatencySamples();
            const uint32 tail = p->getTailSamples();
            tresult result = kResultOk;
            tresult setupResult = kResultOk;
            {
                AllocationBudget budget(limit);
                result = p->setActive(true);
                // Another rate, needing its own measurement, under what the budget has left.
                ProcessSetup s96{kRealtime, sampleSize, 512, 96000.0};
                if (result == kOutOfMemory)
                    setupResult = p->setupProcessing(s96);
            }
            EXPECT_TRUE(setupResult == kResultOk || setupResult == kOutOfMemory);
            if (setupResult == kOutOfMemory)
            {
                EXPECT_EQ(p->sampleRate, 48000.0);
                EXPECT_EQ(p->getLatencySamples(), latency);
                EXPECT_EQ(p->getTailSamples(), tail);
            }
            ProcessSetup s48{kRealtime, sampleSize, 512, 48000.0};
            ASSERT_EQ(p->setupProcessing(s48), kResultOk);
            if (result == kOutOfMemory)
            {
                ++refused;
                EXPECT_EQ(p->topGraph, nullptr);
                EXPECT_EQ(p->inputCopy, nullptr);
                EXPECT_EQ(p->floatInput, nullptr);
                EXPECT_EQ(p->getLatencySamples(), latency);
                ASSERT_EQ(p->setActive(true), kResultOk);
            }
            else
                ASSERT_EQ(result, kResultOk);
            host.active = true;
            auto out = host.render(testSignal(2, 2048, 48000.0), 512);
            for (const auto& channel : out)
                for (double v : channel)
                    ASSERT_TRUE(std::isfinite(v));
        }
        EXPECT_GT(refused, 55);
    }

    // The factory's create function answers null when the constructor runs out of memory.
    std::size_t constructed = 0;
    {
        AllocationBudget budget;
        PlugProcessor::createInstance(nullptr)->release();
        constructed = budget.bytes();
    }
    for (std::size_t limit = 0; limit < constructed;
         limit += std::max<std::size_t>(1, constructed / 16))
    {
        FUnknown* unknown = nullptr;
        {
            AllocationBudget budget(limit);
            unknown = PlugProcessor::createInstance(nullptr);
        }
        EXPECT_EQ(unknown, nullptr) << limit;
        if (unknown)
            unknown->release();
    }

    // A state read without memory for its scratch copy changes nothing.
    for (bool active : {false, true})
    {
        TestHost host;
        if (active)
            host.start(48000.0, 64);
        const auto before = host.getState();
        auto stream = streamOf(stateBytes(1.0, 1.0, 1.0, true));
        tresult result = kResultOk;
        {
            AllocationBudget budget(0);
            result = host.processor->setState(stream);
        }
        EXPECT_EQ(result, kOutOfMemory);
        EXPECT_EQ(host.getState(), before);
    }
}

TEST(Component, IdentityAndFactoryFunction)
{
    FUnknown* unknown = PlugProcessor::createInstance(nullptr);
    ASSERT_NE(unknown, nullptr);
    IAudioProcessor* audio = nullptr;
    ASSERT_EQ(
        unknown->queryInterface(IAudioProcessor::iid.toTUID(), reinterpret_cast<void**>(&audio)),
        kResultOk);
    IComponent* component = nullptr;
    ASSERT_EQ(
        unknown->queryInterface(IComponent::iid.toTUID(), reinterpret_cast<void**>(&component)),
        kResultOk);
    IProcessContextRequirements* requirements = nullptr;
    ASSERT_EQ(unknown->queryInterface(IProcessContextRequirements::iid.toTUID(),
                                      reinterpret_cast<void**>(&requirements)),
              kResultOk);
    EXPECT_EQ(requirements->getProcessContextRequirements(), 0u);
    TUID cid;
    EXPECT_EQ(component->getControllerClassId(cid), kResultOk);
    EXPECT_EQ(FUID::fromTUID(cid), PlugControllerUID);
    requirements->release();
    component->release();
    audio->release();
    auto* processor = static_cast<PlugProcessor*>(static_cast<IAudioProcessor*>(unknown));
    EXPECT_STREQ(processor->isA(), "AudioEffect");
    EXPECT_EQ(unknown->release(), 0u);
}

TEST(Component, ActivationBuildsAndFreesTheGraph)
{
    struct Case
    {
        int32 sampleSize;
        bool mono;
    };
    for (Case c : {Case{kSample64, false}, Case{kSample32, false}, Case{kSample32, true}})
    {
        SCOPED_TRACE(testing::Message() << "size " << c.sampleSize << " mono " << c.mono);
        TestHost host;
        PlugProcessor* p = host.processor;
        host.start(48000.0, 256, c.sampleSize, c.mono);
        EXPECT_EQ(p->numInputChannels, c.mono ? 1 : 2);
        EXPECT_EQ(p->numOutputChannels, 2);
        ASSERT_NE(p->topGraph, nullptr);
        EXPECT_NE(p->processChain, nullptr);
        EXPECT_NE(p->wetPath, nullptr);
        ASSERT_NE(p->inputCopy, nullptr);
        EXPECT_EQ(p->inputCopy->numChannels, p->numInputChannels);
        EXPECT_EQ(p->inputCopy->numSamples, 256);
        EXPECT_EQ(p->floatInput != nullptr, c.sampleSize == kSample32);
        EXPECT_EQ(p->floatOutput != nullptr, c.sampleSize == kSample32);
        EXPECT_EQ(p->fadeState, 1);
        host.stop();
        EXPECT_EQ(p->topGraph, nullptr);
        EXPECT_EQ(p->processChain, nullptr);
        EXPECT_EQ(p->wetPath, nullptr);
        EXPECT_EQ(p->inputCopy, nullptr);
        EXPECT_EQ(p->floatInput, nullptr);
    }
}

TEST(Component, LatencyAndTailWithoutGraph)
{
    // Latency and tail are known from the set-up on, before activation, and are the values the
    // running graph then gives; after deactivation they stay those of the set-up.
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE(rate);
        TestHost host;
        PlugProcessor* p = host.processor;
        EXPECT_EQ(p->getLatencySamples(), 0u); // no buses, no set-up yet
        EXPECT_EQ(p->getTailSamples(), 0u);
        ASSERT_NO_FATAL_FAILURE(host.setUp(rate, 512));
        const uint32 latency = p->getLatencySamples();
        const uint32 tail = p->getTailSamples();
        EXPECT_GT(tail, 0u);
        EXPECT_EQ(p->topGraph, nullptr);
        ASSERT_EQ(p->setActive(true), kResultOk);
        host.active = true;
        EXPECT_EQ(p->getLatencySamples(),
                  static_cast<uint32>(p->topGraph->getLatency() + p->getExtraLatency()));
        EXPECT_EQ(p->getLatencySamples(), latency);
        EXPECT_EQ(p->getTailSamples(), static_cast<uint32>(p->tailSamples));
        EXPECT_EQ(p->getTailSamples(), tail);
        if (rate == 96000.0)
        {
            EXPECT_EQ(latency, 3327u);
        }
        host.stop();
        EXPECT_EQ(p->getLatencySamples(), latency);
        EXPECT_EQ(p->getTailSamples(), tail);
        EXPECT_EQ(p->topGraph, nullptr);
    }
}

TEST(Component, LatencyFollowsTheSetUpActiveOrNot)
{
    TestHost host;
    PlugProcessor* p = host.processor;
    host.start(44100.0, 512);
    EXPECT_EQ(p->getLatencySamples(), 2047u);
    // A set-up while active (against the calling order): the running graph's latency stands
    // until it is rebuilt; without a graph the new set-up's latency is answered.
    ProcessSetup setup{kRealtime, kSample64, 512, 96000.0};
    ASSERT_EQ(p->setupProcessing(setup), kResultOk);
    EXPECT_EQ(p->getLatencySamples(), 2047u);
    host.stop();
    EXPECT_EQ(p->getLatencySamples(), 3327u);
    ASSERT_EQ(p->setActive(true), kResultOk);
    host.active = true;
    EXPECT_EQ(p->getLatencySamples(), 3327u);
    EXPECT_EQ(p->irLength, 2048);
}

TEST(Component, SecondActivationKeepsTheGraph)
{
    TestHost host;
    host.start(48000.0, 128);
    auto* graph = host.processor->topGraph;
    EXPECT_EQ(host.processor->setActive(true), kResultOk);
    EXPECT_EQ(host.processor->topGraph, graph);
    EXPECT_EQ(host.processor->setActive(false), kResultOk);
    EXPECT_EQ(host.processor->setActive(false), kResultOk);
    host.active = false;
}

TEST(Component, DefaultStateIsSeventySixBytes)
{
    TestHost host;
    std::vector<unsigned char> expected(76, 0);
    expected[14] = 0xE0; // 0.5, Mix
    expected[15] = 0x3F;
    expected[30] = 0xE0; // 0.5, Delay
    expected[31] = 0x3F;
    EXPECT_EQ(host.getState(), expected);
    host.start(48000.0, 128);
    EXPECT_EQ(host.getState(), expected);

    // "Bypass" on through the host's parameter.
    TestParamChanges changes;
    changes.add(kBypassId, {1.0});
    host.flush(&changes);
    expected[72] = 1;
    EXPECT_EQ(host.getState(), expected);
}

TEST(Component, StateRoundTripInactiveAndActive)
{
    const double extra[5] = {0.125, -3.0, 1.7, 0.0, 42.0}; // ids 3..7 are kept as they are
    const auto bytes = stateBytes(0.25, 1.0, 0.75, true, extra);
    for (bool active : {false, true})
    {
        SCOPED_TRACE(active ? "active" : "inactive");
        TestHost host;
        if (active)
            host.start(44100.0, 64);
        EXPECT_EQ(host.setState(bytes), kResultOk);
        EXPECT_EQ(host.getState(), bytes); // before any process call
        if (active)
        {
            TestParamChanges none;
            host.flush(&none);
            EXPECT_EQ(host.getState(), bytes);
        }
        EXPECT_EQ(host.processor->paramStore->values[kMixId], 0.25);
        EXPECT_TRUE(host.processor->paramStore->bypass);
        EXPECT_EQ(host.processor->paramStore->values[4], -3.0);
    }
}

namespace {

// A left-only sine through a host started at 48 kHz (stereo, blocks of 480), 0.5 s.
std::vector<std::vector<double>> renderLeftOnly(TestHost& host)
{
    auto input = testSignal(2, 24000, 48000.0, 0.5);
    std::fill(input[1].begin(), input[1].end(), 0.0);
    return host.render(input, 480);
}

// What a host hands over, in either order of activation calls, is what plays and what is saved.
struct HandedOver
{
    std::vector<unsigned char> state;
    std::vector<std::vector<double>> output;
};

} // namespace

TEST(Component, FlushWhileInactiveIsKept)
{
    // A flush is how a host hands over parameter changes while the processor is not processed
    // (before activation, after deactivation, between two activations). Its changes are taken
    // as a restored state with the same values would be: in the state at once, and in the next
    // activation. The last of several flushes and a state restored after them win.
    const auto handed = stateBytes(0.0, 1.0, 0.75, true);
    auto reference = [&] {
        TestHost host;
        EXPECT_EQ(host.setState(handed), kResultOk);
        host.start(48000.0, 480);
        return HandedOver{host.getState(), renderLeftOnly(host)};
    }();
    for (const double right : reference.output[1]) // bypassed at once
        ASSERT_LT(std::fabs(right), 1e-12);

    TestParamChanges changes;
    changes.add(kMixId, {0.3, 0.0})
        .add(kShiftBypassId, {1.0})
        .add(kDelayId, {std::nan(""), 0.75}) // the last point counts, even after a NaN
        .add(kBypassId, {0.0, 1.0})
        .add(77, {0.5}); // no parameter: nothing held
    TestParamChanges earlier;
    earlier.add(kMixId, {0.9}).add(kBypassId, {0.0});
    enum class When
    {
        kBeforeActivation,
        kAfterDeactivation,
        kAfterAnEarlierFlush,
        kWithAnotherSampleSize, // the flush carries no buffers: its sample size does not matter
        kThenAState,            // a state restored after the flush overrides it
    };
    const When cases[] = {When::kBeforeActivation, When::kAfterDeactivation,
                          When::kAfterAnEarlierFlush, When::kWithAnotherSampleSize,
                          When::kThenAState};
    for (const When when : cases)
    {
        SCOPED_TRACE(static_cast<int>(when));
        TestHost host;
        if (when == When::kBeforeActivation)
        {
            ASSERT_NO_FATAL_FAILURE(host.setUp(48000.0, 480));
        }
        else
        {
            ASSERT_NO_FATAL_FAILURE(host.start(48000.0, 480));
            host.stop();
        }
        if (when == When::kAfterAnEarlierFlush)
            host.flush(&earlier);
        if (when == When::kWithAnotherSampleSize)
            host.sampleSize = kSample32;
        if (when == When::kThenAState)
        {
            host.flush(&earlier);
            EXPECT_EQ(host.setState(handed), kResultOk);
        }
        else
        {
            host.flush(&changes);
        }
        EXPECT_EQ(host.getState(), handed);
        host.sampleSize = kSample64;
        ASSERT_EQ(host.processor->setActive(true), kResultOk);
        host.active = true;
        EXPECT_EQ(renderLeftOnly(host), reference.output);
        EXPECT_EQ(host.getState(), reference.state);
    }
}

TEST(Component, StateRestoredWhileActiveOutlastsActivationCalls)
{
    // A state restored while active is applied at the next process call, whatever activation
    // calls a host makes before it: the output and the state are those of the same run without
    // them.
    const auto restored = stateBytes(0.0, 0.0, 0.25, true);
    using Calls = std::vector<std::function<void(PlugProcessor*)>>;
    auto activate = [](PlugProcessor* p) { EXPECT_EQ(p->setActive(true), kResultOk); };
    auto stop = [](PlugProcessor* p) { EXPECT_EQ(p->setProcessing(false), kResultOk); };
    auto start = [](PlugProcessor* p) { EXPECT_EQ(p->setProcessing(true), kResultOk); };
    struct Case
    {
        const char* name;
        Calls calls, without; // between setState and the next process call; the same without
                              // the activations
    };
    const Case cases[] = {
        {"activate again", {activate}, {}},
        {"activate again twice", {activate, activate}, {}},
        {"stop, activate again, start", {stop, activate, start}, {stop, start}},
        {"stop, activate again", {stop, activate}, {stop}},
    };
    auto run = [&](const Calls& calls) {
        TestHost host;
        host.start(48000.0, 480);
        EXPECT_EQ(host.processor->setProcessing(true), kResultOk);
        renderLeftOnly(host); // audio has passed with the defaults
        EXPECT_EQ(host.setState(restored), kResultOk);
        for (const auto& call : calls)
            call(host.processor);
        HandedOver after{host.getState(), {}};
        after.output = renderLeftOnly(host);
        EXPECT_EQ(host.getState(), restored);
        return after;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HandedOver with = run(c.calls);
        const HandedOver without = run(c.without);
        EXPECT_EQ(with.state, restored);
        EXPECT_TRUE(with.output == without.output);
    }
}

TEST(Component, ShortAndLongStreams)
{
    // A state is taken whole or not at all. The processor holds Mix 0.25, Delay 0.75 and bypass
    // on; the stream carries 1.0 for every value and bypass on. A stream that ends before the
    // bypass word (a damaged project file) is refused and changes nothing: getState answers the
    // same bytes, before and after the audio thread ran, and the graph runs the old values.
    const double ones[5] = {1.0, 1.0, 1.0, 1.0, 1.0};
    const auto before = stateBytes(0.25, 0.0, 0.75, true);
    const auto incoming = stateBytes(1.0, 1.0, 1.0, true, ones);
    struct Case
    {
        size_t size;
        tresult result;
    };
    const Case cases[] = {{0, kResultFalse},  {7, kResultFalse},  {20, kResultFalse},
                          {44, kResultFalse}, {72, kResultFalse}, {75, kResultFalse},
                          {76, kResultOk},    {100, kResultOk}};
    for (bool active : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << (active ? "active " : "inactive ") << c.size << " bytes");
            TestHost host;
            if (active)
                host.start(48000.0, 64);
            ASSERT_EQ(host.setState(before), kResultOk);
            auto bytes = incoming;
            bytes.resize(c.size, 0x11);
            EXPECT_EQ(host.setState(bytes), c.result);
            const auto expected = c.result == kResultOk ? incoming : before;
            EXPECT_EQ(host.getState(), expected);
            if (active)
            {
                TestParamChanges none;
                host.flush(&none);
                EXPECT_EQ(host.getState(), expected);
            }
            PlugProcessor* p = host.processor;
            EXPECT_EQ(p->paramStore->values[kMixId], c.result == kResultOk ? 1.0 : 0.25);
            EXPECT_EQ(p->paramStore->values[kShiftBypassId], c.result == kResultOk ? 1.0 : 0.0);
            if (active)
            {
                EXPECT_EQ(p->preDelay->findParameter(0, 0)->value,
                          PlugProcessor::preDelayMs(c.result == kResultOk ? 1.0 : 0.75));
            }
        }
    TestHost host;
    EXPECT_EQ(host.processor->setState(nullptr), kResultFalse);
    EXPECT_EQ(host.processor->getState(nullptr), kResultFalse);
}

TEST(Component, ActivatingDuringTheFadeStartsItFromSilence)
{
    // Deactivated part-way up the fade-in (as hosts do on a device change), the next activation
    // fades in from silence again rather than from the gain reached.
    TestHost host;
    host.start(44100.0, 1000);
    Buffers<double> in(2, 1000), out(2, 1000);
    host.run64(in.get(), 2, out.get(), 1000);
    EXPECT_NEAR(host.processor->fadeGain, 1000.0 / 13230.0, 1e-12);
    host.stop();
    host.processor->setActive(true);
    host.active = true;
    EXPECT_EQ(host.processor->fadeState, 1);
    EXPECT_EQ(host.processor->fadeGain, 0.0);
    for (auto& ch : in.data)
        std::fill(ch.begin(), ch.end(), 1.0);
    host.run64(in.get(), 2, out.get(), 2);
    EXPECT_NEAR(host.graphInput(0)[0], 0.0, 1e-12); // the first frame is silent
    EXPECT_NEAR(host.graphInput(0)[1], 1.0 / 13230.0, 1e-12);
}
