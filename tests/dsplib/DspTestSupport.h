#pragma once
// Helpers the block tests share: per-channel sample buffers with their channel pointer array,
// processing in either precision and in calls of changing sizes, and reproducible noise.

#include "dsplib/DSPFunction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <type_traits>
#include <vector>

namespace orbisan {
namespace test {

// Per-channel sample buffers with a channel pointer array, in either precision.
template <typename T>
struct Buffers
{
    Buffers(Steinberg::int32 channels, Steinberg::int32 samples, T fill = T(0))
        : data(static_cast<std::size_t>(channels),
               std::vector<T>(static_cast<std::size_t>(samples), fill))
    {
        pointAtData();
    }
    // A copy points at its own samples.
    Buffers(const Buffers& other) : data(other.data) { pointAtData(); }
    Buffers& operator=(const Buffers& other)
    {
        data = other.data;
        pointAtData();
        return *this;
    }
    Buffers(Buffers&&) = default;
    Buffers& operator=(Buffers&&) = default;

    T** get() { return ptrs.data(); }
    std::vector<T>& operator[](Steinberg::int32 c) { return data[static_cast<std::size_t>(c)]; }
    std::vector<std::vector<T>> data;
    std::vector<T*> ptrs;

private:
    void pointAtData()
    {
        ptrs.clear();
        for (auto& ch : data)
            ptrs.push_back(ch.data());
    }
};

// One process call in the precision of T; it must succeed.
template <typename T>
void process(TOLVEK::DSPLib::DSPFunction& f, T** in, T** out, Steinberg::int32 n)
{
    if constexpr (std::is_same_v<T, double>)
        ASSERT_EQ(f.processDouble(in, out, n), 0);
    else
        ASSERT_EQ(f.processFloat(in, out, n), 0);
}

// Processes samples [from, to) in calls whose sizes cycle through `sizes`.
template <typename T>
void processRange(TOLVEK::DSPLib::DSPFunction& f, Buffers<T>& in, Buffers<T>& out,
                  Steinberg::int32 from, Steinberg::int32 to,
                  const std::vector<Steinberg::int32>& sizes)
{
    std::vector<T*> ip(in.ptrs.size()), op(out.ptrs.size());
    std::size_t s = 0;
    for (Steinberg::int32 pos = from; pos < to;)
    {
        const Steinberg::int32 n = std::min(sizes[s++ % sizes.size()], to - pos);
        for (std::size_t c = 0; c < ip.size(); ++c)
            ip[c] = in.ptrs[c] + pos;
        for (std::size_t c = 0; c < op.size(); ++c)
            op[c] = out.ptrs[c] + pos;
        process(f, ip.data(), op.data(), n);
        pos += n;
    }
}

// Samples of one switching crossfade (kBypassFadeMs) at 44.1 and at 48 kHz.
constexpr Steinberg::int32 kFadeSamples44k = TOLVEK::DSPLib::kBypassFadeMs * 441 / 10;
constexpr Steinberg::int32 kFadeSamples48k = TOLVEK::DSPLib::kBypassFadeMs * 48;

// `length` samples uniform in [-1, 1), the same for the same seed.
inline std::vector<double> randomSignal(std::size_t length, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> s(length);
    for (double& v : s)
        v = dist(rng);
    return s;
}

} // namespace test
} // namespace orbisan
