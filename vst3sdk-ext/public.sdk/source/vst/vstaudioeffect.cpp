/*
 * Implements AudioEffect's bus management and the IAudioProcessor basics on top of Component's bus
 * lists. Two helpers create and look up buses for both audio and event lists, and the arrangement
 * calls read and write the AudioBus objects kept there. initialize and terminate maintain the
 * initialized flag that refuses a second initialize, and setupProcessing stores the host's setup
 * only for the sample size canProcessSampleSize accepts.
 */
#include "public.sdk/source/vst/vstaudioeffect.h"

namespace Steinberg {
namespace Vst {
namespace {

// Creates a bus of type B (its last constructor argument is the arrangement or the channel
// count) and appends it to `list`, which keeps it; the bus is returned borrowed.
template <typename B, typename Layout>
B* appendBus(BusList& list, const TChar* name, BusType busType, int32 flags, Layout layout)
{
    // IPtr with false adopts the new bus's first reference instead of adding one, so the list is
    // its sole owner and the returned pointer stays valid while the bus remains listed.
    auto* bus = new B(name, busType, flags, layout);
    list.push_back(IPtr<Vst::Bus>(bus, false));
    return bus;
}

// The bus of `list` at `index` as a B, or null.
template <typename B>
B* busAt(BusList& list, int32 index)
{
    // The index is checked against the list size; FCast then gives null when the bus there is not
    // a B.
    if (index < 0 || index >= static_cast<int32>(list.size()))
        return nullptr;
    return FCast<B>(list[static_cast<size_t>(index)].get());
}

} // namespace

AudioEffect::AudioEffect()
{
    // A usable setup before any setupProcessing call; its sample size is the only one
    // canProcessSampleSize accepts.
    processSetup.maxSamplesPerBlock = 1024;
    processSetup.processMode = kRealtime;
    processSetup.sampleRate = 44100.0;
    processSetup.symbolicSampleSize = kSample32;
}

tresult PLUGIN_API AudioEffect::initialize(FUnknown* context)
{
    if (initialized)
        return kResultFalse;
    const tresult result = Component::initialize(context);
    // Only a kResultOk from Component marks the effect initialized, so a failed first initialize
    // can be tried again.
    initialized = result == kResultOk;
    return result;
}

tresult PLUGIN_API AudioEffect::terminate()
{
    // The flag is cleared and Component::terminate runs even without an initialize; only the
    // returned value shows whether there was one.
    const bool wasInitialized = initialized;
    initialized = false;
    const tresult result = Component::terminate();
    return wasInitialized ? result : kResultFalse;
}

AudioBus* AudioEffect::addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType,
                                     int32 flags)
{
    return appendBus<AudioBus>(audioInputs, name, busType, flags, arr);
}

AudioBus* AudioEffect::addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType,
                                      int32 flags)
{
    return appendBus<AudioBus>(audioOutputs, name, busType, flags, arr);
}

AudioBus* AudioEffect::getAudioInput(int32 index)
{
    return busAt<AudioBus>(audioInputs, index);
}

AudioBus* AudioEffect::getAudioOutput(int32 index)
{
    return busAt<AudioBus>(audioOutputs, index);
}

EventBus* AudioEffect::addEventInput(const TChar* name, int32 channels, BusType busType,
                                     int32 flags)
{
    return appendBus<EventBus>(eventInputs, name, busType, flags, channels);
}

EventBus* AudioEffect::addEventOutput(const TChar* name, int32 channels, BusType busType,
                                      int32 flags)
{
    return appendBus<EventBus>(eventOutputs, name, busType, flags, channels);
}

EventBus* AudioEffect::getEventInput(int32 index)
{
    return busAt<EventBus>(eventInputs, index);
}

EventBus* AudioEffect::getEventOutput(int32 index)
{
    return busAt<EventBus>(eventOutputs, index);
}

tresult PLUGIN_API AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts)
{
    // Checks run in this order: negative counts, counts above the bus lists, then null arrays for
    // non-zero counts; no bus changes unless all pass. With two inputs, numIns 3 gives
    // kResultFalse, while numIns 0 with a null array passes.
    if (numIns < 0 || numOuts < 0)
        return kInvalidArgument;
    if (numIns > static_cast<int32>(audioInputs.size()) ||
        numOuts > static_cast<int32>(audioOutputs.size()))
        return kResultFalse;
    if ((numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
        return kInvalidArgument;
    // Buses past numIns or numOuts keep their current arrangement.
    for (int32 i = 0; i < numIns; ++i)
    {
        if (auto* bus = getAudioInput(i))
            bus->setArrangement(inputs[i]);
    }
    for (int32 i = 0; i < numOuts; ++i)
    {
        if (auto* bus = getAudioOutput(i))
            bus->setArrangement(outputs[i]);
    }
    return kResultTrue;
}

tresult PLUGIN_API AudioEffect::getBusArrangement(BusDirection dir, int32 index,
                                                  SpeakerArrangement& arr)
{
    // The list comes from Component's getBusList for audio in direction dir; a missing list or
    // out-of-range index gives kInvalidArgument, while a bus there that is not an AudioBus gives
    // kResultFalse.
    BusList* list = getBusList(kAudio, dir);
    if (!list || index < 0 || index >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    if (auto* bus = FCast<AudioBus>(list->at(static_cast<size_t>(index)).get()))
    {
        arr = bus->getArrangement();
        return kResultTrue;
    }
    return kResultFalse;
}

tresult PLUGIN_API AudioEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API AudioEffect::setupProcessing(ProcessSetup& setup)
{
    // A rejected sample size, such as kSample64, returns before anything is stored.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    processSetup = setup;
    return kResultOk;
}

tresult PLUGIN_API AudioEffect::setProcessing(TBool /*state*/)
{
    return kNotImplemented;
}

tresult PLUGIN_API AudioEffect::process(ProcessData& /*data*/)
{
    // The base does no audio work and reports that with kNotImplemented.
    return kNotImplemented;
}

} // namespace Vst
} // namespace Steinberg
