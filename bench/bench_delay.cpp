// Delay blocks on the delay line: samples per second through the millisecond Delay (its delay
// time read every sample, the tap placed with the crossfade every sample) and, for comparison,
// the fixed SmplDelay and a bare line loop that looks the parameter up by key every sample.

#include "dsplib/DelayBlocks.h"
#include "dsplib/DelayLine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace TOLVEK::DSPLib;
using Steinberg::int32;
using Steinberg::owned;

namespace {

constexpr double kRate = 44100.0;

struct Signal
{
    Signal(int32 channels, int32 samples)
        : in(channels, std::vector<double>(samples)), out(channels, std::vector<double>(samples))
    {
        for (int32 c = 0; c < channels; ++c)
        {
            for (int32 k = 0; k < samples; ++k)
                in[c][k] = std::sin(0.001 * k * (c + 1));
            inPtr.push_back(in[c].data());
            outPtr.push_back(out[c].data());
        }
    }
    std::vector<std::vector<double>> in, out;
    std::vector<double*> inPtr, outPtr;
};

// The product's pre-delay: one channel, 100 ms maximum, 24 ms set.
void BM_Delay(benchmark::State& state)
{
    const int32 block = static_cast<int32>(state.range(0));
    const int32 channels = static_cast<int32>(state.range(1));
    const bool moving = state.range(2) != 0;
    auto delay = owned(new Delay(1, channels, 100));
    for (int32 c = 0; c < channels; ++c)
        delay->setParameter(0, c, 24.0, true, false);
    delay->setSampleRate(kRate);
    delay->setBlockSize(block);
    delay->prepare();
    Signal sig(channels, block);
    double ms = 24.0;
    for (auto _ : state)
    {
        if (moving)
        {
            // A new delay time every call keeps the crossfade running.
            ms = ms >= 44.0 ? 3.0 : ms + 0.37;
            for (int32 c = 0; c < channels; ++c)
                delay->setParameter(0, c, ms, true, false);
        }
        delay->processDouble(sig.inPtr.data(), sig.outPtr.data(), block);
        benchmark::DoNotOptimize(sig.out[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block * channels);
    delay->releaseResources();
}
BENCHMARK(BM_Delay)
    ->ArgNames({"block", "channels", "moving"})
    ->Args({64, 1, 0})
    ->Args({512, 1, 0})
    ->Args({4096, 1, 0})
    ->Args({512, 1, 1})
    ->Args({512, 2, 0});

void BM_DelayFloat(benchmark::State& state)
{
    const int32 block = static_cast<int32>(state.range(0));
    auto delay = owned(new Delay(1, 1, 100));
    delay->setParameter(0, 0, 24.0, true, false);
    delay->setSampleRate(kRate);
    delay->setBlockSize(block);
    delay->setSampleSize(0);
    delay->prepare();
    std::vector<float> in(block), out(block);
    for (int32 k = 0; k < block; ++k)
        in[k] = static_cast<float>(std::sin(0.001 * k));
    float* ip = in.data();
    float* op = out.data();
    for (auto _ : state)
    {
        delay->processFloat(&ip, &op, block);
        benchmark::DoNotOptimize(op);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
    delay->releaseResources();
}
BENCHMARK(BM_DelayFloat)->ArgName("block")->Arg(512);

// The latency-compensating fixed delay (2047 samples, stereo).
void BM_SmplDelay(benchmark::State& state)
{
    const int32 block = static_cast<int32>(state.range(0));
    auto delay = owned(new SmplDelay(1, 2, 2047));
    delay->setSampleRate(kRate);
    delay->setBlockSize(block);
    delay->prepare();
    Signal sig(2, block);
    for (auto _ : state)
    {
        delay->processDouble(sig.inPtr.data(), sig.outPtr.data(), block);
        benchmark::DoNotOptimize(sig.out[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block * 2);
    delay->releaseResources();
}
BENCHMARK(BM_SmplDelay)->ArgName("block")->Arg(512);

// Reference: the same per-sample work as the Delay block, but with the "DelayMs" value fetched
// through the block's key lookup every sample (getParameterValue) instead of once per call.
void BM_DelayKeyLookupEverySample(benchmark::State& state)
{
    const int32 block = static_cast<int32>(state.range(0));
    auto holder = owned(new Delay(1, 1, 100));
    holder->setParameter(0, 0, 24.0, true, false);
    holder->setSampleRate(kRate);
    holder->prepare();
    DelayLine line(1, static_cast<int32>(100 * kRate * 0.001) + 1, 1, kRate);
    const double spm = kRate * 0.001;
    Signal sig(1, block);
    for (auto _ : state)
    {
        const double g = holder->getParameterValue(1, 0);
        const double* in = sig.inPtr[0];
        double* out = sig.outPtr[0];
        for (int32 j = 0; j < block; ++j)
        {
            const int32 d = static_cast<int32>(holder->getParameterValue(0, 0) * spm);
            DelayTap* tap = line.getTap(d, 0, 1, 0, true);
            line.write(in[j], 0);
            out[j] = tap->read() * g;
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(BM_DelayKeyLookupEverySample)->ArgName("block")->Arg(512);

} // namespace
