#include "source/processor/PlugProcessorBase.h"

#include "dsplib/DelayBlocks.h"
#include "dsplib/FilterBlocks.h"
#include "dsplib/RoutingBlocks.h"
#include "source/shared/hostmessage.h"
#include "source/shared/plugdefs.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace Steinberg {
namespace Vst {

using namespace TOLVEK::DSPLib;

namespace {

constexpr uint32 kStateFresh = 0x4;
constexpr uint32 kStateIndexMask = 0x3;

// True when every sample of the first numChannels channels is finite. x * 0 is 0 for a finite
// x and NaN otherwise, so one sum carries the answer without a branch per sample.
bool allFinite(double* const* channels, int32 numChannels, int32 numSamples)
{
    double acc = 0.0;
    for (int32 c = 0; c < numChannels; ++c)
    {
        const double* x = channels[c];
        for (int32 k = 0; k < numSamples; ++k)
            acc += x[k] * 0.0;
    }
    return acc == 0.0;
}

// True when every sample of the first numChannels channels fits a 32-bit float.
bool allFitFloat(double* const* channels, int32 numChannels, int32 numSamples)
{
    constexpr double kLargest = 3.4028234663852886e38; // FLT_MAX
    double acc = 0.0;
    double peak = 0.0;
    for (int32 c = 0; c < numChannels; ++c)
    {
        const double* x = channels[c];
        for (int32 k = 0; k < numSamples; ++k)
        {
            acc += x[k] * 0.0;
            peak = std::max(peak, std::fabs(x[k]));
        }
    }
    return acc == 0.0 && peak <= kLargest;
}

// A call without samples or without an output bus only carries parameter changes: a flush.
bool isFlush(const ProcessData& data)
{
    return data.numOutputs <= 0 || !data.outputs || data.numSamples <= 0;
}

// The value a queue carries for its block: its last point. A host means a value of 0..1: a NaN
// is ignored, anything else is clamped, so the store (and the state saved from it) never holds
// a value no host could have meant. False when there is no such point.
bool lastValue(IParamValueQueue& queue, ParamValue& value)
{
    const int32 pointCount = queue.getPointCount();
    int32 sampleOffset = 0;
    if (pointCount <= 0 || queue.getPoint(pointCount - 1, sampleOffset, value) != kResultOk ||
        std::isnan(value))
        return false;
    value = std::clamp(value, 0.0, 1.0);
    return true;
}

// Sets the samples of x that are not finite to 0.
void zeroNonFinite(double* x, int32 numSamples)
{
    for (int32 k = 0; k < numSamples; ++k)
    {
        if (!std::isfinite(x[k]))
            x[k] = 0.0;
    }
}

// Before any audio has passed there is nothing to crossfade: a block switched in or out while
// the graph was built takes its new state at once instead of fading over its first 250 ms
// (which would blend the output with a copy of itself delayed once more by the latency).
void settleBypassFades(DSPFunction* block)
{
    if (block->bypassFadeState != 0)
    {
        const bool toBypass = block->bypassFadeState < 0;
        block->bypassFadeGain = toBypass ? 0.0 : 1.0;
        block->bypassFadeState = 0;
        if (toBypass)
            block->reset();
    }
    if (block->isContainer)
    {
        auto* algo = static_cast<DSPAlgo*>(block);
        for (int32 i = 0; i < algo->getNumControllers(); ++i)
            settleBypassFades(algo->getControllerAt(i));
        for (int32 i = 0; i < algo->getNumFunctions(); ++i)
            settleBypassFades(algo->getFunctionAt(i));
    }
}

// Silence flags with a bit for each of numChannels channels.
uint64 allChannelsFlags(int32 numChannels)
{
    if (numChannels <= 0)
        return 0;
    return numChannels >= 64 ? ~uint64(0) : (uint64(1) << numChannels) - 1;
}

// Converts `channels` channels of numSamples samples from src into dst.
template <typename Src, typename Dst>
void convertChannels(Src* const* src, Dst* const* dst, int32 channels, int32 numSamples)
{
    for (int32 c = 0; c < channels; ++c)
    {
        const Src* from = src[c];
        Dst* to = dst[c];
        for (int32 k = 0; k < numSamples; ++k)
            to[k] = static_cast<Dst>(from[k]);
    }
}

} // namespace

//------------------------------------------------------------------------
PlugProcessorBase::PlugProcessorBase(const FUID& controllerClassId, int32 paramCount)
{
    setControllerClass(controllerClassId);
    // The store is held by a local owner until the end: when a later allocation here fails, it
    // is freed with the members made so far.
    std::unique_ptr<ParamStore> store = std::make_unique<ParamStore>(paramCount);
    store->bypass = false;
    hostStore = std::make_unique<ParamStore>(store->count);
    for (StateSlot& slot : stateSlots)
        slot.values.assign(static_cast<size_t>(store->count), 0.0);
    publishedValues = std::make_unique<std::atomic<double>[]>(static_cast<size_t>(store->count));
    for (int32 i = 0; i < store->count; ++i)
        publishedValues[i].store(0.0, std::memory_order_relaxed);
    heldValues = std::make_unique<std::atomic<double>[]>(static_cast<size_t>(store->count) + 1);
    heldWaiting = std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(store->count) + 1);
    for (int32 i = 0; i <= store->count; ++i)
    {
        heldValues[i].store(0.0, std::memory_order_relaxed);
        heldWaiting[i].store(false, std::memory_order_relaxed);
    }
    paramStore = store.release();
}

PlugProcessorBase::~PlugProcessorBase()
{
    // A host releases an active processor only in error; free what activation made anyway.
    if (topGraph || inputCopy || floatInput || floatOutput)
    {
        freeWorkingBuffers();
        releaseGraph();
        destroyGraph();
    }
    delete paramStore;
    paramStore = nullptr;
}

//------------------------------------------------------------------------
// IPluginBase
//------------------------------------------------------------------------
tresult PLUGIN_API PlugProcessorBase::initialize(FUnknown* context)
{
    if (AudioEffect::initialize(context) != kResultOk)
        return kResultFalse;
    try
    {
        addAudioInput(STR16("Stereo In"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
        addAudioOutput(STR16("Stereo Out"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
        // From now on the latency of the default set-up is answered; no host has read one before.
        std::lock_guard<std::mutex> lock(hostMutex);
        measureSetupLatency();
    }
    catch (...)
    {
        removeAudioBusses();
        AudioEffect::terminate();
        return kOutOfMemory;
    }
    return kResultOk;
}

tresult PLUGIN_API PlugProcessorBase::terminate()
{
    return AudioEffect::terminate() == kResultOk ? kResultOk : kResultFalse;
}

//------------------------------------------------------------------------
// Buses and set-up
//------------------------------------------------------------------------
tresult PLUGIN_API PlugProcessorBase::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                         SpeakerArrangement* outputs, int32 numOuts)
{
    if (numIns != 1 || numOuts != 1 || !inputs || !outputs)
        return kResultFalse;
    AudioBus* inBus = getAudioInput(0);
    AudioBus* outBus = getAudioOutput(0);
    if (!inBus || !outBus)
        return kResultFalse;

    // The input takes a one- or two-speaker arrangement as asked (any other becomes stereo); the
    // output is always two speakers, as asked when the host asks two. kResultTrue only when both
    // buses now have the arrangements asked for.
    const int32 inCount = SpeakerArr::getChannelCount(inputs[0]);
    const int32 outCount = SpeakerArr::getChannelCount(outputs[0]);
    const bool inTaken = inCount == 1 || inCount == 2;
    const bool outTaken = outCount == 2;
    const SpeakerArrangement inArr = inTaken ? inputs[0] : SpeakerArr::kStereo;
    const SpeakerArrangement outArr = outTaken ? outputs[0] : SpeakerArr::kStereo;
    if (!(inTaken || outTaken) && inBus->getArrangement() == SpeakerArr::kStereo)
        return kResultFalse; // nothing asked for can be taken: the buses stay as they are
    inBus->setArrangement(inArr);
    inBus->setName(inCount == 1 ? STR16("Mono In") : STR16("Stereo In"));
    outBus->setArrangement(outArr);
    outBus->setName(STR16("Stereo Out"));
    return (inTaken && outTaken) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API PlugProcessorBase::canProcessSampleSize(int32 symbolicSampleSize)
{
    return (symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64) ? kResultTrue
                                                                                : kResultFalse;
}

tresult PLUGIN_API PlugProcessorBase::setupProcessing(ProcessSetup& setup)
{
    // Everything is checked before anything is taken: a refused set-up changes nothing. A rate
    // that is not a number within the supported range, blocks without samples or a sample size
    // that cannot be processed are refused and the previous set-up stays.
    if (!(setup.sampleRate >= kMinSampleRate && setup.sampleRate <= kMaxSampleRate) ||
        setup.maxSamplesPerBlock < 1 ||
        canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    bool latencyChanged = false;
    {
        std::lock_guard<std::mutex> lock(hostMutex);
        const double previousRate = sampleRate;
        const double previousIncrement = fadeIncrement;
        const ProcessSetup previousSetup = processSetup;
        sampleRate = setup.sampleRate;
        fadeIncrement = 1.0 / (fadeTimeMs * (sampleRate * 0.001));
        processSetup = setup;
        // The rate picks the diffuser's table and so the latency. (While active the running
        // graph's latency stands; deactivation measures the new set-up.)
        try
        {
            latencyChanged = measureSetupLatency();
        }
        catch (...)
        {
            sampleRate = previousRate;
            fadeIncrement = previousIncrement;
            processSetup = previousSetup;
            return kOutOfMemory;
        }
    }
    if (latencyChanged)
        notifyLatencyChanged();
    return kResultOk;
}

uint32 PLUGIN_API PlugProcessorBase::getLatencySamples()
{
    return setupLatency.load(std::memory_order_relaxed);
}

uint32 PlugProcessorBase::graphLatency()
{
    if (!topGraph)
        return setupLatency.load(std::memory_order_relaxed);
    return static_cast<uint32>(topGraph->getLatency() + getExtraLatency());
}

int32 PlugProcessorBase::graphBlockSize() const
{
    return std::clamp(processSetup.maxSamplesPerBlock, 1, kMaxGraphBlock);
}

bool PlugProcessorBase::takeBusChannels()
{
    SpeakerArrangement inArr = 0;
    SpeakerArrangement outArr = 0;
    getBusArrangement(kInput, 0, inArr);
    getBusArrangement(kOutput, 0, outArr);
    numInputChannels = SpeakerArr::getChannelCount(inArr);
    numOutputChannels = SpeakerArr::getChannelCount(outArr);
    return numInputChannels >= 1 && numInputChannels <= kMaxBusChannels && numOutputChannels == 2;
}

bool PlugProcessorBase::measureSetupLatency()
{
    if (topGraph || !takeBusChannels())
        return false;
    if (measuredRate == sampleRate && measuredInputs == numInputChannels &&
        measuredOutputs == numOutputChannels)
        return false;
    // The graph that activation builds, built and prepared the same way: its latency and tail
    // are the ones activation gives, whatever the product puts into it. It is dropped at once.
    // (Other threads read the recorded values only, never this graph.)
    uint32 latency = 0;
    uint32 tail = 0;
    try
    {
        makeGraph();
        latency = graphLatency();
        tail = static_cast<uint32>(std::max(0, computeTailSamples()));
    }
    catch (...)
    {
        dropGraph();
        throw;
    }
    dropGraph();
    return setSetupLatency(latency, tail);
}

bool PlugProcessorBase::setSetupLatency(uint32 latency, uint32 tail)
{
    measuredRate = sampleRate;
    measuredInputs = numInputChannels;
    measuredOutputs = numOutputChannels;
    setupTail.store(tail, std::memory_order_relaxed);
    return setupLatency.exchange(latency, std::memory_order_relaxed) != latency;
}

void PlugProcessorBase::notifyLatencyChanged()
{
    sendMessageID(kLatencyChangedMessage);
}

uint32 PLUGIN_API PlugProcessorBase::getTailSamples()
{
    return setupTail.load(std::memory_order_relaxed);
}

//------------------------------------------------------------------------
// Activation
//------------------------------------------------------------------------
tresult PLUGIN_API PlugProcessorBase::setActive(TBool state)
{
    bool latencyChanged = false;
    std::unique_lock<std::mutex> lock(hostMutex);
    // Without initialize there are no buses to build a graph for: refused, nothing touched.
    if (state && !topGraph && !isInitialized())
        return kNotInitialized;

    // Whatever a host thread restored, and what flushes held, while no process call could take
    // it lands in the store now; no process call runs during setActive. Activated again while
    // active, the running graph keeps both for its next process call, which applies them.
    if (!state || !topGraph)
    {
        if (StateSlot* slot = takeState())
            stateApplied.store(applyStateSlot(*slot), std::memory_order_release);
        takeHeldChanges();
    }

    if (state)
    {
        if (!topGraph)
        {
            // The graph is made for one or two inputs and two outputs, the arrangements this
            // component accepts; buses that do not fit are refused and nothing is built.
            if (takeBusChannels())
            {
                // Memory that runs out leaves the processor inactive, as before the call, and
                // able to activate again; the failure is answered, never thrown to the host.
                try
                {
                    const int32 maxSamples = graphBlockSize();
                    if (processSetup.symbolicSampleSize == kSample32)
                    {
                        floatInput = new Cable(numInputChannels, maxSamples, 1);
                        floatOutput = new Cable(numOutputChannels, maxSamples, 1);
                    }
                    inputCopy = new Cable(numInputChannels, maxSamples, 1);
                    silentSamples64 = std::make_unique<double[]>(static_cast<size_t>(maxSamples));
                    silentSamples32 = std::make_unique<float[]>(static_cast<size_t>(maxSamples));
                    makeGraph();
                    startFadeIn();
                    applyAllParameters();
                    settleBypassFades(topGraph);
                    switchBypass(true);
                    processingStarted = false;
                    tailSamples = std::max(0, computeTailSamples());
                }
                catch (const std::bad_alloc&)
                {
                    dropGraph();
                    return kOutOfMemory;
                }
                catch (...)
                {
                    dropGraph();
                    return kInternalError;
                }
                for (int32 c = 0; c < kMaxBusChannels; ++c)
                {
                    silentChannels64[c] = silentSamples64.get();
                    silentChannels32[c] = silentSamples32.get();
                }
                activeMaxSamples = std::max(processSetup.maxSamplesPerBlock, 1);
                activeSampleSize = processSetup.symbolicSampleSize;

                const uint32 latency = graphLatency();
                silenceHold = static_cast<int64>(latency) + tailSamples;
                // Parameter smoothing, the switching crossfades and delay-time changes settle
                // within twice a crossfade.
                settleSamples = std::max<int64>(
                    silenceHold,
                    static_cast<int64>(std::ceil(2 * kBypassFadeMs * 0.001 * sampleRate)));
                silentSamples = 0;
                samplesSinceChange = 0;
                publishParameters();
                // Differs from the answer before only when the set-up changed while active.
                latencyChanged = setSetupLatency(latency, static_cast<uint32>(tailSamples));
                graphReady.store(true, std::memory_order_release);
            }
            else
            {
                return kResultFalse;
            }
        }
    }
    else
    {
        graphReady.store(false, std::memory_order_release);
        dropGraph();
        // Differs only when the set-up changed while active (against the calling order). Without
        // memory for measuring, the running graph's values stay answered.
        try
        {
            latencyChanged = measureSetupLatency();
        }
        catch (...)
        {
        }
    }
    const tresult result = AudioEffect::setActive(state);
    lock.unlock();
    if (latencyChanged)
        notifyLatencyChanged();
    return result;
}

void PlugProcessorBase::makeGraph()
{
    buildGraph();
    configureGraph();
}

void PlugProcessorBase::dropGraph()
{
    freeWorkingBuffers();
    releaseGraph();
    destroyGraph();
}

void PlugProcessorBase::freeWorkingBuffers()
{
    silentSamples64.reset();
    silentSamples32.reset();
    for (int32 c = 0; c < kMaxBusChannels; ++c)
    {
        silentChannels64[c] = nullptr;
        silentChannels32[c] = nullptr;
    }
    delete floatInput;
    floatInput = nullptr;
    delete floatOutput;
    floatOutput = nullptr;
    delete inputCopy;
    inputCopy = nullptr;
}

//------------------------------------------------------------------------
// State
//------------------------------------------------------------------------
tresult PLUGIN_API PlugProcessorBase::getState(IBStream* state)
{
    std::lock_guard<std::mutex> lock(hostMutex);
    if (!topGraph)
    {
        takeHeldChanges();
        return paramStore->writeState(state);
    }
    // While active the audio thread owns paramStore: answer from what it published, or from
    // the restored state it has not taken yet.
    if (!statePending())
        readPublished();
    return hostStore->writeState(state);
}

tresult PLUGIN_API PlugProcessorBase::setState(IBStream* state)
{
    // A state is taken whole or not at all: a stream that cannot be read to its end changes
    // nothing, active or not.
    std::lock_guard<std::mutex> lock(hostMutex);
    if (!topGraph)
    {
        takeHeldChanges(); // older than this state, which overrides them
        const tresult result = paramStore->readState(state);
        if (result == kResultOk)
            applyAllParameters();
        return result;
    }
    // Active: read into the host-side copy, then hand the result to the audio thread, which
    // applies it at the start of its next process call. The copy holds the state getState
    // answers with, so a refused stream leaves it as it was.
    if (!statePending())
        readPublished();
    const tresult result = hostStore->readState(state);
    if (result == kResultOk)
        postState();
    return result;
}

//------------------------------------------------------------------------
// Connection
//------------------------------------------------------------------------
tresult PLUGIN_API PlugProcessorBase::notify(IMessage* message)
{
    if (isTextMessage(message))
        return receiveTextMessage(message, [this](const char8* text) { return receiveText(text); });
    return AudioEffect::notify(message);
}

void PlugProcessorBase::postState()
{
    StateSlot& slot = stateSlots[stateBack];
    std::copy(hostStore->values.get(), hostStore->values.get() + hostStore->count,
              slot.values.begin());
    slot.bypass = hostStore->bypass;
    slot.generation = ++statePosted;
    const uint32 previous =
        stateShared.exchange(stateBack | kStateFresh, std::memory_order_acq_rel);
    stateBack = previous & kStateIndexMask;
}

PlugProcessorBase::StateSlot* PlugProcessorBase::takeState()
{
    if (!(stateShared.load(std::memory_order_acquire) & kStateFresh))
        return nullptr;
    const uint32 previous = stateShared.exchange(stateFront, std::memory_order_acq_rel);
    stateFront = previous & kStateIndexMask;
    return (previous & kStateFresh) ? &stateSlots[stateFront] : nullptr;
}

uint64 PlugProcessorBase::applyStateSlot(const StateSlot& slot)
{
    std::copy(slot.values.begin(), slot.values.end(), paramStore->values.get());
    paramStore->bypass = slot.bypass;
    return slot.generation;
}

bool PlugProcessorBase::statePending() const
{
    return stateApplied.load(std::memory_order_acquire) < statePosted;
}

void PlugProcessorBase::holdChanges(IParameterChanges* changes)
{
    if (!changes)
        return;
    const int32 count = paramStore->count;
    bool held = false;
    const int32 queueCount = changes->getParameterCount();
    for (int32 i = 0; i < queueCount; ++i)
    {
        IParamValueQueue* queue = changes->getParameterData(i);
        ParamValue value = 0.0;
        if (!queue || !lastValue(*queue, value))
            continue;
        const ParamID id = queue->getParameterId();
        int32 index = -1;
        if (id == kBypassId)
            index = count;
        else if (id < static_cast<uint32>(count))
            index = static_cast<int32>(id);
        if (index < 0)
            continue;
        heldValues[index].store(value, std::memory_order_relaxed);
        heldWaiting[index].store(true, std::memory_order_release);
        held = true;
    }
    if (held)
        heldAny.store(true, std::memory_order_release);
}

bool PlugProcessorBase::takeHeldChanges()
{
    if (!heldAny.load(std::memory_order_acquire) ||
        !heldAny.exchange(false, std::memory_order_acq_rel))
        return false;
    // A flush still writing sets heldAny again after its last value: nothing is lost, at worst
    // a value is taken twice.
    const int32 count = paramStore->count;
    for (int32 i = 0; i <= count; ++i)
    {
        if (!heldWaiting[i].exchange(false, std::memory_order_acq_rel))
            continue;
        const double value = heldValues[i].load(std::memory_order_relaxed);
        if (i == count)
            paramStore->bypass = value > 0.5;
        else
            paramStore->values[i] = value;
    }
    return true;
}

void PlugProcessorBase::publishParameters()
{
    const uint32 version = publishVersion.load(std::memory_order_relaxed);
    publishVersion.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int32 i = 0; i < paramStore->count; ++i)
        publishedValues[i].store(paramStore->values[i], std::memory_order_relaxed);
    publishedBypass.store(paramStore->bypass, std::memory_order_relaxed);
    publishVersion.store(version + 2, std::memory_order_release);
}

void PlugProcessorBase::readPublished()
{
    for (;;)
    {
        const uint32 before = publishVersion.load(std::memory_order_acquire);
        if (before & 1u)
        {
            std::this_thread::yield();
            continue;
        }
        for (int32 i = 0; i < hostStore->count; ++i)
            hostStore->values[i] = publishedValues[i].load(std::memory_order_relaxed);
        hostStore->bypass = publishedBypass.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (publishVersion.load(std::memory_order_relaxed) == before)
            return;
    }
}

//------------------------------------------------------------------------
// Processing state
//------------------------------------------------------------------------
tresult PLUGIN_API PlugProcessorBase::setProcessing(TBool state)
{
    // Started again after a stop, once audio has passed, nothing of it may come back: the graph
    // starts afresh (no allocation, no lock). A start while processing runs changes nothing.
    if (!state)
    {
        processingStopped = true;
        return kResultOk;
    }
    if (processingStopped && graphReady.load(std::memory_order_acquire) && processingStarted)
        restartGraph();
    processingStopped = false;
    return kResultOk;
}

void PlugProcessorBase::restartGraph()
{
    topGraph->reset();
    startFadeIn();
    bypassSwitch.settle();
    processingStarted = false;
}

//------------------------------------------------------------------------
// Process path
//------------------------------------------------------------------------
tresult PLUGIN_API PlugProcessorBase::process(ProcessData& data)
{
    if (!graphReady.load(std::memory_order_acquire))
    {
        // While inactive a flush is how a host hands over parameter changes: they are held for
        // the state and the next activation. A call with audio broke the calling order: there
        // is nothing to run, and whatever its output buffers held must not play. (The graph a
        // set-up builds to measure itself is never run: only activation marks one ready.)
        if (isFlush(data))
        {
            holdChanges(data.inputParameterChanges);
            return kResultOk;
        }
        answerUnprocessed(data);
        return kResultFalse;
    }

    bool changed = false;
    // Changes a flush held while the activation overtook it.
    if (takeHeldChanges())
    {
        changed = true;
        applyAllParameters();
    }
    bool restored = false;
    uint64 restoredGeneration = 0;
    if (StateSlot* slot = takeState())
    {
        restoredGeneration = applyStateSlot(*slot);
        restored = true;
        changed = true;
        applyAllParameters();
    }

    if (IParameterChanges* changes = data.inputParameterChanges)
    {
        const int32 queueCount = changes->getParameterCount();
        for (int32 i = 0; i < queueCount; ++i)
        {
            IParamValueQueue* queue = changes->getParameterData(i);
            if (!queue)
                continue;
            const ParamID id = queue->getParameterId();
            ParamValue value = 0.0;
            const bool read = lastValue(*queue, value);
            if (id == kBypassId)
            {
                if (read)
                {
                    const bool bypass = value > 0.5;
                    changed = changed || bypass != paramStore->bypass;
                    paramStore->bypass = bypass;
                }
            }
            else if (id < static_cast<uint32>(paramStore->count))
            {
                if (read)
                {
                    changed = changed || !(paramStore->values[id] == value);
                    paramStore->values[id] = value;
                }
            }
            parameterChanged(id, data.outputParameterChanges);
        }
    }
    if (changed)
    {
        publishParameters();
        samplesSinceChange = 0;
    }
    if (restored)
        stateApplied.store(restoredGeneration, std::memory_order_release);

    if (isFlush(data))
        return kResultOk;

    AudioBusBuffers& out = data.outputs[0];
    const bool is32 = data.symbolicSampleSize == kSample32;
    const int32 numSamples = data.numSamples;
    out.silenceFlags = 0;

    // Without an input bus there is nothing to widen: the call is answered exactly as the same
    // call with an input of zeros flagged silent, so the graph runs on silence until latency
    // and tail have passed (nothing from before plays later) and whatever the host's output
    // buffers held is never played as this plug-in's output.
    const bool noInput = data.numInputs <= 0 || !data.inputs;
    AudioBusBuffers& in = noInput ? *silentInputBus(is32) : data.inputs[0];

    // Buffers that do not match the activation (fewer channels, missing channel buffers, or a
    // sample size other than the set-up's: 32-bit samples after a 64-bit set-up have no
    // conversion buffers, any other size would be read at the wrong width) cannot be processed:
    // the outputs are zeroed where their width is known.
    bool usable = data.symbolicSampleSize == activeSampleSize &&
                  in.numChannels >= numInputChannels && out.numChannels >= numOutputChannels &&
                  (is32 ? (in.channelBuffers32 && out.channelBuffers32 && floatInput && floatOutput)
                        : (in.channelBuffers64 && out.channelBuffers64));
    for (int32 c = 0; usable && c < numInputChannels; ++c)
        usable = is32 ? in.channelBuffers32[c] != nullptr : in.channelBuffers64[c] != nullptr;
    for (int32 c = 0; usable && c < numOutputChannels; ++c)
        usable = is32 ? out.channelBuffers32[c] != nullptr : out.channelBuffers64[c] != nullptr;
    if (!usable)
    {
        answerUnprocessed(data);
        return kResultOk;
    }
    if (out.numChannels > numOutputChannels)
        zeroOutputs(out, is32, numOutputChannels, numSamples, nullptr);

    // The input is silent when every input channel is flagged silent. The graph keeps running
    // on it until latency plus tail have passed (and nothing changed for settleSamples); only
    // then the outputs are zeroed and flagged silent without running the graph.
    const uint64 inputMask = (uint64(1) << numInputChannels) - 1;
    const bool silentInput = (in.silenceFlags & inputMask) == inputMask;
    if (silentInput && silentSamples >= silenceHold && samplesSinceChange >= settleSamples)
    {
        answerSilence(out, is32, numSamples, &in);
        return kResultOk;
    }

    // The graph runs in pieces of at most its block size. The anti-denormal offset changes its
    // sign once per host block of up to maxSamplesPerBlock samples however many pieces that
    // takes, so the output does not depend on where the pieces end.
    const int32 maxBlock = inputCopy ? inputCopy->numSamples : 0;
    if (maxBlock < 1)
        return kResultOk;
    const int32 hostBlock = activeMaxSamples;
    for (int32 offset = 0; offset < numSamples;)
    {
        const int32 inHostBlock = hostBlock - offset % hostBlock;
        const int32 n = std::min({maxBlock, numSamples - offset, inHostBlock});
        if (offset % hostBlock != 0)
            antiDenormal = -antiDenormal; // the piece's own change of sign undoes this
        runGraphBlock(in, out, is32, noInput ? 0 : offset, offset, n);
        offset += n;
    }
    silenceHandled = false;
    silentSamples = silentInput ? silentSamples + numSamples : 0;
    samplesSinceChange += numSamples;
    return kResultOk;
}

void PlugProcessorBase::runGraphBlock(AudioBusBuffers& in, AudioBusBuffers& out, bool is32,
                                      int32 inOffset, int32 offset, int32 numSamples)
{
    if (!is32)
    {
        double* inputs[kMaxBusChannels];
        double* outputs[kMaxBusChannels];
        for (int32 c = 0; c < numInputChannels; ++c)
            inputs[c] = in.channelBuffers64[c] + inOffset;
        for (int32 c = 0; c < numOutputChannels; ++c)
            outputs[c] = out.channelBuffers64[c] + offset;
        processBlockDouble(inputs, outputs, numInputChannels, numSamples);
        if (!allFinite(outputs, numOutputChannels, numSamples))
        {
            // A sample that overflowed inside the graph would stay in its filters and delay
            // lines for good: start the graph afresh (the input fading in from silence) and
            // drop this block.
            restartGraph();
            for (int32 c = 0; c < numOutputChannels; ++c)
                std::memset(outputs[c], 0, sizeof(double) * static_cast<size_t>(numSamples));
        }
        return;
    }

    float* inputs[kMaxBusChannels];
    float* outputs[kMaxBusChannels];
    for (int32 c = 0; c < numInputChannels; ++c)
        inputs[c] = in.channelBuffers32[c] + inOffset;
    for (int32 c = 0; c < numOutputChannels; ++c)
        outputs[c] = out.channelBuffers32[c] + offset;
    // The graph writes every output sample, so only the inputs need widening; the host's inputs
    // are only read.
    copyInputsToDouble(inputs, numInputChannels, numSamples);
    processBlockDouble(floatInput->doubleBuffers, floatOutput->doubleBuffers, numInputChannels,
                       numSamples);
    if (!allFitFloat(floatOutput->doubleBuffers, numOutputChannels, numSamples))
    {
        // The same for a result that would not fit the host's 32-bit samples.
        restartGraph();
        for (int32 c = 0; c < numOutputChannels; ++c)
            std::memset(floatOutput->doubleBuffers[c], 0,
                        sizeof(double) * static_cast<size_t>(numSamples));
    }
    copyDoubleToOutputs(outputs, numOutputChannels, numSamples);
}

AudioBusBuffers* PlugProcessorBase::silentInputBus(bool is32)
{
    silentBus.numChannels = silentSamples64 ? numInputChannels : 0;
    silentBus.silenceFlags = (uint64(1) << numInputChannels) - 1;
    if (is32)
        silentBus.channelBuffers32 = silentChannels32;
    else
        silentBus.channelBuffers64 = silentChannels64;
    return &silentBus;
}

void PlugProcessorBase::answerSilence(AudioBusBuffers& out, bool is32, int32 numSamples,
                                      AudioBusBuffers* in)
{
    out.silenceFlags = allChannelsFlags(out.numChannels);
    zeroOutputs(out, is32, 0, numSamples, in);
    advanceFadeIn(numSamples);
    bypassSwitch.advance(numSamples);
    advanceIdleTime(numSamples);
    notifySilence();
    silentSamples += numSamples;
    samplesSinceChange += numSamples;
}

void PlugProcessorBase::answerUnprocessed(ProcessData& data)
{
    const bool is32 = data.symbolicSampleSize == kSample32;
    if (data.numOutputs <= 0 || !data.outputs || data.numSamples <= 0 ||
        !(is32 || data.symbolicSampleSize == kSample64))
        return;
    AudioBusBuffers& out = data.outputs[0];
    zeroOutputs(out, is32, 0, data.numSamples, nullptr);
    out.silenceFlags = allChannelsFlags(out.numChannels);
}

void PlugProcessorBase::zeroOutputs(AudioBusBuffers& out, bool is32, int32 fromChannel,
                                    int32 numSamples, AudioBusBuffers* skipSameAs)
{
    for (int32 c = fromChannel; c < out.numChannels; ++c)
    {
        if (is32)
        {
            if (!out.channelBuffers32 || !out.channelBuffers32[c])
                continue;
            if (skipSameAs && skipSameAs->channelBuffers32 && c < skipSameAs->numChannels &&
                skipSameAs->channelBuffers32[c] == out.channelBuffers32[c])
                continue;
            std::memset(out.channelBuffers32[c], 0,
                        sizeof(float) * static_cast<size_t>(numSamples));
        }
        else
        {
            if (!out.channelBuffers64 || !out.channelBuffers64[c])
                continue;
            if (skipSameAs && skipSameAs->channelBuffers64 && c < skipSameAs->numChannels &&
                skipSameAs->channelBuffers64[c] == out.channelBuffers64[c])
                continue;
            std::memset(out.channelBuffers64[c], 0,
                        sizeof(double) * static_cast<size_t>(numSamples));
        }
    }
}

void PlugProcessorBase::processBlockDouble(double** inputs, double** outputs, int32 numChannels,
                                           int32 numSamples)
{
    process64(inputs, outputs, numChannels, numSamples);
}

void PlugProcessorBase::processBlockFloat(float** inputs, float** outputs, int32 numChannels,
                                          int32 numSamples)
{
    process32(inputs, outputs, numChannels, numSamples);
}

void PlugProcessorBase::process64(double** inputs, double** outputs, int32 numChannels,
                                  int32 numSamples)
{
    antiDenormal = -antiDenormal;
    if (!inputs || !inputCopy)
        return;
    fillGraphInput(inputs, std::min(numChannels, inputCopy->numChannels), numSamples);
    // The graph reads only the copy, so input and output channels may share buffers.
    if (outputs && topGraph)
    {
        topGraph->processDouble(inputCopy->doubleBuffers, outputs, numSamples);
        if (!bypassSwitch.atFirst())
            applyBypassSwitch(outputs, numSamples);
    }
    processingStarted = true;
}

void PlugProcessorBase::applyBypassSwitch(double** outputs, int32 numSamples)
{
    // The dry path ran within this call: its outputs hold the input delayed by the latency.
    double** dry = dryPath ? dryPath->lastOutputsDouble() : nullptr;
    if (dry)
    {
        for (int32 c = 0; c < numOutputChannels; ++c)
            bypassSwitch.blend(outputs[c], dry[c], outputs[c], numSamples);
    }
    bypassSwitch.advance(numSamples);
}

void PlugProcessorBase::process32(float** inputs, float** outputs, int32 numChannels,
                                  int32 numSamples)
{
    // The graph is prepared for 64-bit samples only, so 32-bit buffers go through the
    // conversion buffers of a 32-bit set-up; without them nothing is processed.
    if (!inputs || !floatInput || !floatOutput)
    {
        antiDenormal = -antiDenormal;
        if (inputs)
            advanceFadeIn(numSamples);
        return;
    }
    const int32 channels = std::min(numChannels, floatInput->numChannels);
    copyInputsToDouble(inputs, channels, numSamples);
    process64(floatInput->doubleBuffers, outputs ? floatOutput->doubleBuffers : nullptr, channels,
              numSamples);
    if (outputs)
        copyDoubleToOutputs(outputs, numOutputChannels, numSamples);
}

void PlugProcessorBase::fillGraphInput(double* const* inputs, int32 numChannels, int32 numSamples)
{
    const double offset = antiDenormal;
    double** copy = inputCopy->doubleBuffers;
    bool finite = true;
    for (int32 c = 0; c < numChannels; ++c)
    {
        const double* x = inputs[c];
        double* y = copy[c];
        double acc = 0.0;
        for (int32 k = 0; k < numSamples; ++k)
        {
            const double v = x[k] + offset;
            y[k] = v;
            acc += v * 0.0;
        }
        finite = finite && acc == 0.0;
    }
    if (fadeState == 1)
        applyFadeIn(copy, numChannels, numSamples);
    // Samples that are not numbers (or infinite) never reach the graph: they become 0. The fade
    // keeps a finite sample finite and the others not, so the test above still holds.
    if (!finite)
    {
        for (int32 c = 0; c < numChannels; ++c)
            zeroNonFinite(copy[c], numSamples);
    }
}

void PlugProcessorBase::applyFadeIn(double** buffers, int32 numChannels, int32 numSamples)
{
    for (int32 k = 0; k < numSamples && fadeState == 1; ++k)
    {
        for (int32 c = 0; c < numChannels; ++c)
            buffers[c][k] *= fadeGain;
        stepFadeIn();
    }
}

void PlugProcessorBase::startFadeIn()
{
    fadeGain = 0.0;
    fadeState = 1;
}

void PlugProcessorBase::advanceFadeIn(int32 numSamples)
{
    for (int32 k = 0; k < numSamples && fadeState == 1; ++k)
        stepFadeIn();
}

void PlugProcessorBase::stepFadeIn()
{
    fadeGain += fadeIncrement;
    if (fadeGain > 1.0)
    {
        fadeGain = 0.0;
        fadeState = 0;
    }
}

void PlugProcessorBase::copyInputsToDouble(float* const* inputs, int32 numInputs, int32 numSamples)
{
    convertChannels(inputs, floatInput->doubleBuffers, std::min(numInputs, floatInput->numChannels),
                    numSamples);
}

void PlugProcessorBase::copyDoubleToOutputs(float* const* outputs, int32 numOutputs,
                                            int32 numSamples)
{
    convertChannels(floatOutput->doubleBuffers, outputs,
                    std::min(numOutputs, floatOutput->numChannels), numSamples);
}

void PlugProcessorBase::onSilence() {}

void PlugProcessorBase::notifySilence()
{
    if (!silenceHandled)
    {
        onSilence();
        silenceHandled = true;
    }
}

void PlugProcessorBase::advanceIdleTime(int32 /*numSamples*/) {}

void PlugProcessorBase::reportParameter(uint32 id, IParameterChanges* outputChanges, double value)
{
    if (!outputChanges || id >= static_cast<uint32>(paramStore->count))
        return;
    const double stored = paramStore->values[id];
    if (value == stored || std::isnan(value) || std::isnan(stored))
        return;
    int32 index = 0;
    if (IParamValueQueue* queue = outputChanges->addParameterData(id, index))
        queue->addPoint(0, value, index);
}

//------------------------------------------------------------------------
// Framework graph
//------------------------------------------------------------------------
void PlugProcessorBase::buildGraph()
{
    const int32 in = numInputChannels;
    const int32 out = numOutputChannels;

    topGraph = new DSPAlgo(kTopGraphId, in, out);
    processChain = new DSPAlgo(kProcessChainId, in, out);
    topGraph->addFunction(processChain);
    topGraph->addFunction(
        new SmplDelay(kDryBypassDelayId, out, static_cast<int32>(graphLatency())));

    // Every block goes into its container as soon as it is made, so that when memory runs out
    // part way, destroyGraph frees whatever was made (a product's buildGraph does the same).
    auto* parallel = new DSPAlgo(kParallelPathsId, in, 2 * out, kRoutingParallel);
    processChain->addFunction(parallel);
    auto* dry = new DSPAlgo(kDryPathId, in, out);
    dryPath = dry;
    parallel->addFunction(dry);
    dry->addFunction(new Splitter(kDrySplitterId, in, out));
    dry->addFunction(new SmplDelay(kDryDelayId, out, static_cast<int32>(graphLatency())));
    wetPath = new DSPAlgo(kWetPathId, in, out);
    parallel->addFunction(wetPath);
    wetPath->addFunction(new Splitter(kWetSplitterId, in, out));

    static const uint8 kMixerRouting[8] = {1, 0, 1, 0, 0, 1, 0, 1};
    outputMixer = new Mixer(kOutputMixerId, 2 * out, out);
    processChain->addFunction(outputMixer);
    outputMixer->setRouting(kMixerRouting);
    if (hasMidSide() && out == 2)
    {
        midSideStage = new MidSideStatic(kMidSideId);
        processChain->addFunction(midSideStage);
    }
    if (hasOutputGain())
    {
        outputGainStage = new Gain(kOutputGainId, out);
        processChain->addFunction(outputGainStage);
    }
}

int32 PlugProcessorBase::configureGraph()
{
    const double splitterBypass = numInputChannels != 1 ? 1.0 : 0.0;
    if (DSPFunction* block = topGraph->findFunction(kDrySplitterId))
        block->setParameter(kBypassParamIndex, 0, splitterBypass, true, false);
    if (DSPFunction* block = topGraph->findFunction(kWetSplitterId))
        block->setParameter(kBypassParamIndex, 0, splitterBypass, true, false);
    // The Bypass crossfade takes the delayed input from the dry path (see switchBypass): the
    // bypass delay behind the processing chain always passes its input through.
    if (DSPFunction* block = topGraph->findFunction(kDryBypassDelayId))
    {
        block->setParameter(kBypassParamIndex, 0, 1.0, true, false);
        block->setParameter(SmplDelay::kDelaySamplesIndex, 0, static_cast<double>(graphLatency()),
                            true, false);
    }
    if (DSPFunction* block = topGraph->findFunction(kDryDelayId))
        block->setParameter(SmplDelay::kDelaySamplesIndex, 0, static_cast<double>(graphLatency()),
                            true, false);
    bypassSwitch.prepare(sampleRate);
    topGraph->setSampleRate(sampleRate);
    topGraph->setBlockSize(graphBlockSize());
    return topGraph->prepare();
}

void PlugProcessorBase::releaseGraph()
{
    if (topGraph)
        topGraph->releaseResources();
}

void PlugProcessorBase::destroyGraph()
{
    if (!topGraph)
        return;
    topGraph->clearGraph();
    delete topGraph;
    topGraph = nullptr;
    processChain = nullptr;
    wetPath = nullptr;
    outputMixer = nullptr;
    midSideStage = nullptr;
    outputGainStage = nullptr;
    dryPath = nullptr;
}

void PlugProcessorBase::setBlockParameter(int32 blockId, int32 paramIndex, int32 channel,
                                          double value)
{
    if (!topGraph)
        return;
    DSPFunction* block = topGraph->findFunction(blockId);
    if (block && block->getFunctionType() != kController)
    {
        block->setParameter(paramIndex, channel, value, true, false);
        return;
    }
    if (!wetPath)
        return;
    block = wetPath->getController(blockId);
    if (block && block->getFunctionType() == kController)
        block->setParameter(paramIndex, channel, value, true, false);
}

void PlugProcessorBase::setBlockParameter(int32 blockId, int32 paramIndex, double value)
{
    setBlockParameter(blockId, paramIndex, 0, value);
}

void PlugProcessorBase::setOutputGain(double gainDb)
{
    if (!outputGainStage)
        return;
    for (int32 ch = 0; ch < numOutputChannels; ++ch)
        outputGainStage->setParameter(Gain::kGainIndex, ch, gainDb, true, false);
}

void PlugProcessorBase::setMidSideParameter(int32 paramIndex, double value)
{
    if (midSideStage)
        midSideStage->setParameter(paramIndex, 0, value, true, false);
}

void PlugProcessorBase::setMixEqualPower(double mix)
{
    if (!topGraph || !outputMixer)
        return;
    const double a = mix * 1.5707963267948966;
    outputMixer->setLevel(Mixer::kLevelIndex, 0, 0, std::cos(a));
    outputMixer->setLevel(Mixer::kLevelIndex, 1, 1, std::cos(a));
    outputMixer->setLevel(Mixer::kLevelIndex, 2, 0, std::sin(a));
    outputMixer->setLevel(Mixer::kLevelIndex, 3, 1, std::sin(a));
}

void PlugProcessorBase::applyAllParameters()
{
    if (!topGraph)
        return;
    for (int32 i = 0; i < paramStore->count; ++i)
        parameterChanged(static_cast<uint32>(i), nullptr);
    parameterChanged(kBypassId, nullptr);
}

void PlugProcessorBase::parameterChanged(uint32 id, IParameterChanges* /*outputChanges*/)
{
    if (id == kBypassId)
        switchBypass(false);
}

void PlugProcessorBase::switchBypass(bool immediate)
{
    // Until audio has passed there is nothing a fade would lead from.
    if (topGraph)
        bypassSwitch.select(paramStore->bypass, immediate || !processingStarted);
}

int32 PlugProcessorBase::getExtraLatency()
{
    return 0;
}

bool PlugProcessorBase::hasOutputGain()
{
    return false;
}

bool PlugProcessorBase::hasMidSide()
{
    return false;
}

double PlugProcessorBase::normalizedValue(uint32 id) const
{
    if (id >= static_cast<uint32>(paramStore->count))
        return 0.0;
    const double v = paramStore->values[id];
    if (!(v > 0.0))
        return 0.0; // also a NaN
    return v < 1.0 ? v : 1.0;
}

//------------------------------------------------------------------------
// Tail
//------------------------------------------------------------------------
namespace {

// Smallest t >= 1 with gain * pole^(t-1) < threshold: the summed magnitude of a first-order
// high-pass impulse response (gain, pole) from sample t on.
int64 firstOrderDecay(double gain, double pole, double threshold)
{
    if (!(pole > 0.0 && pole < 1.0) || !(gain > 0.0))
        return 1;
    if (gain < threshold)
        return 1;
    return 1 + static_cast<int64>(std::floor(std::log(threshold / gain) / std::log(pole))) + 1;
}

} // namespace

int32 PlugProcessorBase::midSideDecaySamples(double threshold)
{
    if (!topGraph || !midSideStage)
        return 0;
    // Per output channel the stage sums the mid and the side response; each gets half the
    // budget. An output stays below the threshold from the later of the two on.
    const MidSideStatic& stage = *midSideStage;
    const int64 mid = firstOrderDecay(stage.midGain, stage.midPole, threshold * 0.5);
    const int64 side = firstOrderDecay(stage.sideGain, stage.sidePole, threshold * 0.5);
    return static_cast<int32>(std::max(mid, side) - 1);
}

int32 PlugProcessorBase::computeTailSamples()
{
    if (!topGraph)
        return 0;
    return topGraph->getTailSamples() + midSideDecaySamples(kSilenceThreshold);
}

} // namespace Vst
} // namespace Steinberg
