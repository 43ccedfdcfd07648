/*
 * Implements the base processing block: parameters stored under keys built from (index, channel),
 * the common steps of a process call, the dry/wet mix, the bypass crossfade, and modulation links
 * that read other blocks' outputs. Each process call first records its output array in
 * lastOutputs, which other blocks later read for feedback and modulation. beginProcess then adds
 * feedback, clears the outputs after a reset, and passes input through while "Bypass" is on.
 * BlockProtocol blocks call enterProcess, then their own work, then finishProcess for mix and
 * crossfade. connectModulation builds a cached list of modulated parameters that applyModulation
 * and beginModulation reuse while the parameter list's revision is unchanged.
 */
#include "dsplib/DSPFunction.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace TOLVEK {
namespace DSPLib {

namespace {

// Null-terminated char16 titles of the two reserved parameters, passed to addParameter in the
// constructor.
const char16 kMixTitle[] = {'M', 'i', 'x', 0};
const char16 kBypassTitle[] = {'B', 'y', 'p', 'a', 's', 's', 0};

// Non-zero and not NaN.
inline bool isOn(double v)
{
    // NaN compares unequal to 0.0, so the isnan test is what makes NaN count as off.
    return v != 0.0 && !std::isnan(v);
}

template <typename T>
inline T narrow(double v)
{
    // Stores the results of double arithmetic back into T sample buffers; for double it changes
    // nothing.
    return static_cast<T>(v);
}

template <typename T>
inline T** typedLastOutputs(const DSPFunction* f)
{
    // Only correct when T matches the precision that last wrote lastOutputs; beginProcess checks
    // this through the source's getSampleSize before calling it.
    return static_cast<T**>(f->lastOutputs);
}

// Sets `bytes` bytes of each of the first `channels` channels to zero (missing ones are skipped).
template <typename T>
inline void zeroChannels(T** buffers, int32 channels, std::size_t bytes)
{
    // A null array or a zero byte count (numSamples <= 0 at the callers) does nothing.
    if (!buffers || bytes == 0)
        return;
    for (int32 c = 0; c < channels; ++c)
    {
        if (buffers[c])
            std::memset(buffers[c], 0, bytes);
    }
}

} // namespace

//------------------------------------------------------------------------
DSPFunction::DSPFunction(int32 id, int32 numInputs_, int32 numOutputs_)
    : functionId(id), sampleRate(44100.0), numInputs(numInputs_), numOutputs(numOutputs_),
      blockSize(0), sampleSize(1), functionType(kEffect), feedbackLink(nullptr), isContainer(false),
      hasModulation(false), mixActive(false), latency(0), tailSamples(0),
      bypassFadeMs(kBypassFadeMs), bypassFadeState(0), lastOutputs(nullptr),
      clearOutputsPending(false), bypassFadeGain(1.0), bypassFadeStep(0.0)
{
    // The two reserved parameters come first: "Mix" at position 0, "Bypass" at position 1.
    addParameter(kMixParamIndex, kMixTitle, 1.0, 0.0, 1.0, 0);
    // Bypass uses the default-range overload. With flags 0 each reserved parameter gets one key:
    // for 2 inputs and 2 outputs, Bypass is at 1000000*4 = 4000000 and Mix at 4000004. Mix starts
    // at 1.0, fully wet, which matches mixActive starting false.
    addParameter(kBypassParamIndex, kBypassTitle, 0.0, 0);
}

DSPFunction::~DSPFunction()
{
    parameters.clear();
}

//------------------------------------------------------------------------
void DSPFunction::setSampleRate(double sampleRate_)
{
    // The new rate reaches parameter smoothing and the bypass fade only at the next prepare.
    sampleRate = sampleRate_;
}

int32 DSPFunction::getNumInputs()
{
    return numInputs;
}

int32 DSPFunction::getNumOutputs()
{
    return numOutputs;
}

void DSPFunction::setBlockSize(int32 maxSamples)
{
    blockSize = maxSamples;
}

int32 DSPFunction::getBlockSize()
{
    return blockSize;
}

void DSPFunction::setSampleSize(int32 sampleSize_)
{
    sampleSize = sampleSize_;
}

int32 DSPFunction::getSampleSize()
{
    return sampleSize;
}

int32 DSPFunction::getFunctionType()
{
    return functionType;
}

DSPFunction* DSPFunction::findFunction(int32 id)
{
    // A plain block matches only its own id; the method is virtual, so a derived block may search
    // further.
    return id == functionId ? this : nullptr;
}

int32 DSPFunction::getLatency()
{
    return latency;
}

int32 DSPFunction::getTailSamples()
{
    return tailSamples;
}

int32 DSPFunction::prepare()
{
    // Copies the rate into every parameter and prepares its smoothing. The first non-zero status
    // is returned at once, so later parameters and bypassFadeStep are left unprepared.
    const int32 count = parameters.size();
    for (int32 i = 0; i < count; ++i)
    {
        DSPParameter* p = parameters.at(i);
        if (!p)
            continue;
        p->sampleRate = sampleRate;
        // A link reads its source in the precision the source is prepared with now.
        if (p->modSource && p->modSource->source)
            p->modSource->sourceIsDouble = p->modSource->source->getSampleSize() != 0 ? 1 : 0;
        const int32 status = p->prepareSmoothing();
        if (status != 0)
            return status;
    }
    // Per-sample step of the crossfade gain. At 48000 Hz and 250 ms this is 1/(48000*0.001*250) =
    // 1/12000, so a fade lasts 12000 samples. A zero rate or fade length makes the step infinite,
    // and a fade then ends after one sample.
    bypassFadeStep = 1.0 / (sampleRate * 0.001 * bypassFadeMs);
    return 0;
}

int32 DSPFunction::releaseResources()
{
    return 0;
}

int32 DSPFunction::reset()
{
    // Nothing is cleared here; the next beginProcess zeroes the outputs before the bypass step and
    // the block's work.
    clearOutputsPending = true;
    return 0;
}

int32 DSPFunction::processDouble(double** inputs, double** outputs, int32 numSamples)
{
    // Recorded before any work, so feedback and modulation in other blocks read this call's
    // arrays. Those readers dereference the pointer array later, so it must stay valid until the
    // next call.
    lastOutputs = outputs;
    beginProcessDouble(inputs, outputs, numSamples);
    return 0;
}

int32 DSPFunction::processFloat(float** inputs, float** outputs, int32 numSamples)
{
    lastOutputs = outputs;
    beginProcessFloat(inputs, outputs, numSamples);
    return 0;
}

int32 DSPFunction::applyMixDouble(double** inputs, double** outputs, int32 numSamples)
{
    return applyMix(inputs, outputs, numSamples);
}

int32 DSPFunction::applyMixFloat(float** inputs, float** outputs, int32 numSamples)
{
    return applyMix(inputs, outputs, numSamples);
}

int32 DSPFunction::applyBypassFadeDouble(double** inputs, double** outputs, int32 numSamples)
{
    return applyBypassFade(inputs, outputs, numSamples);
}

int32 DSPFunction::applyBypassFadeFloat(float** inputs, float** outputs, int32 numSamples)
{
    return applyBypassFade(inputs, outputs, numSamples);
}

//------------------------------------------------------------------------
int32 DSPFunction::beginProcessDouble(double** inputs, double** outputs, int32 numSamples)
{
    return beginProcess(inputs, outputs, numSamples);
}

int32 DSPFunction::beginProcessFloat(float** inputs, float** outputs, int32 numSamples)
{
    return beginProcess(inputs, outputs, numSamples);
}

template <typename T>
int32 DSPFunction::beginProcess(T** inputs, T** outputs, int32 numSamples)
{
    // numSamples <= 0 gives 0 bytes, so the clear and copy steps below then do nothing.
    const std::size_t bytes = numSamples > 0 ? static_cast<std::size_t>(numSamples) * sizeof(T) : 0;

    // 1. Feedback from another block's last outputs into the inputs, in place.
    if (feedbackLink && feedbackLink->feedbackSource && inputs && numSamples > 0)
    {
        DSPFunction* source = feedbackLink->feedbackSource;
        const int32 count = getNumInputs();
        // The source's outputs are only read in the precision of this call.
        const bool samePrecision = (source->getSampleSize() != 0 ? 1 : 0) == precisionOf<T>();
        // Feedback needs the source's output count to equal this block's input count. It also
        // needs recorded outputs and matching precision; otherwise the inputs are left untouched.
        if (count > 0 && source->getNumOutputs() == count && source->lastOutputs && samePrecision)
        {
            T** sourceOutputs = typedLastOutputs<T>(source);
            const double gain = feedbackLink->feedbackGain;
            for (int32 c = 0; c < count; ++c)
            {
                T* in = inputs[c];
                const T* fb = sourceOutputs[c];
                if (!in || !fb)
                    continue;
                // Sample k takes the source's sample k - 1; sample 0 takes its last sample.
                const T last = fb[numSamples - 1];
                for (int32 k = numSamples - 1; k >= 1; --k)
                    in[k] = narrow<T>(static_cast<double>(in[k]) +
                                      gain * static_cast<double>(fb[k - 1]));
                in[0] = narrow<T>(static_cast<double>(in[0]) + gain * static_cast<double>(last));
            }
        }
    }

    // 2. Clear after reset.
    if (clearOutputsPending)
    {
        // Happens before the bypass step, which may overwrite these zeros with passed-through
        // input.
        zeroChannels(outputs, numOutputs, bytes);
        clearOutputsPending = false;
    }

    // 3. Bypass pass-through.
    if (!isOn(getParameterValue(kBypassParamIndex, 0)))
        return 0;
    // Reached only while Bypass is on. Generators and controllers output silence and renderers
    // have no outputs. Effects copy input i to outputs i, i+numInputs, and so on; for example, 1
    // input and 2 outputs puts the mono input on both.
    switch (functionType)
    {
        case kGenerator:
        case kController:
            zeroChannels(outputs, numOutputs, bytes);
            break;
        case kRenderer:
            break;
        default:
            // The copy needs at least as many outputs as inputs. With 2 inputs and 1 output
            // nothing is copied, and the outputs keep whatever they held.
            if (inputs && outputs && bytes > 0 && numInputs > 0 && numInputs <= numOutputs)
            {
                for (int32 i = 0; i < numInputs; ++i)
                {
                    for (int32 o = i; o < numOutputs; o += numInputs)
                    {
                        // memmove together with the pointer check allows in-place buffers; an
                        // output that is its own input needs no copy.
                        if (inputs[i] && outputs[o] && inputs[i] != outputs[o])
                            std::memmove(outputs[o], inputs[i], bytes);
                    }
                }
            }
            break;
    }
    return 0;
}

bool DSPFunction::isBypassed()
{
    // While a fade runs (state ±1) this returns false, so the work still runs and the fade has a
    // processed signal to blend.
    return bypassFadeState == 0 && isOn(getParameterValue(kBypassParamIndex, 0));
}

template <typename T>
bool DSPFunction::enterProcess(T** inputs, T** outputs, int32 numSamples)
{
    // Calls the base versions explicitly. BlockProtocol overrides processDouble/processFloat with
    // the function that calls this one, so a virtual call would recurse.
    if constexpr (std::is_same_v<T, double>)
        DSPFunction::processDouble(inputs, outputs, numSamples);
    else
        DSPFunction::processFloat(inputs, outputs, numSamples);
    // Checked after the base entry, so when the work is skipped the pass-through has already
    // filled the outputs.
    return !isBypassed();
}

template <typename T>
void DSPFunction::finishProcess(T** inputs, T** outputs, int32 numSamples)
{
    if constexpr (std::is_same_v<T, double>)
    {
        // Mix runs before the fade, so the fade blends the input against the already mixed output.
        if (mixActive)
            applyMixDouble(inputs, outputs, numSamples);
        if (bypassFadeState != 0)
            applyBypassFadeDouble(inputs, outputs, numSamples);
    }
    else
    {
        if (mixActive)
            applyMixFloat(inputs, outputs, numSamples);
        if (bypassFadeState != 0)
            applyBypassFadeFloat(inputs, outputs, numSamples);
    }
}

template <typename T>
void DSPFunction::silenceOutputs(T** outputs, int32 numSamples)
{
    zeroChannels(outputs, numOutputs,
                 numSamples > 0 ? static_cast<std::size_t>(numSamples) * sizeof(T) : 0);
}

// Explicit instantiations: these templates are defined only in this file, and BlockProtocol in the
// header calls them for both precisions.
template bool DSPFunction::enterProcess(float**, float**, int32);
template bool DSPFunction::enterProcess(double**, double**, int32);
template void DSPFunction::finishProcess(float**, float**, int32);
template void DSPFunction::finishProcess(double**, double**, int32);
template void DSPFunction::silenceOutputs(float**, int32);
template void DSPFunction::silenceOutputs(double**, int32);

template <typename T>
int32 DSPFunction::applyMix(T** inputs, T** outputs, int32 numSamples)
{
    const double mix = getParameterValue(kMixParamIndex, 0);
    // Mix 1.0 leaves the processed output as it is; a NaN mix also returns here unchanged.
    if (mix == 1.0 || std::isnan(mix))
        return 0;
    if (!inputs || !outputs || numSamples <= 0)
        return 0;
    // Output channel i pairs with input channel i; input channels without an output are skipped.
    int32 channels = getNumInputs();
    const int32 outs = getNumOutputs();
    if (outs < channels)
        channels = outs;
    // Example: mix 0.25, input 1.0 and processed output 0.0 give 1.0*0.75 + 0.0*0.25 = 0.75.
    const double dry = 1.0 - mix;
    for (int32 i = 0; i < channels; ++i)
    {
        const T* in = inputs[i];
        T* out = outputs[i];
        if (!in || !out)
            continue;
        for (int32 k = 0; k < numSamples; ++k)
            out[k] =
                narrow<T>(static_cast<double>(in[k]) * dry + static_cast<double>(out[k]) * mix);
    }
    return 0;
}

template <typename T>
int32 DSPFunction::applyBypassFade(T** inputs, T** outputs, int32 numSamples)
{
    // Matches setFoundParameter, which starts fades only for effects.
    if (functionType != kEffect)
        return 0;
    const bool haveBuffers = inputs != nullptr && outputs != nullptr;
    // Input i blends into every output o with o ≡ i mod numInputs, the same fan-out that
    // beginProcess uses for pass-through.
    const int32 pairs = numInputs < numOutputs ? numInputs : numOutputs;
    for (int32 k = 0; k < numSamples; ++k)
    {
        // The gain is read before the sample is written and stepped after it. g weights the
        // processed output and 1-g the input: g 0.75, input 1.0 and output 0.0 give 0.25.
        const double g = bypassFadeGain;
        if (haveBuffers)
        {
            for (int32 i = 0; i < pairs; ++i)
            {
                const T* in = inputs[i];
                if (!in)
                    continue;
                const double x = static_cast<double>(in[k]);
                for (int32 o = i; o < numOutputs; o += numInputs)
                {
                    T* out = outputs[o];
                    if (out)
                        out[k] = narrow<T>((1.0 - g) * x + g * static_cast<double>(out[k]));
                }
            }
        }
        // Fading towards bypass: when the gain would drop below zero it is pinned at 0, the fade
        // ends, and reset() schedules an output clear for the next call. The rest of this call
        // blends with gain 0, giving pure input.
        if (bypassFadeState == -1)
        {
            const double next = g - bypassFadeStep;
            if (next < 0.0 || std::isnan(next))
            {
                bypassFadeGain = 0.0;
                bypassFadeState = 0;
                reset();
            }
            else
            {
                bypassFadeGain = next;
            }
        }
        else if (bypassFadeState == 1)
        {
            // Fading back in: the gain stops at 1.0 and the fade ends. The remaining samples of
            // the call then keep the processed output unchanged.
            const double next = g + bypassFadeStep;
            if (next > 1.0)
            {
                bypassFadeGain = 1.0;
                bypassFadeState = 0;
            }
            else
            {
                bypassFadeGain = next;
            }
        }
    }
    return 0;
}

//------------------------------------------------------------------------
// Parameters
//------------------------------------------------------------------------
void DSPFunction::addParameter(int32 index, const char16* name, double defaultValue,
                               double minValue, double maxValue, int32 flags)
{
    // kParamPerInput gives numInputs consecutive keys and is checked first; kParamPerInputOutput
    // gives numInputs*numOutputs keys. Example: 2 inputs, 3 outputs, index 5, per input gives keys
    // 30 and 31. A block with no inputs gets no per-input parameter.
    int32 count = 1;
    if ((flags & kParamPerInput) != 0)
        count = numInputs;
    else if ((flags & kParamPerInputOutput) != 0)
        count = numInputs * numOutputs;
    const int32 base = parameterKey(index, 0);
    for (int32 i = 0; i < count; ++i)
    {
        auto* p = new DSPParameter(base + i, name, defaultValue, flags);
        p->setRange(minValue, maxValue);
        // All channels share baseKey, so a parameter's channel is key - baseKey.
        p->baseKey = base;
        parameters.add(p);
    }
}

void DSPFunction::addParameter(int32 index, const char16* name, double defaultValue, int32 flags)
{
    addParameter(index, name, defaultValue, kParamRangeMin, kParamRangeMax, flags);
}

DSPParameter* DSPFunction::findParameter(int32 index, int32 channel) const
{
    return parameters.find(parameterKey(index, channel));
}

void DSPFunction::setParameter(int32 index, int32 channel, double value, bool updateDefault,
                               bool force)
{
    // An unknown (index, channel) is ignored.
    DSPParameter* p = parameters.find(parameterKey(index, channel));
    if (!p)
        return;
    setFoundParameter(p, index, value, updateDefault, force);
}

void DSPFunction::setFoundParameter(DSPParameter* p, int32 index, double value, bool updateDefault,
                                    bool force)
{
    // A linked parameter with a non-zero group sets every linked member of that group, itself
    // included, to the same value; group 0 means unlinked.
    if ((p->flags & kParamLinked) != 0 && p->linkGroup != 0)
    {
        const int32 group = p->linkGroup;
        const int32 count = parameters.size();
        for (int32 i = 0; i < count; ++i)
        {
            DSPParameter* member = parameters.at(i);
            if (member && (member->flags & kParamLinked) != 0 && member->linkGroup == group)
                member->setValue(value, updateDefault, force);
        }
    }
    else
    {
        p->setValue(value, updateDefault, force);
    }

    // The side effects follow the value passed in. Setting Bypass again restarts the fade in that
    // direction without resetting bypassFadeGain, so the fade continues from the current gain.
    if (index == kBypassParamIndex)
    {
        if (functionType == kEffect)
            bypassFadeState = isOn(value) ? -1 : 1;
    }
    else if (index == kMixParamIndex)
    {
        // A mix below 1.0, or NaN, turns on the mix step in finishProcess; values of 1.0 or above
        // turn it off.
        mixActive = value < 1.0 || std::isnan(value);
    }
}

void DSPFunction::setParameter(int32 index, double value, bool updateDefault, bool force)
{
    setParameter(index, 0, value, updateDefault, force);
}

void DSPFunction::setParameterSmoothing(int32 index, int32 on)
{
    setParameterSmoothing(index, 0, on);
}

void DSPFunction::setParameterSmoothing(int32 index, int32 channel, int32 on)
{
    if (DSPParameter* p = parameters.find(parameterKey(index, channel)))
        p->smoothingOn = on;
}

void DSPFunction::setParameterLinkGroup(int32 index, int32 group)
{
    setParameterLinkGroup(index, 0, group);
}

void DSPFunction::setParameterLinkGroup(int32 index, int32 channel, int32 group)
{
    if (DSPParameter* p = parameters.find(parameterKey(index, channel)))
        p->linkGroup = group;
}

ModSource* DSPFunction::connectModulation(DSPFunction* source, int32 index, int32 modulationMode,
                                          int32 reserved)
{
    return connectModulation(source, index, 0, modulationMode, reserved);
}

ModSource* DSPFunction::connectModulation(DSPFunction* source, int32 index, int32 channel,
                                          int32 modulationMode, int32 reserved)
{
    // Only parameters flagged kParamModulatable accept a link; for any other the result is null.
    DSPParameter* p = parameters.find(parameterKey(index, channel));
    if (!p || (p->flags & kParamModulatable) == 0)
        return nullptr;
    // The parameter owns its link, so a pointer returned earlier for this parameter is invalid
    // after this line. reserved is passed on as a double.
    delete p->modSource;
    p->modSource = new ModSource(source, modulationMode, static_cast<double>(reserved), 1);
    hasModulation = true;
    // Other modulatable members of the group are only marked linkedModulated and get no ModSource
    // of their own.
    if ((p->flags & kParamLinked) != 0 && p->linkGroup != 0)
    {
        const int32 group = p->linkGroup;
        const int32 count = parameters.size();
        const int32 needed = kParamLinked | kParamModulatable;
        for (int32 i = 0; i < count; ++i)
        {
            DSPParameter* member = parameters.at(i);
            if (member && member->linkGroup == group && (member->flags & needed) == needed)
                member->linkedModulated = true;
        }
    }
    // Rebuilt on every connection, so the cached list and its revision match the parameter list.
    collectModulatedParameters();
    return p->modSource;
}

int32 DSPFunction::parameterIndexOf(const DSPParameter* p) const
{
    // Undoes parameterKey: baseKey 30 with 2 inputs and 3 outputs gives index 30/6 = 5.
    if (numInputs != 0 && numOutputs != 0)
        return static_cast<int32>(static_cast<uint32>(p->baseKey) /
                                  static_cast<uint32>(numInputs * numOutputs));
    return p->baseKey;
}

void DSPFunction::collectModulatedParameters()
{
    modulatedParameters.clear();
    const int32 count = parameters.size();
    for (int32 i = 0; i < count; ++i)
    {
        DSPParameter* p = parameters.at(i);
        if (!p || (p->flags & kParamModulatable) == 0 || !p->modSource)
            continue;
        const int32 index = parameterIndexOf(p);
        // parameterKey(index, channel) then gives back p's own key, so target is normally p
        // itself.
        const int32 channel = p->key - p->baseKey;
        modulatedParameters.push_back({i, index, parameters.find(parameterKey(index, channel))});
    }
    // The cache stays in use only while parameters.revision is unchanged; after any change
    // applyModulation walks the whole list.
    modulatedRevision = parameters.revision;
    modulatedValid = true;
}

void DSPFunction::applyModulation(int32 sampleIndex)
{
    // The modulated value is rounded through the block's own sample type before it is set.
    if (sampleSize == 0)
        applyModulationT<float>(sampleIndex);
    else
        applyModulationT<double>(sampleIndex);
}

template <typename T>
void DSPFunction::applyModulationT(int32 sampleIndex)
{
    // Parameters without a link are passed over: while the list is as connectModulation left
    // it, only the linked ones (in list order) are visited, with the parameter that setParameter
    // would find for them looked up in advance.
    if (modulatedValid && modulatedRevision == parameters.revision)
    {
        for (const ModulatedParameter& m : modulatedParameters)
            modulateParameter<T>(parameters.at(m.position), sampleIndex, m.target, m.index);
        return;
    }

    const int32 count = parameters.size();
    for (int32 i = 0; i < count; ++i)
    {
        DSPParameter* p = parameters.at(i);
        if (!p || (p->flags & kParamModulatable) == 0 || !p->modSource)
            continue;
        const int32 index = parameterIndexOf(p);
        const int32 channel = p->key - p->baseKey;
        modulateParameter<T>(p, sampleIndex, parameters.find(parameterKey(index, channel)), index);
    }
}

template <typename T>
inline void DSPFunction::modulateParameter(DSPParameter* p, int32 sampleIndex, DSPParameter* target,
                                           int32 index)
{
    if (!p || (p->flags & kParamModulatable) == 0 || !p->modSource)
        return;
    ModSource* link = p->modSource;
    DSPFunction* source = link->source;
    // ModSource::isActive, inline: a source is set and its "Bypass" is zero or NaN.
    if (!source)
        return;
    // The source's Bypass parameter is cached in the link and looked up again only when the source
    // or its parameter revision changes.
    if (link->bypassOwner != source || link->bypassRevision != source->parameters.revision)
    {
        link->bypassParameter = source->findParameter(kBypassParamIndex, 0);
        link->bypassOwner = source;
        link->bypassRevision = source->parameters.revision;
    }
    // A source without a Bypass parameter counts as active.
    if (isOn(link->bypassParameter ? link->bypassParameter->getValue() : 0.0))
        return;
    // A source that has not run (or whose outputs went away) leaves the value as it is.
    if (!source->lastOutputs || source->getNumOutputs() < 1)
        return;
    // A false tick() leaves the value unchanged for this sample.
    if (!link->tick())
        return;
    // ModSource::readSource, inline, with the source's outputs known to be there.
    double s = 0.0;
    // Reads the source's channel 0 at sampleIndex; a negative index modulates with 0.0.
    // sampleIndex must lie within the source's last call.
    if (sampleIndex >= 0)
    {
        if (link->sourceIsDouble != 0)
        {
            const double* channel = source->lastOutputsDouble()[0];
            s = channel ? channel[sampleIndex] : 0.0;
        }
        else
        {
            const float* channel = source->lastOutputsFloat()[0];
            s = channel ? static_cast<double>(channel[sampleIndex]) : 0.0;
        }
    }
    bool updateDefault = true;
    const double v =
        static_cast<double>(static_cast<T>(modulatedValue(*link, *p, s, updateDefault)));
    setModulatedValue(target, index, v, updateDefault);
}

DSPFunction::ModulationPass DSPFunction::beginModulation()
{
    // Without the list connectModulation left (or with a source whose "Bypass" would glide and
    // so change within the call) every sample takes the full path.
    if (!modulatedValid || modulatedRevision != parameters.revision)
        return ModulationPass(this, false);
    for (ModulatedParameter& m : modulatedParameters)
    {
        // The per-call look-ups are cleared first, so an inactive entry never keeps pointers from
        // an earlier call.
        m.parameter = parameters.at(m.position);
        m.link = nullptr;
        m.samplesDouble = nullptr;
        m.samplesFloat = nullptr;
        m.active = false;
        DSPParameter* p = m.parameter;
        if (!p || (p->flags & kParamModulatable) == 0 || !p->modSource)
            continue;
        ModSource* link = p->modSource;
        DSPFunction* source = link->source;
        if (!source)
            continue;
        DSPParameter* bypass = source->findParameter(kBypassParamIndex, 0);
        // A source whose Bypass is still smoothing could switch during the call, so the whole pass
        // falls back to the per-sample path.
        if (bypass && bypass->smoothingApplies())
            return ModulationPass(this, false);
        // A bypassed source, or one without recorded outputs, leaves the entry inactive for the
        // whole call, as modulateParameter would for each sample.
        if (isOn(bypass ? bypass->value : 0.0))
            continue;
        if (!source->lastOutputs || source->getNumOutputs() < 1)
            continue;
        m.link = link;
        m.active = true;
        // sourceIsDouble, set in prepare, chooses which typed pointer is kept.
        if (link->sourceIsDouble != 0)
            m.samplesDouble = source->lastOutputsDouble()[0];
        else
            m.samplesFloat = source->lastOutputsFloat()[0];
    }
    return ModulationPass(this, true);
}

//------------------------------------------------------------------------
// Kinds
//------------------------------------------------------------------------
Controller::Controller(int32 id) : DSPFunction(id, 0, 1)
{
    // The kind is set after the base constructor, which ran with kEffect. The reserved parameters
    // were added with 0 inputs, so their keys equal their indices.
    functionType = kController;
}

Controller::~Controller() = default;

int32 Controller::getNumInputs()
{
    // The overrides return constants that do not depend on the numInputs and numOutputs fields,
    // which parameterKey and the processing loops use.
    return 0;
}

int32 Controller::getNumOutputs()
{
    return 1;
}

int32 Controller::getFunctionType()
{
    return kController;
}

Generator::Generator(int32 id, int32 numOutputs_) : DSPFunction(id, 0, numOutputs_)
{
    functionType = kGenerator;
}

Generator::~Generator() = default;

int32 Generator::getNumInputs()
{
    return 0;
}

int32 Generator::getFunctionType()
{
    return kGenerator;
}

Renderer::Renderer(int32 id, int32 numInputs_) : DSPFunction(id, numInputs_, 0)
{
    // With 0 outputs, the bypass step and silenceOutputs leave a renderer's output array
    // untouched.
    functionType = kRenderer;
}

Renderer::~Renderer() = default;

int32 Renderer::getNumOutputs()
{
    return 0;
}

int32 Renderer::getFunctionType()
{
    return kRenderer;
}

} // namespace DSPLib
} // namespace TOLVEK
