#include "dsplib/DelayBlocks.h"

#include "pluginterfaces/base/fstrdefs.h"

namespace TOLVEK {
namespace DSPLib {

//------------------------------------------------------------------------
// SmplDelay
//------------------------------------------------------------------------
SmplDelay::SmplDelay(int32 id, int32 numChannels, int32 delaySamples_)
    : BlockProtocol(id, numChannels, numChannels), delaySamples(delaySamples_)
{
    addParameter(kDelaySamplesIndex, STR16("DelaySamples"), static_cast<double>(delaySamples_), 0.0,
                 kMaxDelaySamples, kParamFlag2);
}

SmplDelay::~SmplDelay() = default;

int32 SmplDelay::prepare()
{
    // A second preparation replaces the line.
    releaseResources();

    delaySamples = static_cast<int32>(getParameterValue(kDelaySamplesIndex, 0));
    delayLine = std::make_unique<DelayLine>(numInputs, delaySamples + 1, sampleSize, sampleRate);
    channelTaps = std::make_unique<DelayTap*[]>(static_cast<size_t>(numInputs > 0 ? numInputs : 0));
    for (int32 c = 0; c < numInputs; ++c)
        channelTaps[c] = delayLine->getTap(delaySamples, c, 1, 0, false);
    return DSPFunction::prepare();
}

int32 SmplDelay::releaseResources()
{
    channelTaps.reset();
    delayLine.reset();
    return 0;
}

int32 SmplDelay::reset()
{
    if (delayLine)
        delayLine->clear();
    return DSPFunction::reset();
}

template <typename T>
int32 SmplDelay::work(T** inputs, T** outputs, int32 numSamples)
{
    if (!delayLine)
    {
        // Without its line the block has no history.
        silenceOutputs(outputs, numSamples);
        return 0;
    }
    for (int32 c = 0; c < numInputs; ++c)
        delayLine->writeAndRead(*channelTaps[c], inputs[c], outputs[c], numSamples, 1.0);
    return 0;
}

template int32 SmplDelay::work(float**, float**, int32);
template int32 SmplDelay::work(double**, double**, int32);

//------------------------------------------------------------------------
// Delay
//------------------------------------------------------------------------
Delay::Delay(int32 id, int32 numChannels, int32 maxDelayMs_)
    : BlockProtocol(id, numChannels, numChannels), maxDelayMs(maxDelayMs_)
{
    addParameter(kDelayMsIndex, STR16("DelayMs"), 100.0, 0.0, static_cast<double>(maxDelayMs_),
                 kParamPerInput | kParamLinked);
    addParameter(kGainIndex, STR16("Gain"), 1.0, -1.0, 1.0, kParamPerInput);
}

Delay::~Delay() = default;

int32 Delay::prepare()
{
    // A second preparation replaces the line.
    releaseResources();

    samplesPerMs = sampleRate * 0.001;
    const int32 length = delaySamplesFor(maxDelayMs) + 1;
    delayLine = std::make_unique<DelayLine>(numInputs, length, sampleSize, sampleRate);
    return DSPFunction::prepare();
}

int32 Delay::releaseResources()
{
    delayLine.reset();
    return 0;
}

int32 Delay::reset()
{
    if (delayLine)
        delayLine->clear();
    return DSPFunction::reset();
}

template <typename T>
int32 Delay::work(T** inputs, T** outputs, int32 numSamples)
{
    if (!delayLine)
    {
        // Without its line the block has no history.
        silenceOutputs(outputs, numSamples);
        return 0;
    }
    DelayLine& line = *delayLine;
    for (int32 c = 0; c < numInputs; ++c)
    {
        const double g = getParameterValue(kGainIndex, c);
        // "DelayMs" is read every sample; only its key lookup is done once per call.
        DSPParameter* delayMs = findParameter(kDelayMsIndex, c);
        const T* in = inputs[c];
        T* out = outputs[c];
        // A delay that reads the same at every sample (no glide) and a tap settled on it need
        // no per-sample placement: the rest of the call runs through the line in one go.
        const bool steadyDelay = !delayMs || !delayMs->smoothingApplies();
        for (int32 j = 0; j < numSamples; ++j)
        {
            const int32 d = delaySamplesFor(delayMs ? delayMs->getValue() : 0.0);
            DelayTap* tap = line.getTap(d, c, 1, 0, true);
            if (steadyDelay && !tap->fading && tap->currentDelay == d)
            {
                line.writeAndRead(*tap, in + j, out + j, numSamples - j, g);
                break;
            }
            line.write(static_cast<double>(in[j]), c);
            out[j] = static_cast<T>(tap->read() * g);
        }
    }
    return 0;
}

template int32 Delay::work(float**, float**, int32);
template int32 Delay::work(double**, double**, int32);

} // namespace DSPLib
} // namespace TOLVEK
