#pragma once
// Basic VST 3 audio effect: a Component that also is an IAudioProcessor.
// Stand-in for the SDK helper of the same name and path, which the packaged SDK does not ship.

#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vstcomponent.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace Steinberg {
namespace Vst {

class AudioEffect : public Component, public IAudioProcessor, public IProcessContextRequirements
{
public:
    AudioEffect();

    //--- IPluginBase
    // Once only: a second initialize, with or without a host context, is refused with
    // kResultFalse and changes nothing (the SDK's base tells a second call by the context alone).
    tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
    // Removes the buses and lets go of the host's context and peer, in any case; kResultFalse
    // when there was no initialize to end.
    tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    // Between a successful initialize and terminate.
    bool isInitialized() const { return initialized; }

    // Creates and appends an audio input bus; the component keeps it and returns a borrowed pointer.
    AudioBus* addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    // Creates and appends an audio output bus.
    AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    // Audio bus by index, or null.
    AudioBus* getAudioInput(int32 index);
    AudioBus* getAudioOutput(int32 index);

    // Creates and appends an event bus.
    EventBus* addEventInput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventOutput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    // Event bus by index, or null.
    EventBus* getEventInput(int32 index);
    EventBus* getEventOutput(int32 index);

    //--- IAudioProcessor
    // Gives the first numIns input buses and the first numOuts output buses the requested
    // arrangements; kResultFalse when more buses are asked for than exist.
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                          SpeakerArrangement* outputs, int32 numOuts) SMTG_OVERRIDE;
    // Arrangement of an audio bus: kResultTrue, or kInvalidArgument for a bus that does not exist.
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index,
                                         SpeakerArrangement& arr) SMTG_OVERRIDE;
    // 32-bit samples only.
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) SMTG_OVERRIDE;
    uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE { return 0; }
    // Keeps the setup in processSetup; a sample size that canProcessSampleSize rejects is
    // answered with kResultFalse and the previous setup stays.
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) SMTG_OVERRIDE;
    tresult PLUGIN_API setProcessing(TBool state) SMTG_OVERRIDE;
    tresult PLUGIN_API process(ProcessData& data) SMTG_OVERRIDE;
    uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE { return kNoTail; }

    //--- IProcessContextRequirements
    uint32 PLUGIN_API getProcessContextRequirements() SMTG_OVERRIDE
    {
        return processContextRequirements;
    }

    OBJ_METHODS(AudioEffect, Component)
    DEFINE_INTERFACES
    DEF_INTERFACE(IAudioProcessor)
    DEF_INTERFACE(IProcessContextRequirements)
    END_DEFINE_INTERFACES(Component)
    REFCOUNT_METHODS(Component)

protected:
    ProcessSetup processSetup;
    bool initialized = false;
    // IProcessContextRequirements::Flags the effect asks the host for; none by default.
    uint32 processContextRequirements = 0;
};

} // namespace Vst
} // namespace Steinberg
