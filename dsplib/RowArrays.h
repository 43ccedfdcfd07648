#pragma once
// Owning storage of equal rows: `rows` arrays of `length` value-initialised elements, with the
// row pointer array handed out as T** (the shape of channel buffers, taps and routing tables).
// Every array is owned from the moment it exists, so an allocation that fails part way through
// the constructor leaks nothing.

#include "pluginterfaces/base/ftypes.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace TOLVEK {
namespace DSPLib {

template <typename T>
class RowArrays
{
public:
    RowArrays() = default;

    // rows < 1: no row pointer array at all; length < 1: every row pointer is null.
    RowArrays(Steinberg::int32 rows, Steinberg::int32 length)
    {
        if (rows < 1)
            return;
        const std::size_t count = static_cast<std::size_t>(rows);
        storage.reserve(count);
        auto table = std::make_unique<T*[]>(count);
        for (std::size_t r = 0; r < count; ++r)
        {
            if (length >= 1)
                storage.push_back(std::make_unique<T[]>(static_cast<std::size_t>(length)));
            else
                storage.emplace_back();
            table[r] = storage.back().get();
        }
        pointers = std::move(table);
    }

    // The row pointer array; null without rows.
    T** data() const { return pointers.get(); }
    T* operator[](Steinberg::int32 row) const { return pointers[static_cast<std::size_t>(row)]; }
    explicit operator bool() const { return pointers != nullptr; }

private:
    std::vector<std::unique_ptr<T[]>> storage;
    std::unique_ptr<T*[]> pointers;
};

} // namespace DSPLib
} // namespace TOLVEK
