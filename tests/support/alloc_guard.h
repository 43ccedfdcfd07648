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
