#pragma once
// What the fuzz targets share: a check that stops the fuzzer with a message, and the state
// stream as a reader must take it, to compare what the readers made of it against.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orbisan::fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::orbisan::fuzz::fail(#cond, __FILE__, __LINE__))

// The state stream (little-endian): uint64 header, eight float64 values indexed by parameter
// id, int32 bypass word. A reader takes a field only when all of its bytes are there and reads
// nothing past the bypass word.
struct StateBytes
{
    static constexpr std::size_t kValues = 8;
    static constexpr std::size_t kValuesAt = 8;
    static constexpr std::size_t kBypassAt = kValuesAt + 8 * kValues;
    static constexpr std::size_t kSize = kBypassAt + 4;

    const std::uint8_t* data;
    std::size_t size;

    // The whole stream is there: a reader answers success.
    bool complete() const { return size >= kSize; }
    // How many values a reader takes (none without the header).
    std::size_t wholeValues() const
    {
        if (size < kValuesAt)
            return 0;
        const std::size_t n = (size - kValuesAt) / 8;
        return n < kValues ? n : kValues;
    }
    double value(std::size_t i) const
    {
        double v;
        std::memcpy(&v, data + kValuesAt + 8 * i, sizeof v);
        return v;
    }
    // The bypass word as a reader takes it (only meaningful when complete()).
    bool bypass() const
    {
        std::int32_t word;
        std::memcpy(&word, data + kBypassAt, sizeof word);
        return word > 0;
    }
};

} // namespace orbisan::fuzz
