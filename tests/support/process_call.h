#pragma once
// The ProcessData of one process call over one input and one output bus, for the test hosts,
// the benchmarks and the fuzz targets.

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <type_traits>

namespace orbisan::test {

// Sample is double (64-bit buffers) or float (32-bit buffers). `data` points into the object.
template <typename Sample>
struct ProcessCall
{
    ProcessCall(Sample** in, Steinberg::int32 inChannels, Sample** out,
                Steinberg::int32 outChannels, Steinberg::int32 numSamples)
    {
        using namespace Steinberg::Vst;
        inBus.numChannels = inChannels;
        outBus.numChannels = outChannels;
        if constexpr (std::is_same_v<Sample, double>)
        {
            inBus.channelBuffers64 = in;
            outBus.channelBuffers64 = out;
            data.symbolicSampleSize = kSample64;
        }
        else
        {
            inBus.channelBuffers32 = in;
            outBus.channelBuffers32 = out;
            data.symbolicSampleSize = kSample32;
        }
        data.processMode = kRealtime;
        data.numSamples = numSamples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }
    ProcessCall(const ProcessCall&) = delete;
    ProcessCall& operator=(const ProcessCall&) = delete;

    Steinberg::Vst::AudioBusBuffers inBus{};
    Steinberg::Vst::AudioBusBuffers outBus{};
    Steinberg::Vst::ProcessData data{};
};

} // namespace orbisan::test
