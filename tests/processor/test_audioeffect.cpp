// The AudioEffect stand-in: the SDK defaults a processor inherits.

#include "public.sdk/source/vst/vstaudioeffect.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Derives from AudioEffect only to make processSetup public, so the tests can read the set-up the
// base class stores.
struct Effect : AudioEffect
{
    using AudioEffect::processSetup;
};

} // namespace

TEST(AudioEffect, AnswersItsInterfacesAndClass)
{
    // owned takes over the reference from new, so the object is released when effect leaves scope.
    auto effect = owned(new Effect);
    for (const TUID* iid :
         {&IAudioProcessor::iid.toTUID(), &IProcessContextRequirements::iid.toTUID(),
          &IComponent::iid.toTUID(), &IPluginBase::iid.toTUID(), &FUnknown::iid.toTUID()})
    {
        void* obj = nullptr;
        ASSERT_EQ(effect->queryInterface(*iid, &obj), kResultOk);
        ASSERT_NE(obj, nullptr);
        // A successful queryInterface adds a reference, and releasing it here keeps the count
        // balanced so the owned pointer can free the object.
        static_cast<FUnknown*>(obj)->release();
    }
    void* obj = nullptr;
    // IParameterChanges is not among the interfaces the base answers, so the query gives
    // kNoInterface rather than an error.
    EXPECT_EQ(effect->queryInterface(IParameterChanges::iid.toTUID(), &obj), kNoInterface);
    EXPECT_STREQ(effect->isA(), "AudioEffect");
    EXPECT_TRUE(effect->isTypeOf("Component", true));
    // 0u means the effect asks the host for no process context fields.
    EXPECT_EQ(effect->getProcessContextRequirements(), 0u);
}

TEST(AudioEffect, Defaults)
{
    auto effect = owned(new Effect);
    // These are the base's set-up values before any setupProcessing call: 1024 samples, 32-bit and
    // 44100 Hz.
    EXPECT_EQ(effect->processSetup.maxSamplesPerBlock, 1024);
    EXPECT_EQ(effect->processSetup.symbolicSampleSize, kSample32);
    EXPECT_EQ(effect->processSetup.sampleRate, 44100.0);
    EXPECT_EQ(effect->getLatencySamples(), 0u);
    EXPECT_EQ(effect->getTailSamples(), kNoTail);
    EXPECT_EQ(effect->setProcessing(true), kNotImplemented);
    EXPECT_EQ(effect->canProcessSampleSize(kSample32), kResultTrue);
    // By default only 32-bit samples are accepted, which is why the 64-bit set-up in the next test
    // is refused.
    EXPECT_EQ(effect->canProcessSampleSize(kSample64), kResultFalse);
}

TEST(AudioEffect, SetupKeepsOnlySupportedSampleSizes)
{
    auto effect = owned(new Effect);
    ProcessSetup good{kOffline, kSample32, 256, 96000.0};
    EXPECT_EQ(effect->setupProcessing(good), kResultOk);
    EXPECT_EQ(effect->processSetup.sampleRate, 96000.0);
    EXPECT_EQ(effect->processSetup.maxSamplesPerBlock, 256);
    ProcessSetup bad{kRealtime, kSample64, 512, 48000.0};
    // The refused set-up changes nothing, so the rate stays 96000 from the accepted one and the
    // sample size stays 32-bit.
    EXPECT_EQ(effect->setupProcessing(bad), kResultFalse);
    EXPECT_EQ(effect->processSetup.sampleRate, 96000.0);
    EXPECT_EQ(effect->processSetup.symbolicSampleSize, kSample32);
}

TEST(AudioEffect, BusesAndArrangements)
{
    auto effect = owned(new Effect);
    AudioBus* in = effect->addAudioInput(STR16("In"), SpeakerArr::kStereo);
    // The kAux type and the 0 flags given here are what getBusInfo reports below.
    AudioBus* out = effect->addAudioOutput(STR16("Out"), SpeakerArr::kMono, kAux, 0);
    EventBus* events = effect->addEventInput(STR16("Events"));
    EXPECT_EQ(effect->getAudioInput(0), in);
    EXPECT_EQ(effect->getAudioOutput(0), out);
    EXPECT_EQ(effect->getEventInput(0), events);
    EXPECT_EQ(effect->getAudioInput(1), nullptr);
    EXPECT_EQ(effect->getEventOutput(0), nullptr);
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(effect->getBusCount(kEvent, kInput), 1);

    BusInfo info{};
    ASSERT_EQ(effect->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(info.busType, kAux);
    EXPECT_EQ(info.flags, 0u);
    ASSERT_EQ(effect->getBusInfo(kEvent, kInput, 0, info), kResultOk);
    // Added without a channel count, the event input reports 16 channels.
    EXPECT_EQ(info.channelCount, 16);

    SpeakerArrangement arr = 0;
    EXPECT_EQ(effect->getBusArrangement(kInput, 0, arr), kResultTrue);
    EXPECT_EQ(arr, SpeakerArr::kStereo);
    // An index past the single input bus, or a negative one, gives kInvalidArgument rather than
    // kResultFalse.
    EXPECT_EQ(effect->getBusArrangement(kInput, 1, arr), kInvalidArgument);
    EXPECT_EQ(effect->getBusArrangement(kOutput, -1, arr), kInvalidArgument);

    SpeakerArrangement ins[1] = {SpeakerArr::k51};
    SpeakerArrangement outs[1] = {SpeakerArr::kStereo};
    // Arrangements go one per bus, in bus order, and the counts match the one input and one output
    // bus.
    EXPECT_EQ(effect->setBusArrangements(ins, 1, outs, 1), kResultTrue);
    EXPECT_EQ(in->getArrangement(), SpeakerArr::k51);
    EXPECT_EQ(out->getArrangement(), SpeakerArr::kStereo);
    SpeakerArrangement two[2] = {SpeakerArr::kMono, SpeakerArr::kMono};
    // Two input arrangements against one input bus are refused, and the input keeps 5.1.
    EXPECT_EQ(effect->setBusArrangements(two, 2, outs, 1), kResultFalse);
    EXPECT_EQ(in->getArrangement(), SpeakerArr::k51);
    EXPECT_EQ(effect->setBusArrangements(ins, -1, outs, 1), kInvalidArgument);
}
