#pragma once
// Delay blocks on a DelayLine:
//  - SmplDelay: a whole number of samples ("DelaySamples", read in prepare), no gain, no fade.
//  - Delay: a time in ms ("DelayMs", per channel, read every sample and rounded down to whole
//    samples) with a per-channel "Gain" read once per process call. A changed delay time glides
//    over the line's tap crossfade.
// Each block builds its line in prepare and frees it in releaseResources.

#include "dsplib/DSPFunction.h"
#include "dsplib/DelayLine.h"

#include <memory>

namespace TOLVEK {
namespace DSPLib {

//------------------------------------------------------------------------
class SmplDelay : public BlockProtocol<SmplDelay>
{
public:
    static constexpr double kMaxDelaySamples = 65536.0;
    static constexpr int32 kDelaySamplesIndex = 0;

    SmplDelay(int32 id, int32 numChannels, int32 delaySamples);
    ~SmplDelay() override;

    int32 prepare() override;
    int32 releaseResources() override;
    int32 reset() override;

    // The block's own work, without the process protocol.
    template <typename T>
    int32 work(T** inputs, T** outputs, int32 numSamples);

    int32 delaySamples;
    std::unique_ptr<DelayLine> delayLine;
    std::unique_ptr<DelayTap*[]> channelTaps; // one per input channel, on delayLine
};

//------------------------------------------------------------------------
class Delay : public BlockProtocol<Delay>
{
public:
    static constexpr int32 kDelayMsIndex = 0;
    static constexpr int32 kGainIndex = 1;

    Delay(int32 id, int32 numChannels, int32 maxDelayMs);
    ~Delay() override;

    int32 prepare() override;
    int32 releaseResources() override;
    int32 reset() override;

    // Whole samples a delay of `ms` milliseconds takes at the prepared sample rate (rounded
    // down, as every sample of the work rounds "DelayMs").
    int32 delaySamplesFor(double ms) const { return static_cast<int32>(ms * samplesPerMs); }

    // The block's own work, without the process protocol.
    template <typename T>
    int32 work(T** inputs, T** outputs, int32 numSamples);

    int32 maxDelayMs;
    double samplesPerMs = 0.0;
    std::unique_ptr<DelayLine> delayLine;
};

} // namespace DSPLib
} // namespace TOLVEK
