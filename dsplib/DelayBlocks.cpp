#include "dsplib/DelayBlocks.h"

#include <cstring>

namespace TOLVEK {
namespace DSPLib {

namespace {

// Silence on every output channel: a block asked to process without its line has no history.
template <typename T>
void zeroOutputs(T** outputs, int32 numChannels, int32 numSamples)
{
    if (!outputs || numSamples <= 0)
        return;
    for (int32 c = 0; c < numChannels; ++c)
        if (outputs[c])
            std::memset(outputs[c], 0, static_cast<size_t>(numSamples) * sizeof(T));
}

} // namespace

//------------------------------------------------------------------------
// SmplDelay
//------------------------------------------------------------------------
SmplDelay::SmplDelay(int32 id, int32 numChannels, int32 delaySamples_)
    : DSPFunction(id, numChannels, numChannels), delaySamples(delaySamples_)
{
    addParameter(0, u"DelaySamples", static_cast<double>(delaySamples_), 0.0, kMaxDelaySamples,
                 kParamFlag2);
}

SmplDelay::~SmplDelay()
{
    // An owner that drops a prepared block without releasing it must not leak the line.
    releaseResources();
}

int32 SmplDelay::prepare()
{
    // A second preparation replaces the line instead of leaking it.
    releaseResources();

    delaySamples = static_cast<int32>(getParameterValue(0, 0));
    delayLine = new DelayLine(numInputs, delaySamples + 1, sampleSize, sampleRate);
    channelTaps = new DelayTap*[numInputs > 0 ? numInputs : 0];
    for (int32 c = 0; c < numInputs; ++c)
        channelTaps[c] = delayLine->getTap(delaySamples, c, 1, 0, false);
    return DSPFunction::prepare();
}

int32 SmplDelay::releaseResources()
{
    delete delayLine;
    delayLine = nullptr;
    delete[] channelTaps;
    channelTaps = nullptr;
    return 0;
}

int32 SmplDelay::reset()
{
    if (delayLine)
        delayLine->clear();
    return DSPFunction::reset();
}

int32 SmplDelay::processDouble(double** inputs, double** outputs, int32 numSamples)
{
    DSPFunction::processDouble(inputs, outputs, numSamples);
    if (isBypassed())
        return 0;
    processDelayDouble(inputs, outputs, numSamples);
    return endProcessDouble(inputs, outputs, numSamples);
}

int32 SmplDelay::processFloat(float** inputs, float** outputs, int32 numSamples)
{
    DSPFunction::processFloat(inputs, outputs, numSamples);
    if (isBypassed())
        return 0;
    processDelayFloat(inputs, outputs, numSamples);
    return endProcessFloat(inputs, outputs, numSamples);
}

int32 SmplDelay::processDelayDouble(double** inputs, double** outputs, int32 numSamples)
{
    return work(inputs, outputs, numSamples);
}

int32 SmplDelay::processDelayFloat(float** inputs, float** outputs, int32 numSamples)
{
    return work(inputs, outputs, numSamples);
}

template <typename T>
int32 SmplDelay::work(T** inputs, T** outputs, int32 numSamples)
{
    if (!delayLine)
    {
        zeroOutputs(outputs, numOutputs, numSamples);
        return 0;
    }
    DelayLine& line = *delayLine;
    for (int32 c = 0; c < numInputs; ++c)
    {
        DelayTap& tap = *channelTaps[c];
        const T* in = inputs[c];
        T* out = outputs[c];
        for (int32 j = 0; j < numSamples; ++j)
        {
            line.write(static_cast<double>(in[j]), c);
            out[j] = static_cast<T>(tap.read());
        }
    }
    return 0;
}

//------------------------------------------------------------------------
// Delay
//------------------------------------------------------------------------
Delay::Delay(int32 id, int32 numChannels, int32 maxDelayMs_)
    : DSPFunction(id, numChannels, numChannels), maxDelayMs(maxDelayMs_)
{
    addParameter(0, u"DelayMs", 100.0, 0.0, static_cast<double>(maxDelayMs_),
                 kParamPerInput | kParamLinked);
    addParameter(1, u"Gain", 1.0, -1.0, 1.0, kParamPerInput);
}

Delay::~Delay()
{
    // An owner that drops a prepared block without releasing it must not leak the line.
    releaseResources();
}

int32 Delay::prepare()
{
    // A second preparation replaces the line instead of leaking it.
    releaseResources();

    samplesPerMs = sampleRate * 0.001;
    const int32 length = static_cast<int32>(maxDelayMs * samplesPerMs) + 1;
    delayLine = new DelayLine(numInputs, length, sampleSize, sampleRate);
    return DSPFunction::prepare();
}

int32 Delay::releaseResources()
{
    delete delayLine;
    delayLine = nullptr;
    return 0;
}

int32 Delay::reset()
{
    if (delayLine)
        delayLine->clear();
    return DSPFunction::reset();
}

int32 Delay::processDouble(double** inputs, double** outputs, int32 numSamples)
{
    DSPFunction::processDouble(inputs, outputs, numSamples);
    if (isBypassed())
        return 0;
    processDelayDouble(inputs, outputs, numSamples);
    return endProcessDouble(inputs, outputs, numSamples);
}

int32 Delay::processFloat(float** inputs, float** outputs, int32 numSamples)
{
    DSPFunction::processFloat(inputs, outputs, numSamples);
    if (isBypassed())
        return 0;
    processDelayFloat(inputs, outputs, numSamples);
    return endProcessFloat(inputs, outputs, numSamples);
}

int32 Delay::processDelayDouble(double** inputs, double** outputs, int32 numSamples)
{
    return work(inputs, outputs, numSamples);
}

int32 Delay::processDelayFloat(float** inputs, float** outputs, int32 numSamples)
{
    return work(inputs, outputs, numSamples);
}

template <typename T>
int32 Delay::work(T** inputs, T** outputs, int32 numSamples)
{
    if (!delayLine)
    {
        zeroOutputs(outputs, numOutputs, numSamples);
        return 0;
    }
    DelayLine& line = *delayLine;
    const double spm = samplesPerMs;
    for (int32 c = 0; c < numInputs; ++c)
    {
        const double g = getParameterValue(1, c);
        // "DelayMs" is read every sample; only its key lookup is done once per call.
        DSPParameter* delayMs = findParameter(0, c);
        const T* in = inputs[c];
        T* out = outputs[c];
        for (int32 j = 0; j < numSamples; ++j)
        {
            const double ms = delayMs ? delayMs->getValue() : 0.0;
            const int32 d = static_cast<int32>(ms * spm);
            DelayTap* tap = line.getTap(d, c, 1, 0, true);
            line.write(static_cast<double>(in[j]), c);
            out[j] = static_cast<T>(tap->read() * g);
        }
    }
    return 0;
}

} // namespace DSPLib
} // namespace TOLVEK
