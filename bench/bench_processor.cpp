// The whole processor through IAudioProcessor::process: stereo in and out at the default
// settings, 48 and 192 kHz, blocks of 32, 64 and 512 samples, 32-bit and 64-bit samples.
// Every call is timed on its own: the time shown is the mean call, the counters "p99.9_us" and
// "worst_us" are the 99.9th percentile and the worst call in microseconds, "cycle_max_us" the
// costliest call of the repeating cycle without the machine's interruptions (see CallTimes.h).
// A call's real-time budget is block / rate: 167 us for 32 samples at 192 kHz. The counter "realtime" is how many
// seconds of audio are processed per second: the factor by which the processor runs faster than
// real time.

#include "bench/CallTimes.h"
#include "source/processor/PlugProcessor.h"
#include "tests/support/process_call.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

template <typename Sample>
struct Channels
{
    Channels(int32 block)
        : data(2, std::vector<Sample>(static_cast<size_t>(block))), ptrs{data[0].data(),
                                                                         data[1].data()}
    {
    }
    std::vector<std::vector<Sample>> data;
    Sample* ptrs[2];
};

template <typename Sample>
void BM_Processor(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const int32 block = static_cast<int32>(state.range(1));
    const int32 sampleSize = sizeof(Sample) == 8 ? kSample64 : kSample32;

    IPtr<PlugProcessor> processor = owned(new PlugProcessor);
    processor->initialize(nullptr);
    ProcessSetup setup{kRealtime, sampleSize, block, rate};
    processor->setupProcessing(setup);
    processor->setActive(true);
    processor->setProcessing(true);

    Channels<Sample> in(block), out(block);
    orbisan::test::ProcessCall<Sample> call(in.ptrs, 2, out.ptrs, 2, block);
    ProcessData& data = call.data;

    int64 position = 0;
    auto fill = [&] {
        for (int32 c = 0; c < 2; ++c)
            for (int32 k = 0; k < block; ++k)
                in.data[c][k] = static_cast<Sample>(
                    0.3 * std::sin(0.0137 * static_cast<double>(position + k) + c));
        position += block;
    };
    // Past the fade-in before timing starts.
    for (int64 done = 0; done < static_cast<int64>(rate * 0.5); done += block)
    {
        fill();
        processor->process(data);
    }
    fill();
    orbisan::bench::CallTimes times(state);
    for (auto _ : state)
    {
        times.time(state, [&] { processor->process(data); });
        benchmark::ClobberMemory();
    }
    // Every block of the graph repeats its work within 4096 samples (the longest convolution).
    times.report(state, std::max<int64>(1, 4096 / block));
    state.SetItemsProcessed(state.iterations() * block);
    if (times.totalSeconds() > 0.0)
        state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                        block / rate / times.totalSeconds());

    processor->setProcessing(false);
    processor->setActive(false);
    processor->terminate();
}

void processorArgs(benchmark::internal::Benchmark* b)
{
    for (int64_t rate : {48000, 192000})
        for (int64_t block : {32, 64, 512})
            b->Args({rate, block});
    b->ArgNames({"rate", "block"});
    // Long enough for a 99.9th percentile of at least a few thousand calls.
    b->UseManualTime()->MinTime(1.0);
}

} // namespace

BENCHMARK_TEMPLATE(BM_Processor, double)->Apply(processorArgs)->Name("Processor64");
BENCHMARK_TEMPLATE(BM_Processor, float)->Apply(processorArgs)->Name("Processor32");
