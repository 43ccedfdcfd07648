// The processing component as a host sees it: buses, arrangements, sample sizes, set-up,
// activation, latency and tail reports, and the state stream.

#include "tests/processor/ProcessorTestSupport.h"

#include "pluginterfaces/base/ustring.h"
#include "tests/support/text16.h"

#include <cstdint>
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
    ASSERT_EQ(p->initialize(nullptr), kResultOk);
    host.initialized = true;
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
        {"mono/mono", kStereo, {kMono}, {kMono}, kResultOk, kMono, kStereo, STR16("Mono In")},
        {"mono/stereo", kStereo, {kMono}, {kStereo}, kResultOk, kMono, kStereo, STR16("Mono In")},
        {"mono/5.1", kStereo, {kMono}, {k51}, kResultOk, kMono, kStereo, STR16("Mono In")},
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
        ASSERT_EQ(p->initialize(nullptr), kResultOk);
        host.initialized = true;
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

    // An unsupported sample size is refused by the SDK part, the rate is taken all the same.
    ProcessSetup s96{kRealtime, 2, 512, 96000.0};
    EXPECT_EQ(p->setupProcessing(s96), kResultFalse);
    EXPECT_EQ(p->sampleRate, 96000.0);

    // Rates that are not positive numbers and empty blocks are refused outright.
    for (double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()})
    {
        ProcessSetup bad{kRealtime, kSample64, 512, rate};
        EXPECT_EQ(p->setupProcessing(bad), kResultFalse);
        EXPECT_EQ(p->sampleRate, 96000.0);
    }
    ProcessSetup empty{kRealtime, kSample64, 0, 48000.0};
    EXPECT_EQ(p->setupProcessing(empty), kResultFalse);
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
    TestHost host;
    PlugProcessor* p = host.processor;
    EXPECT_EQ(p->getLatencySamples(), 0u); // no buses, no set-up yet
    EXPECT_EQ(p->getTailSamples(), 0u);
    host.start(96000.0, 512);
    EXPECT_EQ(p->getLatencySamples(), 3327u);
    EXPECT_GT(p->getTailSamples(), 0u);
    host.stop();
    EXPECT_EQ(p->getLatencySamples(), 3327u); // the set-up's latency, graph or not
    EXPECT_EQ(p->getTailSamples(), 0u);
    EXPECT_EQ(p->topGraph, nullptr);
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

TEST(Component, ShortAndLongStreams)
{
    struct Case
    {
        size_t size;
        tresult result;
        double mix;
        double delay;
        bool bypass;
    };
    // The stream carries Mix 0.25, Delay 0.75 and bypass on; the processor starts at its
    // defaults (0.5, 0.5, off).
    const Case cases[] = {
        {0, kResultFalse, 0.5, 0.5, false},   {7, kResultFalse, 0.5, 0.5, false},
        {20, kResultFalse, 0.25, 0.5, false}, {72, kResultFalse, 0.25, 0.75, false},
        {76, kResultOk, 0.25, 0.75, true},    {100, kResultOk, 0.25, 0.75, true},
    };
    for (bool active : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                         << (active ? "active " : "inactive ") << c.size << " bytes");
            TestHost host;
            if (active)
                host.start(48000.0, 64);
            auto bytes = stateBytes(0.25, 0.0, 0.75, true);
            bytes.resize(c.size, 0x11);
            EXPECT_EQ(host.setState(bytes), c.result);
            const auto now = host.getState();
            double mix = 0, delay = 0;
            std::memcpy(&mix, now.data() + 8, 8);
            std::memcpy(&delay, now.data() + 24, 8);
            EXPECT_EQ(mix, c.mix);
            EXPECT_EQ(delay, c.delay);
            EXPECT_EQ(now[72], c.bypass ? 1 : 0);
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
