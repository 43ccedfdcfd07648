// What the conformance suites of real hosts ask of a plug-in, through the loaded module:
// parameter flushes without audio, bus queries and arrangements, setProcessing, many activation
// cycles at changing rates and block sizes, a latency that matches the signal, state round
// trips through the controller, text messages, and calls against the set-up or out of order.

#include "tests/module/module_host.h"
#include "tests/support/host_message.h"
#include "tests/support/text16.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace orbisan::host;

namespace {

class Conformance : public PluginTest
{
protected:
    // Processes numSamples of a low-level noise (or the given input values) in one call.
    tresult processBlock(AudioBuffers& buffers, int32 numSamples,
                         ParameterChanges* changes = nullptr)
    {
        for (int32 c = 0; c < buffers.inputChannels(); ++c)
            for (int32 i = 0; i < numSamples; ++i)
                buffers.setInput(c, i, 0.1 * (std::rand() / double(RAND_MAX) - 0.5));
        ProcessData data;
        data.processMode = kRealtime;
        buffers.attach(data, numSamples);
        data.inputParameterChanges = changes;
        return plugin.processor->process(data);
    }
};

TEST_F(Conformance, ParameterFlushWithoutAudio)
{
    ASSERT_EQ(startProcessing(plugin, 44100., 256, kSample32), "");
    ParameterChanges changes;

    // No buses at all, as hosts flush parameters while the transport stands.
    changes.add(kMixId, 0, 0.8);
    ProcessData data;
    data.inputParameterChanges = &changes;
    EXPECT_EQ(plugin.processor->process(data), kResultOk);

    // Buffers but no samples: the buffers stay untouched.
    AudioBuffers buffers(2, 2, 256, false);
    buffers.fillOutputs(7.);
    changes.clear();
    changes.add(kBypassId, 0, 1.0);
    changes.add(kDelayId, 0, 0.25);
    ProcessData empty;
    buffers.attach(empty, 0);
    empty.inputParameterChanges = &changes;
    EXPECT_EQ(plugin.processor->process(empty), kResultOk);
    EXPECT_EQ(buffers.output(0, 0), 7.);
    EXPECT_EQ(buffers.output(1, 255), 7.);

    // Samples but no bus buffers.
    changes.clear();
    changes.add(kShiftBypassId, 0, 1.0);
    ProcessData noBuses;
    noBuses.numSamples = 64;
    noBuses.inputParameterChanges = &changes;
    EXPECT_EQ(plugin.processor->process(noBuses), kResultOk);

    // The flushed values have arrived.
    ASSERT_EQ(plugin.syncControllerFromProcessor(), kResultOk);
    EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(kMixId), 0.8);
    EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(kDelayId), 0.25);
    EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(kShiftBypassId), 1.0);
    EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(kBypassId), 1.0);

    // Audio still runs afterwards.
    EXPECT_EQ(processBlock(buffers, 256), kResultOk);
    EXPECT_TRUE(outputsFinite(buffers, 256));
    EXPECT_EQ(stopProcessing(plugin), "");
}

TEST_F(Conformance, BusQueries)
{
    IComponent* c = plugin.component;
    EXPECT_EQ(c->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(c->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(c->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(c->getBusCount(kEvent, kOutput), 0);

    BusInfo info{};
    ASSERT_EQ(c->getBusInfo(kAudio, kInput, 0, info), kResultOk);
    EXPECT_EQ(narrow(info.name), "Stereo In");
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, kMain);
    EXPECT_TRUE(info.flags & BusInfo::kDefaultActive);
    ASSERT_EQ(c->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
    EXPECT_EQ(narrow(info.name), "Stereo Out");
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_NE(c->getBusInfo(kAudio, kInput, 1, info), kResultOk);
    EXPECT_NE(c->getBusInfo(kAudio, kOutput, -1, info), kResultOk);
    EXPECT_NE(c->getBusInfo(kEvent, kInput, 0, info), kResultOk);

    SpeakerArrangement arr = 0;
    EXPECT_EQ(plugin.processor->getBusArrangement(kInput, 0, arr), kResultOk);
    EXPECT_EQ(arr, SpeakerArr::kStereo);
    EXPECT_EQ(plugin.processor->getBusArrangement(kOutput, 0, arr), kResultOk);
    EXPECT_EQ(arr, SpeakerArr::kStereo);
    EXPECT_NE(plugin.processor->getBusArrangement(kInput, 1, arr), kResultOk);
    EXPECT_NE(plugin.processor->getBusArrangement(kOutput, -1, arr), kResultOk);

    EXPECT_EQ(c->activateBus(kAudio, kInput, 0, true), kResultOk);
    EXPECT_EQ(c->activateBus(kAudio, kOutput, 0, true), kResultOk);
    EXPECT_NE(c->activateBus(kAudio, kInput, 3, true), kResultOk);
    EXPECT_NE(c->activateBus(kEvent, kInput, 0, true), kResultOk);

    RoutingInfo in{kAudio, 0, 0};
    RoutingInfo out{};
    c->getRoutingInfo(in, out); // any answer will do, as long as it is given safely

    EXPECT_EQ(plugin.processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(plugin.processor->canProcessSampleSize(kSample64), kResultTrue);
    EXPECT_EQ(plugin.processor->canProcessSampleSize(2), kResultFalse);
}

TEST_F(Conformance, BusArrangements)
{
    using namespace SpeakerArr;
    struct Step
    {
        const char* what;
        int32 numIns, numOuts;
        SpeakerArrangement in, out;
        tresult result;
        SpeakerArrangement inAfter, outAfter;
        const char* inName;
    } steps[] = {
        {"stereo to stereo", 1, 1, kStereo, kStereo, kResultOk, kStereo, kStereo, "Stereo In"},
        {"stereo to mono, refused", 1, 1, kStereo, kMono, kResultFalse, kStereo, kStereo,
         "Stereo In"},
        {"mono to stereo", 1, 1, kMono, kStereo, kResultOk, kMono, kStereo, "Mono In"},
        {"mono to mono: mono in, stereo out, refused", 1, 1, kMono, kMono, kResultFalse, kMono,
         kStereo, "Mono In"},
        {"5.1 in, refused, back to stereo", 1, 1, k51, kStereo, kResultFalse, kStereo, kStereo,
         "Stereo In"},
        {"no buses", 0, 0, kStereo, kStereo, kResultFalse, kStereo, kStereo, "Stereo In"},
        {"two inputs", 2, 1, kStereo, kStereo, kResultFalse, kStereo, kStereo, "Stereo In"},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.what);
        SpeakerArrangement ins[2] = {s.in, s.in};
        SpeakerArrangement outs[1] = {s.out};
        EXPECT_EQ(plugin.processor->setBusArrangements(ins, s.numIns, outs, s.numOuts), s.result);
        SpeakerArrangement arr = 0;
        plugin.processor->getBusArrangement(kInput, 0, arr);
        EXPECT_EQ(arr, s.inAfter);
        plugin.processor->getBusArrangement(kOutput, 0, arr);
        EXPECT_EQ(arr, s.outAfter);
        BusInfo info{};
        plugin.component->getBusInfo(kAudio, kInput, 0, info);
        EXPECT_EQ(narrow(info.name), s.inName);
    }

    // Both accepted layouts process audio.
    for (SpeakerArrangement input : {kMono, kStereo})
    {
        SCOPED_TRACE(input == kMono ? "mono in" : "stereo in");
        ASSERT_EQ(startProcessing(plugin, 48000., 128, kSample32, input), "");
        AudioBuffers buffers(input == kMono ? 1 : 2, 2, 128, false);
        for (int b = 0; b < 4; ++b)
            ASSERT_EQ(processBlock(buffers, 128), kResultOk);
        EXPECT_TRUE(outputsFinite(buffers, 128));
        EXPECT_EQ(stopProcessing(plugin), "");
    }
}

TEST_F(Conformance, SetProcessingToggles)
{
    ASSERT_EQ(startProcessing(plugin, 44100., 64, kSample32), "");
    AudioBuffers buffers(2, 2, 64, false);
    for (int round = 0; round < 20; ++round)
    {
        const tresult off = plugin.processor->setProcessing(false);
        EXPECT_TRUE(off == kResultOk || off == kNotImplemented);
        const tresult on = plugin.processor->setProcessing(true);
        EXPECT_TRUE(on == kResultOk || on == kNotImplemented);
        ASSERT_EQ(processBlock(buffers, 64), kResultOk);
    }
    EXPECT_TRUE(outputsFinite(buffers, 64));
    EXPECT_EQ(stopProcessing(plugin), "");
}

TEST_F(Conformance, ActivationCyclesAtChangingRatesAndBlockSizes)
{
    const double rates[] = {22050., 44100., 48000., 88200., 96000., 176400., 192000., 384000.};
    const int32 maxBlocks[] = {1, 61, 512, 4096};
    for (int32 sampleSize : {kSample32, kSample64})
    {
        for (double rate : rates)
        {
            for (int32 maxBlock : maxBlocks)
            {
                SCOPED_TRACE(::testing::Message() << rate << " Hz, " << maxBlock
                                                  << " samples, sample size " << sampleSize);
                ASSERT_EQ(startProcessing(plugin, rate, maxBlock, sampleSize), "");
                EXPECT_GT(plugin.processor->getLatencySamples(), 0u);
                AudioBuffers buffers(2, 2, maxBlock, sampleSize == kSample64);
                // Full, single-sample and odd blocks, as hosts send them around loop points.
                for (int32 n : {maxBlock, 1, (maxBlock + 1) / 2, maxBlock})
                {
                    ASSERT_EQ(processBlock(buffers, n), kResultOk);
                    ASSERT_TRUE(outputsFinite(buffers, n));
                }
                ASSERT_EQ(stopProcessing(plugin), "");
            }
        }
    }
}

TEST_F(Conformance, LatencyMatchesTheSignal)
{
    for (double rate : {44100., 96000., 192000.})
    {
        SCOPED_TRACE(rate);
        ASSERT_EQ(startProcessing(plugin, rate, 512, kSample64), "");
        const int64 latency = plugin.processor->getLatencySamples();
        const ImpulseResponse response = measureImpulse(plugin, rate, 512, true);
        EXPECT_NEAR(response.peak, 1.0, 0.05);
        EXPECT_EQ(response.delay, latency);
        ASSERT_EQ(stopProcessing(plugin), "");
    }
}

TEST_F(Conformance, StateRoundTripsThroughTheController)
{
    ASSERT_EQ(startProcessing(plugin, 48000., 256, kSample32), "");
    AudioBuffers buffers(2, 2, 256, false);
    ParameterChanges changes;
    changes.add(kMixId, 0, 0.3);
    changes.add(kDelayId, 10, 0.8);
    changes.add(kShiftBypassId, 0, 1.0);
    changes.add(kBypassId, 0, 1.0);
    ASSERT_EQ(processBlock(buffers, 256, &changes), kResultOk);
    ASSERT_EQ(stopProcessing(plugin), "");

    const std::vector<char> saved = plugin.processorState();
    ASSERT_EQ(saved.size(), 76u);
    ASSERT_EQ(plugin.syncControllerFromProcessor(), kResultOk);
    EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(kMixId), 0.3);
    EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(kDelayId), 0.8);
    EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(kShiftBypassId), 1.0);
    EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(kBypassId), 1.0);
    String128 text{};
    plugin.controller->getParamStringByValue(kMixId, 0.3, text);
    EXPECT_EQ(narrow(text), "30");

    // A project reopened: a second instance takes the saved state and reports it unchanged,
    // and its controller follows.
    PluginInstance reopened;
    ASSERT_EQ(reopened.create(factory, host), "");
    auto stream = owned(new MemoryStream());
    int32 written = 0;
    stream->write(const_cast<char*>(saved.data()), static_cast<int32>(saved.size()), &written);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(reopened.component->setState(stream), kResultOk);
    EXPECT_EQ(reopened.processorState(), saved);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(reopened.controller->setComponentState(stream), kResultOk);
    for (ParamID id : {kMixId, kDelayId, kShiftBypassId, kBypassId})
        EXPECT_DOUBLE_EQ(reopened.controller->getParamNormalized(id),
                         plugin.controller->getParamNormalized(id))
            << id;

    // The restored state holds across activation and processing.
    ASSERT_EQ(startProcessing(reopened, 44100., 128, kSample64), "");
    AudioBuffers buffers64(2, 2, 128, true);
    for (int b = 0; b < 10; ++b)
    {
        ProcessData data;
        buffers64.attach(data, 128);
        ASSERT_EQ(reopened.processor->process(data), kResultOk);
    }
    EXPECT_TRUE(outputsFinite(buffers64, 128));
    ASSERT_EQ(stopProcessing(reopened), "");
    EXPECT_EQ(reopened.processorState(), saved);

    // The controller keeps no state of its own: hosts get an honest "not implemented".
    auto controllerState = owned(new MemoryStream());
    EXPECT_EQ(plugin.controller->getState(controllerState), kNotImplemented);
}

// A damaged project file: the host hands a truncated state to the processor and then to the
// controller. Both refuse it whole, active or not, so the controls the host shows, the sound and
// the next save all keep the values from before.
TEST_F(Conformance, TruncatedStateChangesNeitherSide)
{
    std::vector<char> ones(76, 0);
    const double one = 1.0;
    for (int i = 0; i < 8; ++i)
        std::memcpy(ones.data() + 8 + 8 * i, &one, 8);
    ones[72] = 1;
    for (bool active : {false, true})
        for (size_t size : {20u, 44u, 75u})
        {
            SCOPED_TRACE(testing::Message() << (active ? "active, " : "inactive, ") << size);
            PluginInstance instance;
            ASSERT_EQ(instance.create(factory, host), "");
            if (active)
            {
                ASSERT_EQ(startProcessing(instance, 48000., 256, kSample32), "");
            }
            const std::vector<char> before = instance.processorState();
            ASSERT_EQ(instance.syncControllerFromProcessor(), kResultOk);
            auto stream = owned(new MemoryStream());
            int32 written = 0;
            stream->write(ones.data(), static_cast<int32>(size), &written);
            stream->seek(0, IBStream::kIBSeekSet, nullptr);
            EXPECT_EQ(instance.component->setState(stream), kResultFalse);
            stream->seek(0, IBStream::kIBSeekSet, nullptr);
            EXPECT_EQ(instance.controller->setComponentState(stream), kResultFalse);
            if (active)
            {
                AudioBuffers buffers(2, 2, 256, false);
                ProcessData data;
                buffers.attach(data, 256);
                ASSERT_EQ(instance.processor->process(data), kResultOk);
            }
            EXPECT_EQ(instance.processorState(), before);
            for (ParamID id : {kMixId, kDelayId, kShiftBypassId, kBypassId})
            {
                double saved = 0.0;
                if (id == kBypassId)
                    saved = before[72] ? 1.0 : 0.0;
                else
                    std::memcpy(&saved, before.data() + 8 + 8 * id, 8);
                EXPECT_EQ(instance.controller->getParamNormalized(id), saved) << id;
            }
            if (active)
            {
                ASSERT_EQ(stopProcessing(instance), "");
            }
        }
}

// A text message as a host's own classes make it (the SDK's host message and attribute list,
// which cut a long text without terminating it), and one without attributes, sent to both
// sides: a long text is taken, cut; a message without attributes is refused.
TEST_F(Conformance, TextMessagesToBothSides)
{
    FUnknownPtr<IHostApplication> application(host.get());
    ASSERT_TRUE(application);
    for (size_t length : {11u, 255u, 256u, 300u, 2000u})
    {
        SCOPED_TRACE(length);
        IMessage* raw = nullptr;
        TUID iid;
        IMessage::iid.toTUID(iid);
        ASSERT_EQ(application->createInstance(iid, iid, reinterpret_cast<void**>(&raw)), kResultOk);
        auto message = owned(raw);
        message->setMessageID("TextMessage");
        const std::string text = orbisan::test::letters(length);
        const orbisan::test::String16 text16(text.begin(), text.end());
        ASSERT_EQ(message->getAttributes()->setString("Text", text16.c_str()), kResultOk);
        EXPECT_EQ(plugin.componentConnection->notify(message), kResultOk);
        EXPECT_EQ(plugin.controllerConnection->notify(message), kResultOk);
    }
    orbisan::test::TestMessage bare("TextMessage", false, "Text", u"no list");
    EXPECT_EQ(plugin.componentConnection->notify(&bare), kResultFalse);
    EXPECT_EQ(plugin.controllerConnection->notify(&bare), kResultFalse);
}

// Calls against the set-up or out of order, as a host makes them: a process call whose sample
// size is neither 32 nor 64 bits (after a 32-bit set-up, with 32-bit buffers) is neither read
// nor written; one while inactive is refused with zeroed outputs; after terminate, a second
// initialize without a context is refused on both sides and declares nothing twice, and an
// activation without initialize is refused.
TEST_F(Conformance, CallsAgainstTheSetUpOrTheOrder)
{
    ASSERT_EQ(startProcessing(plugin, 44100., 256, kSample32), "");
    AudioBuffers buffers(2, 2, 256, false);
    for (int32 size : {2, -1})
    {
        SCOPED_TRACE(size);
        buffers.fillOutputs(7.);
        ProcessData data;
        buffers.attach(data, 256);
        data.symbolicSampleSize = size;
        EXPECT_EQ(plugin.processor->process(data), kResultOk);
        EXPECT_EQ(buffers.output(0, 0), 7.);
        EXPECT_EQ(buffers.output(1, 255), 7.);
    }
    EXPECT_EQ(processBlock(buffers, 256), kResultOk);
    EXPECT_TRUE(outputsFinite(buffers, 256));
    ASSERT_EQ(stopProcessing(plugin), "");

    buffers.fillOutputs(7.);
    ProcessData data;
    buffers.attach(data, 256);
    EXPECT_EQ(plugin.processor->process(data), kResultFalse);
    EXPECT_EQ(buffers.output(0, 0), 0.);
    EXPECT_EQ(buffers.output(1, 255), 0.);
    EXPECT_EQ(buffers.outputBus.silenceFlags, 3u);

    EXPECT_EQ(plugin.component->terminate(), kResultOk);
    EXPECT_EQ(plugin.controller->terminate(), kResultOk);
    EXPECT_EQ(plugin.component->setActive(true), kNotInitialized);
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(plugin.component->initialize(nullptr), round == 0 ? kResultOk : kResultFalse);
        EXPECT_EQ(plugin.controller->initialize(nullptr), round == 0 ? kResultOk : kResultFalse);
    }
    EXPECT_EQ(plugin.component->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(plugin.component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(plugin.controller->getParameterCount(), 4);
}

} // namespace
