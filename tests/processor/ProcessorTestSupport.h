/*
 * Gives tests a small host around one PlugProcessor: parameter change containers of fixed size
 * that implement the VST 3 queue interfaces without allocating, conversions between byte vectors
 * and memory streams with a builder for the 76-byte state, and TestHost, which owns the processor,
 * takes it through initialize, bus arrangement, setupProcessing and setActive, and runs blocks
 * through process(). TestHost remembers how far it got, and its destructor deactivates and
 * terminates only as far as that went, so a test may end at any step. render cuts a long input
 * into blocks, calls run64 once per block, and gathers the stereo output and, on request, the
 * processor's own copy of what the graph read.
 */
#pragma once
// Host-side helpers for driving the processor through its VST 3 interfaces: parameter change
// queues that never allocate, memory streams, and a small host that sets a processor up and
// runs blocks of 32-bit or 64-bit audio through process().

#include "source/factory/plugids.h"
#include "source/processor/PlugProcessor.h"
#include "source/shared/plugdefs.h"
#include "tests/support/process_call.h"

#include "public.sdk/source/common/memorystream.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace orbisan::test {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Reference counting for objects that live on the stack or in a fixture.
#define ORBISAN_STATIC_FUNKNOWN(Interface)                                                         \
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override                     \
    {                                                                                              \
        if (FUnknownPrivate::iidEqual(queried, Interface::iid.toTUID()) ||                         \
            FUnknownPrivate::iidEqual(queried, FUnknown::iid.toTUID()))                            \
        {                                                                                          \
            *obj = static_cast<Interface*>(this);                                                  \
            return kResultOk;                                                                      \
        }                                                                                          \
        *obj = nullptr;                                                                            \
        return kNoInterface;                                                                       \
    }                                                                                              \
    uint32 PLUGIN_API addRef() override                                                            \
    {                                                                                              \
        return 1;                                                                                  \
    }                                                                                              \
    uint32 PLUGIN_API release() override                                                           \
    {                                                                                              \
        return 1;                                                                                  \
    }

// A queue of up to kCapacity points for one parameter.
class TestParamQueue : public IParamValueQueue
{
public:
    // A point beyond this capacity is refused and dropped.
    static constexpr int32 kCapacity = 16;

    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return count; }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;
        sampleOffset = offsets[index];
        value = values[index];
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override
    {
        // A full queue refuses the point and leaves count unchanged.
        if (count >= kCapacity)
            return kResultFalse;
        offsets[count] = sampleOffset;
        values[count] = value;
        // index gets the new point's position before count grows.
        index = count++;
        return kResultOk;
    }
    ORBISAN_STATIC_FUNKNOWN(IParamValueQueue)

    ParamID id = 0;
    int32 count = 0;
    int32 offsets[kCapacity] = {};
    ParamValue values[kCapacity] = {};
};

// Up to kCapacity queues. `add` appends points for a parameter (creating its queue).
class TestParamChanges : public IParameterChanges
{
public:
    static constexpr int32 kCapacity = 16;

    int32 PLUGIN_API getParameterCount() override { return count; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return (index >= 0 && index < count) ? &queues[index] : nullptr;
    }
    // The same id always gets its existing queue back, so one id never has two queues.
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override
    {
        for (int32 i = 0; i < count; ++i)
        {
            if (queues[i].id == id)
            {
                index = i;
                return &queues[i];
            }
        }
        // Full container: nullptr and no new queue.
        if (count >= kCapacity)
            return nullptr;
        // Reset by assignment because clear() only sets count to 0, which leaves the old points in
        // the slot being reused.
        queues[count] = TestParamQueue();
        queues[count].id = id;
        index = count;
        return &queues[count++];
    }
    ORBISAN_STATIC_FUNKNOWN(IParameterChanges)

    TestParamChanges& add(ParamID id, std::initializer_list<double> points)
    {
        int32 index = 0;
        IParamValueQueue* queue = addParameterData(id, index);
        // Points get offsets 0, 1, 2 in order: add(id, {0.2, 0.7}) puts 0.2 at offset 0 and 0.7 at
        // offset 1.
        int32 offset = 0;
        for (double v : points)
        {
            int32 pointIndex = 0;
            queue->addPoint(offset++, v, pointIndex);
        }
        return *this;
    }
    TestParamQueue& queue(int32 index) { return queues[index]; }
    // Queues keep their contents; addParameterData resets a slot when it is taken again.
    void clear() { count = 0; }

    int32 count = 0;
    TestParamQueue queues[kCapacity];
};

// Bytes <-> IBStream.
inline std::vector<unsigned char> streamBytes(MemoryStream& stream)
{
    // Copies the whole stream contents, whatever its current position.
    const auto* data = reinterpret_cast<const unsigned char*>(stream.getData());
    return std::vector<unsigned char>(data, data + stream.getSize());
}

inline IPtr<MemoryStream> streamOf(const std::vector<unsigned char>& bytes)
{
    auto stream = owned(new MemoryStream());
    int32 written = 0;
    // An empty vector gives an empty stream, rewound like any other.
    if (!bytes.empty())
        stream->write(const_cast<unsigned char*>(bytes.data()), static_cast<int32>(bytes.size()),
                      &written);
    // Rewound so the reader starts at the first byte.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

// Builds the 76-byte state: the first eight bytes stay zero, slots 0, 1 and 2 of the eight doubles
// at offset 8 get mix, shiftBypass and delay in that order, and the int32 at 72 is 1 or 0. A
// non-null extra must point to five doubles, for slots 3 to 7.
inline std::vector<unsigned char> stateBytes(double mix, double shiftBypass, double delay,
                                             bool bypass, const double* extra = nullptr)
{
    std::vector<unsigned char> b(76, 0);
    double values[8] = {mix, shiftBypass, delay, 0, 0, 0, 0, 0};
    if (extra)
        for (int i = 3; i < 8; ++i)
            values[i] = extra[i - 3];
    std::memcpy(b.data() + 8, values, sizeof(values));
    const int32 flag = bypass ? 1 : 0;
    std::memcpy(b.data() + 72, &flag, 4);
    return b;
}

// Multichannel sample buffers of one precision.
template <typename T>
struct Buffers
{
    // Every channel starts zeroed; ptrs point into data and stay valid as long as no channel
    // vector is resized.
    Buffers(int32 channels, int32 samples)
        : data(channels, std::vector<T>(samples, T(0))), ptrs(channels)
    {
        for (int32 c = 0; c < channels; ++c)
            ptrs[c] = data[c].data();
    }
    // The channel pointer array a process call expects.
    T** get() { return ptrs.data(); }
    int32 channels() const { return static_cast<int32>(data.size()); }
    std::vector<std::vector<T>> data;
    std::vector<T*> ptrs;
};

// A minimal host around one processor.
class TestHost
{
public:
    // owned takes over the caller's reference to p, so the caller must not release it.
    explicit TestHost(PlugProcessor* p = new PlugProcessor) : processor(owned(p)) {}
    // Undoes only what was done, deactivation before terminate.
    ~TestHost()
    {
        if (active)
            processor->setActive(false);
        if (initialized)
            processor->terminate();
    }

    // initialize: the default buses, no set-up yet.
    void initialize()
    {
        // Initialized without a host context.
        ASSERT_EQ(processor->initialize(nullptr), kResultOk);
        initialized = true;
    }

    // initialize and setupProcessing with the default buses, not activated.
    void setUp(double rate, int32 maxBlock, int32 symbolicSize = kSample64)
    {
        // An ASSERT inside initialize returns only from initialize, so this stops setUp when it
        // failed.
        ASSERT_NO_FATAL_FAILURE(initialize());
        ProcessSetup setup{kRealtime, symbolicSize, maxBlock, rate};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    }

    // initialize, arrangement, setupProcessing, setActive(true).
    void start(double rate, int32 maxBlock, int32 symbolicSize = kSample64, bool monoIn = false)
    {
        ASSERT_NO_FATAL_FAILURE(initialize());
        SpeakerArrangement in = monoIn ? SpeakerArr::kMono : SpeakerArr::kStereo;
        SpeakerArrangement out = SpeakerArr::kStereo;
        // One input bus (mono or stereo) and one stereo output bus.
        ASSERT_EQ(processor->setBusArrangements(&in, 1, &out, 1), kResultOk);
        ProcessSetup setup{kRealtime, symbolicSize, maxBlock, rate};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
        ASSERT_EQ(processor->setActive(true), kResultOk);
        active = true;
        // Kept for flush, which needs the sample size the processor was set up with.
        sampleSize = symbolicSize;
        inChannels = monoIn ? 1 : 2;
    }

    // Only deactivates; initialized stays set, so the destructor still terminates.
    void stop()
    {
        processor->setActive(false);
        active = false;
    }

    // One process call over 64-bit buffers. Silence flags of the input as given; returns the
    // output silence flags.
    uint64 run64(double** in, int32 numInChannels, double** out, int32 numSamples,
                 IParameterChanges* changes = nullptr, uint64 inSilence = 0,
                 IParameterChanges* outChanges = nullptr)
    {
        // The 64-bit variant is the only one that passes output parameter changes.
        return runBuffers(in, numInChannels, out, numSamples, changes, inSilence, outChanges);
    }

    uint64 run32(float** in, int32 numInChannels, float** out, int32 numSamples,
                 IParameterChanges* changes = nullptr, uint64 inSilence = 0)
    {
        return runBuffers(in, numInChannels, out, numSamples, changes, inSilence, nullptr);
    }

    // One process call over buffers of the sample type T.
    template <typename T>
    uint64 runBuffers(T** in, int32 numInChannels, T** out, int32 numSamples,
                      IParameterChanges* changes, uint64 inSilence, IParameterChanges* outChanges)
    {
        // The output always has two channels, matching the stereo output bus.
        ProcessCall<T> call(in, numInChannels, out, 2, numSamples);
        call.inBus.silenceFlags = inSilence;
        call.data.inputParameterChanges = changes;
        call.data.outputParameterChanges = outChanges;
        EXPECT_EQ(processor->process(call.data), kResultOk);
        // The output silence flags as process left them.
        return call.outBus.silenceFlags;
    }

    // A parameter flush: changes only, no buses.
    void flush(IParameterChanges* changes)
    {
        // Zeroed, so numSamples is 0 and there are no buses; the sample size is the one from
        // start, or kSample64 when only initialize or setUp ran.
        ProcessData data{};
        data.symbolicSampleSize = sampleSize;
        data.inputParameterChanges = changes;
        EXPECT_EQ(processor->process(data), kResultOk);
    }

    // What the graph read in the last processed block, channel by channel: the input plus the
    // anti-denormal offset, faded in. The processor keeps it in its own buffer.
    const double* graphInput(int32 channel) const
    {
        // Only meaningful after a process call; channel must be below the input channel count.
        return processor->inputCopy->doubleBuffers[channel];
    }

    // Runs `input` (channels x samples) through the processor in blocks of `block` samples,
    // 64-bit, and returns the stereo output. With `fed`, also what the graph read.
    std::vector<std::vector<double>> render(const std::vector<std::vector<double>>& input,
                                            int32 block, uint64 inSilence = 0,
                                            std::vector<std::vector<double>>* fed = nullptr)
    {
        // input must not be empty and each channel must be as long as input[0].
        const int32 channels = static_cast<int32>(input.size());
        const int32 total = static_cast<int32>(input[0].size());
        std::vector<std::vector<double>> out(2, std::vector<double>(total, 0.0));
        if (fed)
            fed->assign(channels, std::vector<double>(total, 0.0));
        Buffers<double> inBuf(channels, block);
        Buffers<double> outBuf(2, block);
        // The last block may be shorter: 1000 samples in blocks of 256 run as 256, 256, 256 and
        // 232.
        for (int32 pos = 0; pos < total; pos += block)
        {
            const int32 n = std::min(block, total - pos);
            for (int32 c = 0; c < channels; ++c)
                std::copy(input[c].begin() + pos, input[c].begin() + pos + n,
                          inBuf.data[c].begin());
            // Every block gets the same input silence flags and no parameter changes.
            run64(inBuf.get(), channels, outBuf.get(), n, nullptr, inSilence);
            for (int32 c = 0; c < 2; ++c)
                std::copy(outBuf.data[c].begin(), outBuf.data[c].begin() + n, out[c].begin() + pos);
            // Copied after each block because the next process call overwrites the processor's
            // buffer.
            for (int32 c = 0; fed && c < channels; ++c)
                std::copy(graphInput(c), graphInput(c) + n, (*fed)[c].begin() + pos);
        }
        return out;
    }

    std::vector<unsigned char> getState()
    {
        MemoryStream stream;
        // Saved into a local stream and copied out.
        EXPECT_EQ(processor->getState(&stream), kResultOk);
        return streamBytes(stream);
    }

    tresult setState(const std::vector<unsigned char>& bytes)
    {
        // streamOf has already rewound the stream, so setState reads from the first byte.
        auto stream = streamOf(bytes);
        return processor->setState(stream);
    }

    IPtr<PlugProcessor> processor;
    bool initialized = false;
    bool active = false;
    int32 sampleSize = kSample64;
    int32 inChannels = 2;
};

// A 1 kHz-ish test signal: a few sines with different phases per channel.
inline std::vector<std::vector<double>> testSignal(int32 channels, int32 samples, double rate,
                                                   double amplitude = 0.25)
{
    std::vector<std::vector<double>> x(channels, std::vector<double>(samples));
    for (int32 c = 0; c < channels; ++c)
        for (int32 k = 0; k < samples; ++k)
        {
            const double t = k / rate;
            // Three sines at 440, 1234.5 and 97 Hz; channel c shifts the first by c radians and
            // the second by 2c, while the 97 Hz part is the same on every channel. The peak is at
            // most 1.8 × amplitude, 0.45 at the default 0.25.
            x[c][k] = amplitude * (std::sin(2 * M_PI * 440.0 * t + c) +
                                   0.5 * std::sin(2 * M_PI * 1234.5 * t + 2 * c) +
                                   0.3 * std::sin(2 * M_PI * 97.0 * t));
        }
    return x;
}

} // namespace orbisan::test
