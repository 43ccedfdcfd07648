#pragma once
// A processor driven as a host drives it, for the fuzz targets: stereo in and out at 48 kHz,
// 64-bit blocks, state saved and restored through memory streams.

#include "fuzz/FuzzSupport.h"
#include "source/processor/PlugProcessor.h"
#include "tests/support/process_call.h"

#include "public.sdk/source/common/memorystream.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <array>
#include <cmath>

namespace orbisan::fuzz {

using namespace Steinberg;
using namespace Steinberg::Vst;

class ProcessorRig
{
public:
    static constexpr int32 kBlock = 512;
    static constexpr double kRate = 48000.0;
    // The test signal peaks at 0.75 and the widener keeps its output near the input's level
    // whatever its settings; far above that, something runs away.
    static constexpr double kMaxOutput = 8.0;
    using State = std::array<std::uint8_t, StateBytes::kSize>;
    enum Mode
    {
        kInactive,
        kActive, // activated, and past the start of the fade-in
    };

    explicit ProcessorRig(Mode mode) : processor(owned(new PlugProcessor))
    {
        FUZZ_CHECK(processor->initialize(nullptr) == kResultOk);
        SpeakerArrangement in = SpeakerArr::kStereo;
        SpeakerArrangement out = SpeakerArr::kStereo;
        FUZZ_CHECK(processor->setBusArrangements(&in, 1, &out, 1) == kResultOk);
        ProcessSetup setup{kRealtime, kSample64, kBlock, kRate};
        FUZZ_CHECK(processor->setupProcessing(setup) == kResultOk);
        initialState = getState();
        if (mode == kActive)
        {
            FUZZ_CHECK(processor->setActive(true) == kResultOk);
            active = true;
            run(4);
        }
    }

    ~ProcessorRig()
    {
        if (active)
            processor->setActive(false);
        processor->terminate();
    }

    // Restores the new processor's state and then `bytes`, each through setState: the first is
    // accepted, the second accepted when whole and refused otherwise. Every input thus starts
    // from the same values.
    void restore(const StateBytes& bytes)
    {
        FUZZ_CHECK(setState(initialState.data(), initialState.size()) == kResultOk);
        FUZZ_CHECK(setState(bytes.data, bytes.size) ==
                   (bytes.complete() ? kResultOk : kResultFalse));
    }

    // getState after restore(bytes) gives the stream's values, the header written as 0 and the
    // bypass word as 1 or 0, when the stream was whole; otherwise it was refused and getState
    // gives the new processor's state unchanged.
    void checkRestored(const StateBytes& bytes)
    {
        State expected = initialState;
        if (bytes.complete())
        {
            std::memcpy(expected.data() + StateBytes::kValuesAt, bytes.data + StateBytes::kValuesAt,
                        8 * bytes.wholeValues());
            const std::int32_t word = bytes.bypass() ? 1 : 0;
            std::memcpy(expected.data() + StateBytes::kBypassAt, &word, sizeof word);
        }
        FUZZ_CHECK(getState() == expected);
    }

    // Runs `blocks` blocks of a two-tone stereo signal; every output sample must be finite and
    // below kMaxOutput.
    void run(int32 blocks)
    {
        for (int32 b = 0; b < blocks; ++b)
        {
            for (int32 c = 0; c < 2; ++c)
                for (int32 i = 0; i < kBlock; ++i)
                {
                    const double t = static_cast<double>(position + i) / kRate;
                    input[c][i] = 0.5 * std::sin(2 * M_PI * (440.0 + 250.0 * c) * t) +
                                  0.25 * std::sin(2 * M_PI * 60.0 * t);
                }
            position += kBlock;
            double* in[2] = {input[0].data(), input[1].data()};
            double* out[2] = {output[0].data(), output[1].data()};
            orbisan::test::ProcessCall<double> call(in, 2, out, 2, kBlock);
            FUZZ_CHECK(processor->process(call.data) == kResultOk);
            for (const auto& channel : output)
                for (double s : channel)
                    FUZZ_CHECK(std::isfinite(s) && std::fabs(s) < kMaxOutput);
        }
    }

private:
    tresult setState(const std::uint8_t* data, std::size_t size)
    {
        MemoryStream stream(const_cast<std::uint8_t*>(data), static_cast<TSize>(size));
        return processor->setState(&stream);
    }

    State getState()
    {
        MemoryStream stream;
        FUZZ_CHECK(processor->getState(&stream) == kResultOk);
        State state{};
        FUZZ_CHECK(stream.getSize() == static_cast<TSize>(state.size()));
        std::memcpy(state.data(), stream.getData(), state.size());
        return state;
    }

    IPtr<PlugProcessor> processor;
    State initialState{}; // what the new processor saves
    bool active = false;
    int64 position = 0; // of the test signal, in samples
    std::array<std::array<double, kBlock>, 2> input{};
    std::array<std::array<double, kBlock>, 2> output{};
};

} // namespace orbisan::fuzz
