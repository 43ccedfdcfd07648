#pragma once
// Times every call of a benchmark loop on its own, for the figures a real-time caller is judged
// by: besides the mean, the 99.9th percentile and the worst call.
//
//     CallTimes times(state);
//     for (auto _ : state)
//         times.time(state, [&] { processor->process(data); });
//     times.report(state, cycle);
//
// The benchmark must be registered with UseManualTime(): its time is then the sum of the timed
// calls. report() adds the counters (microseconds per call):
//   "p99.9_us"     the 99.9th percentile of the calls,
//   "worst_us"     the worst call,
//   "cycle_max_us" the costliest position in a cycle of `cycle` calls after which the work
//                  repeats (for a block convolver, N / block calls), each position timed at its
//                  best over all the cycles run. On a shared machine the first two also catch
//                  every interruption by others; this one shows what the code itself costs in
//                  its most expensive call.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace orbisan {
namespace bench {

class CallTimes
{
public:
    explicit CallTimes(const benchmark::State& state)
    {
        // Reserved up front, so the loop itself allocates nothing.
        seconds.reserve(static_cast<std::size_t>(state.max_iterations));
    }

    template <typename Call>
    void time(benchmark::State& state, Call&& call)
    {
        const auto start = Clock::now();
        call();
        const auto end = Clock::now();
        const double s = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(s);
        seconds.push_back(s);
        total += s;
    }

    // The sum of the timed calls.
    double totalSeconds() const { return total; }

    void report(benchmark::State& state, std::int64_t cycle = 1)
    {
        if (seconds.empty())
            return;
        const std::size_t period = static_cast<std::size_t>(std::max<std::int64_t>(cycle, 1));
        if (seconds.size() >= 2 * period)
        {
            std::vector<double> best(period, std::numeric_limits<double>::infinity());
            for (std::size_t i = 0; i < seconds.size(); ++i)
                best[i % period] = std::min(best[i % period], seconds[i]);
            state.counters["cycle_max_us"] =
                benchmark::Counter(*std::max_element(best.begin(), best.end()) * 1e6);
        }
        const std::size_t rank = (seconds.size() * 999) / 1000;
        std::nth_element(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(rank),
                         seconds.end());
        const double p999 = seconds[rank];
        const double worst =
            *std::max_element(seconds.begin() + static_cast<std::ptrdiff_t>(rank), seconds.end());
        state.counters["p99.9_us"] = benchmark::Counter(p999 * 1e6);
        state.counters["worst_us"] = benchmark::Counter(worst * 1e6);
    }

private:
    using Clock = std::chrono::steady_clock;
    std::vector<double> seconds;
    double total = 0.0;
};

} // namespace bench
} // namespace orbisan
