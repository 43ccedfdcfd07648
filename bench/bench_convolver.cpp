// Block convolver against a plain direct-form FIR of the same length. The convolver runs with
// the partition length it picks by itself (partition -1), with the whole-block Karatsuba product
// (partition 0) and with given partition lengths; every call is timed, for the mean call (the
// time shown), its 99.9th percentile, the worst call and the costliest call of the cycle of N
// samples (counters "p99.9_us", "worst_us", "cycle_max_us"; see CallTimes.h).

#include "bench/CallTimes.h"
#include "dsplib/Convolver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace TOLVEK::DSPLib;

namespace {

std::vector<double> noise(size_t length, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(length);
    for (double& x : v)
        x = dist(rng);
    return v;
}

// Direct-form FIR: the history is kept twice over, so the taps always see one contiguous run,
// and the dot product runs with four partial sums.
class DirectFir
{
public:
    explicit DirectFir(const std::vector<double>& kernel)
        : length(kernel.size()), reversed(kernel.rbegin(), kernel.rend()),
          history(2 * kernel.size(), 0.0)
    {
    }

    void process(const double* in, double* out, int n)
    {
        for (int k = 0; k < n; ++k)
        {
            history[pos] = in[k];
            history[pos + length] = in[k];
            pos = pos + 1 == length ? 0 : pos + 1;
            // history[pos .. pos + length) holds the last `length` inputs, oldest first.
            const double* h = history.data() + pos;
            const double* r = reversed.data();
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            size_t j = 0;
            for (; j + 4 <= length; j += 4)
            {
                s0 += r[j] * h[j];
                s1 += r[j + 1] * h[j + 1];
                s2 += r[j + 2] * h[j + 2];
                s3 += r[j + 3] * h[j + 3];
            }
            for (; j < length; ++j)
                s0 += r[j] * h[j];
            out[k] = (s0 + s1) + (s2 + s3);
        }
    }

private:
    size_t length;
    std::vector<double> reversed;
    std::vector<double> history;
    size_t pos = 0;
};

void BM_Convolver(benchmark::State& state)
{
    const int32 taps = static_cast<int32>(state.range(0));
    const int32 block = static_cast<int32>(state.range(1));
    const std::vector<double> kernel = noise(static_cast<size_t>(taps), 1);
    Steinberg::IPtr<Convolver> conv = Steinberg::owned(new Convolver(0, 1));
    const double gain = 0.5;
    conv->setKernel(kernel.data(), taps, &gain);
    conv->setPartitionLength(static_cast<int32>(state.range(2)));
    conv->setSampleRate(48000.0);
    conv->setBlockSize(block);
    conv->prepare();

    std::vector<double> in = noise(static_cast<size_t>(block), 2);
    std::vector<double> out(static_cast<size_t>(block));
    double* ip = in.data();
    double* op = out.data();
    orbisan::bench::CallTimes times(state);
    for (auto _ : state)
    {
        times.time(state, [&] { conv->processDouble(&ip, &op, block); });
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    times.report(state, std::max(1, conv->getLatency() / block));
    state.SetItemsProcessed(state.iterations() * block);
    state.counters["partition"] = conv->getPartitionLength();
    conv->releaseResources();
}

void BM_DirectFir(benchmark::State& state)
{
    const int taps = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    DirectFir fir(noise(static_cast<size_t>(taps), 1));
    std::vector<double> in = noise(static_cast<size_t>(block), 2);
    std::vector<double> out(static_cast<size_t>(block));
    for (auto _ : state)
    {
        fir.process(in.data(), out.data(), block);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * block);
}

void lengths(benchmark::internal::Benchmark* b)
{
    for (int taps : {512, 1024, 2048, 4096})
        b->Args({taps, 512});
    b->Args({1024, 64});
}

// Every kernel length from 32 to 4096 taps in calls of 32 and 512 samples: automatic, the
// whole-block product and every partition length from 16 to N / 2.
void partitions(benchmark::internal::Benchmark* b)
{
    for (int taps = 32; taps <= 4096; taps *= 2)
        for (int block : {32, 512})
        {
            b->Args({taps, block, Convolver::kAutomaticPartition});
            b->Args({taps, block, 0});
            for (int p = 16; p <= taps / 2; p *= 2)
                b->Args({taps, block, p});
        }
    b->ArgNames({"taps", "block", "partition"})->UseManualTime();
}

} // namespace

BENCHMARK(BM_Convolver)->Apply(partitions);
BENCHMARK(BM_DirectFir)->Apply(lengths);
