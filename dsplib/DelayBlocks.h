#pragma once
// Delay blocks on a DelayLine:
//  - SmplDelay: a whole number of samples ("DelaySamples", read in prepare), no gain, no fade.
//  - Delay: a time in ms ("DelayMs", per channel, read every sample and rounded down to whole
//    samples) with a per-channel "Gain" read once per process call. A changed delay time glides
//    over the line's tap crossfade.
// Each block builds its line in prepare and frees it in releaseResources.

#include "dsplib/DSPFunction.h"
#include "dsplib/DelayLine.h"

namespace TOLVEK {
namespace DSPLib {

//------------------------------------------------------------------------
class SmplDelay : public DSPFunction
{
public:
    static constexpr double kMaxDelaySamples = 65536.0;

    SmplDelay(int32 id, int32 numChannels, int32 delaySamples);
    ~SmplDelay() override;

    int32 prepare() override;
    int32 releaseResources() override;
    int32 reset() override;
    int32 processDouble(double** inputs, double** outputs, int32 numSamples) override;
    int32 processFloat(float** inputs, float** outputs, int32 numSamples) override;

    int32 processDelayDouble(double** inputs, double** outputs, int32 numSamples);
    int32 processDelayFloat(float** inputs, float** outputs, int32 numSamples);

    int32 delaySamples;
    DelayLine* delayLine = nullptr;
    DelayTap** channelTaps = nullptr;

private:
    template <typename T>
    int32 work(T** inputs, T** outputs, int32 numSamples);
};

//------------------------------------------------------------------------
class Delay : public DSPFunction
{
public:
    Delay(int32 id, int32 numChannels, int32 maxDelayMs);
    ~Delay() override;

    int32 prepare() override;
    int32 releaseResources() override;
    int32 reset() override;
    int32 processDouble(double** inputs, double** outputs, int32 numSamples) override;
    int32 processFloat(float** inputs, float** outputs, int32 numSamples) override;

    int32 processDelayDouble(double** inputs, double** outputs, int32 numSamples);
    int32 processDelayFloat(float** inputs, float** outputs, int32 numSamples);

    int32 maxDelayMs;
    double samplesPerMs = 0.0;
    DelayLine* delayLine = nullptr;

private:
    template <typename T>
    int32 work(T** inputs, T** outputs, int32 numSamples);
};

} // namespace DSPLib
} // namespace TOLVEK
