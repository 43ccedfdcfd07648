// Filter blocks and the Lorenz LFO: samples per second (per channel) through HighPassLR, whose
// smoothed cut-off is read every sample (steady, and gliding after a step so that the
// coefficients are redesigned every sample), through MidSideStatic and through LorenzLFO.

#include "dsplib/FilterBlocks.h"
#include "dsplib/Lorenz.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace TOLVEK::DSPLib;
using Steinberg::IPtr;
using Steinberg::owned;

namespace {

// Every block in this file is prepared at this rate through prepare below.
constexpr double kRate = 48000.0;

// The seed is fixed, so each call with the same sizes returns the same samples. Channels are
// filled in order from one generator, so channel 1 continues channel 0's sequence instead of
// repeating it.
std::vector<std::vector<double>> noise(int channels, int length)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<std::vector<double>> v(channels, std::vector<double>(length));
    for (auto& ch : v)
        for (double& x : ch)
            x = dist(rng);
    return v;
}

// The order is rate, maximum block size, then prepare. Each benchmark passes the very length it
// processes per call, so no call exceeds the prepared size.
template <typename Block>
void prepare(Block& block, int maxBlock)
{
    block.setSampleRate(kRate);
    block.setBlockSize(maxBlock);
    block.prepare();
}

// args: block size, channels, glide (1: the cut-off alternates between two values every call,
// so it is always moving).
void BM_HighPassLR(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    const bool glide = state.range(2) != 0;
    IPtr<HighPassLR> hp = owned(new HighPassLR(1, channels));
    hp->setParameter(HighPassLR::kFrequencyCutIndex, 38.21986820896493, true, false);
    prepare(*hp, n);
    auto in = noise(channels, n);
    // Filled with noise only so that it has the same shape as in; processDouble writes into it.
    auto out = noise(channels, n);
    std::vector<double*> ip, op;
    for (int c = 0; c < channels; ++c)
    {
        ip.push_back(in[c].data());
        op.push_back(out[c].data());
    }
    // With glide on, each call sets the other of two cut-offs: call 1 gets 2000, call 2 gets 38.2,
    // call 3 gets 2000 again.
    bool high = false;
    for (auto _ : state)
    {
        if (glide)
        {
            high = !high;
            hp->setParameter(HighPassLR::kFrequencyCutIndex, high ? 2000.0 : 38.2, false, false);
        }
        hp->processDouble(ip.data(), op.data(), n);
        // Reading the last output sample keeps the filter's work from being optimized away.
        benchmark::DoNotOptimize(op[0][n - 1]);
    }
    // n items per call whatever the channel count, so the two-channel case reports samples per
    // channel.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HighPassLR)
    ->ArgNames({"block", "channels", "glide"})
    ->Args({64, 1, 0})
    ->Args({512, 1, 0})
    ->Args({512, 1, 1})
    ->Args({512, 2, 1});

void BM_HighPassLRFloat(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    IPtr<HighPassLR> hp = owned(new HighPassLR(1, 1));
    // The sample size is set before prepare, and every timed call goes through processFloat.
    hp->setSampleSize(0);
    prepare(*hp, n);
    // The input is a constant 0.25 in every sample.
    std::vector<float> in(n, 0.25f), out(n);
    float* ip[] = {in.data()};
    float* op[] = {out.data()};
    for (auto _ : state)
    {
        hp->processFloat(ip, op, n);
        benchmark::DoNotOptimize(out[n - 1]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_HighPassLRFloat)->ArgName("block")->Arg(512);

void BM_MidSideStatic(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    IPtr<MidSideStatic> ms = owned(new MidSideStatic(1));
    prepare(*ms, n);
    auto in = noise(2, n);
    auto out = noise(2, n);
    // Mid/side works on a pair, so exactly two input and two output channels are passed.
    double* ip[] = {in[0].data(), in[1].data()};
    double* op[] = {out[0].data(), out[1].data()};
    for (auto _ : state)
    {
        ms->processDouble(ip, op, n);
        benchmark::DoNotOptimize(op[0][n - 1]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MidSideStatic)->ArgName("block")->Arg(64)->Arg(512);

void BM_LorenzLFO(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    IPtr<LorenzLFO> lfo = owned(new LorenzLFO(5));
    lfo->setParameter(LorenzLFO::kRateIndex, 2.0869999999999997, true, false);
    lfo->setParameter(LorenzLFO::kDepthIndex, 1.51, true, false);
    prepare(*lfo, n);
    std::vector<double> out(n);
    double* op[] = {out.data()};
    for (auto _ : state)
    {
        // No input array is passed: the LFO writes its one output channel from its own state.
        lfo->processDouble(nullptr, op, n);
        benchmark::DoNotOptimize(out[n - 1]);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LorenzLFO)->ArgName("block")->Arg(512);

} // namespace
