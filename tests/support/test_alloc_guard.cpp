// The allocation guard's own checks: every "allocates nothing" test relies on them.
#include "tests/support/alloc_guard.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

using orbisan::test::NoAllocScope;
using orbisan::test::opaque;

namespace {

using New = void*(std::size_t);
using Delete = void(void*) noexcept;
using NewNothrow = void*(std::size_t, const std::nothrow_t&) noexcept;
using NewAligned = void*(std::size_t, std::align_val_t);
using DeleteAligned = void(void*, std::align_val_t) noexcept;

void opaqueAllocation()
{
    opaque<Delete>(::operator delete)(opaque<New>(::operator new)(16));
}

} // namespace

// Each replaced allocation function counts, through calls the optimiser cannot drop.
TEST(Support, AllocationGuardSeesAllocations)
{
    NoAllocScope scope;
    opaqueAllocation();
    EXPECT_EQ(scope.count(), 1u);

    opaque<Delete>(::operator delete[])(opaque<New>(::operator new[])(16));
    EXPECT_EQ(scope.count(), 2u);

    opaque<Delete>(::operator delete)(opaque<NewNothrow>(::operator new)(16, std::nothrow));
    EXPECT_EQ(scope.count(), 3u);

    const auto align = std::align_val_t{64};
    void* aligned = opaque<NewAligned>(::operator new)(100, align);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % 64, 0u);
    opaque<DeleteAligned>(::operator delete)(aligned, align);
    EXPECT_EQ(scope.count(), 4u);
}

// A new-expression whose object dies at once is counted too: test code is built without
// new/delete elision, so the guard sees what the source asks for with either compiler.
TEST(Support, AllocationGuardSeesNewExpressions)
{
    NoAllocScope scope;
    auto* v = new std::vector<int>(10);
    delete v;
    int* i = new int(3);
    delete i;
    EXPECT_EQ(scope.count(), 3u);
}

// The macro the tests use fails on an allocation, and only then.
TEST(Support, NoAllocationMacroReportsAllocations)
{
    EXPECT_NONFATAL_FAILURE(EXPECT_NO_ALLOCATION(opaqueAllocation()), "allocation in");
    int x = 0;
    EXPECT_NO_ALLOCATION(x += 1);
    EXPECT_EQ(x, 1);
}
