// Frequency shifter at the product's settings: 48 kHz, 0.1009 Hz, with and without a
// per-sample phase-offset link.

#include "dsplib/FrequencyShifter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

using namespace TOLVEK::DSPLib;

namespace {

void BM_FrequencyShifter(benchmark::State& state)
{
    const int32 channels = static_cast<int32>(state.range(0));
    const int32 block = static_cast<int32>(state.range(1));
    const bool modulated = state.range(2) != 0;

    Steinberg::IPtr<HShifterConvCont> shifter = Steinberg::owned(new HShifterConvCont(0, channels));
    Steinberg::IPtr<Controller> lfo = Steinberg::owned(new Controller(1));
    for (int32 c = 0; c < channels; ++c)
    {
        // Every channel gets the same shift on parameter 0 before prepare.
        shifter->setParameter(0, c, 0.1009, true, false);
        // Only the modulated runs link each channel to lfo, so the unmodulated run shows the cost
        // without the link.
        if (modulated)
            shifter->connectModulation(lfo, 1, c, kModReplace, 1);
    }
    shifter->setSampleRate(48000.0);
    shifter->setBlockSize(block);
    shifter->prepare();

    std::vector<double> mod(static_cast<size_t>(block));
    for (int32 k = 0; k < block; ++k)
        mod[static_cast<size_t>(k)] = 0.3 * std::sin(0.01 * k);
    double* modPtr = mod.data();
    // lfo runs once, before timing, so every timed call reads the same block of modulation samples
    // and no controller work is timed.
    lfo->processDouble(nullptr, &modPtr, block); // the link reads these samples

    // A generator separate from mod's sine, so the input noise is fixed for a given channel count
    // and block size.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<std::vector<double>> in(static_cast<size_t>(channels)),
        out(static_cast<size_t>(channels));
    std::vector<double*> ip, op;
    for (int32 c = 0; c < channels; ++c)
    {
        in[static_cast<size_t>(c)].resize(static_cast<size_t>(block));
        for (double& v : in[static_cast<size_t>(c)])
            v = dist(rng);
        out[static_cast<size_t>(c)].resize(static_cast<size_t>(block));
        ip.push_back(in[static_cast<size_t>(c)].data());
        op.push_back(out[static_cast<size_t>(c)].data());
    }
    for (auto _ : state)
    {
        shifter->processDouble(ip.data(), op.data(), block);
        // The output is not passed to DoNotOptimize; ClobberMemory alone makes the compiler treat
        // the written buffers as observed.
        benchmark::ClobberMemory();
    }
    // block items per call whatever the channel count, so the two-channel run reports samples per
    // channel.
    state.SetItemsProcessed(state.iterations() * block);
    shifter->releaseResources();
}

} // namespace

// Arguments: channels, block size, modulation link (0/1).
BENCHMARK(BM_FrequencyShifter)
    ->Args({1, 512, 0})
    ->Args({1, 512, 1})
    ->Args({1, 64, 1})
    ->Args({2, 512, 1});
