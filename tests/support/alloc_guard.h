#pragma once
// Test-only guard that turns heap allocation into a test failure while it is armed.
// The test executables replace the global operator new/delete; while a NoAllocScope lives on
// the current thread, every allocation through them is counted.
//
// Compilers may drop a new/delete pair whose both ends they see (Clang's new-expression
// elision, GCC's allocation DCE). Code linked with the guard is compiled without that, so a
// new-expression in a test, or in a header it inlines, is counted as written; `opaque` gives
// a call that no optimiser can remove whatever the flags.

#include <cstddef>

namespace orbisan::test {

// Counts one allocation of this thread (a no-op while no NoAllocScope is alive). operator new
// calls it; so may hooks on other allocation functions.
void noteAllocation();

// Number of allocations seen on this thread while a NoAllocScope was alive.
std::size_t allocationsInScope();

class NoAllocScope
{
public:
    NoAllocScope();
    ~NoAllocScope();
    NoAllocScope(const NoAllocScope&) = delete;
    NoAllocScope& operator=(const NoAllocScope&) = delete;
    // Allocations counted since this scope began.
    std::size_t count() const;

private:
    std::size_t start;
};

// While it lives, counts the bytes requested through operator new on the current thread and,
// with a limit, lets the allocation fail (std::bad_alloc, or null from the nothrow forms) that
// would take the total beyond it: a host running out of memory, or under an address-space limit.
// Budgets do not nest.
class AllocationBudget
{
public:
    explicit AllocationBudget(std::size_t limit = static_cast<std::size_t>(-1));
    ~AllocationBudget();
    AllocationBudget(const AllocationBudget&) = delete;
    AllocationBudget& operator=(const AllocationBudget&) = delete;
    // Bytes requested so far (frees not subtracted), failed requests not included.
    std::size_t bytes() const { return taken; }
    // Requests that failed because of the limit.
    std::size_t failures() const { return refused; }
    // Called by operator new: false when the request must fail.
    bool take(std::size_t size);

private:
    std::size_t limit;
    std::size_t taken = 0;
    std::size_t refused = 0;
};

// Returns `f` through a volatile object: the compiler cannot tell which function a call
// through the result reaches, so it can neither inline nor remove it. For example
// opaque<void*(std::size_t)>(::operator new)(16) always allocates.
template <typename F>
F* opaque(F* f)
{
    F* volatile p = f;
    return p;
}

} // namespace orbisan::test

// Fails the current test if `stmt` allocates on this thread.
#define EXPECT_NO_ALLOCATION(stmt)                                                                 \
    do                                                                                             \
    {                                                                                              \
        ::orbisan::test::NoAllocScope orbisanNoAllocScope_;                                        \
        stmt;                                                                                      \
        EXPECT_EQ(orbisanNoAllocScope_.count(), 0u) << "allocation in: " #stmt;                    \
    } while (0)
