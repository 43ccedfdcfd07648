/*
 * Replaces the global operator new and delete so tests can count and limit heap allocations per
 * thread. Each operator new here goes through allocate or allocateAligned. These first count the
 * call with noteAllocation, then ask the thread's AllocationBudget, if one is alive, whether the
 * size fits. Plain blocks come from malloc and go back through free; aligned blocks use the
 * platform's aligned allocator and alignedFree. All of this state is thread_local, so one thread
 * never sees another thread's scopes or budget.
 */
#include "tests/support/alloc_guard.h"

#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {
// A depth rather than a flag, so nested scopes keep counting until the outermost one ends.
thread_local int armedDepth = 0;
thread_local std::size_t armedCount = 0;
thread_local orbisan::test::AllocationBudget* budget = nullptr;

// False when the thread's allocation budget refuses `size` bytes.
bool withinBudget(std::size_t size)
{
    return !budget || budget->take(size);
}

// The C runtime of Windows has no aligned_alloc; its aligned blocks need their own free.
void* alignedMalloc(std::size_t alignment, std::size_t size)
{
#if defined(_WIN32)
    return _aligned_malloc(size, alignment);
#else
    return std::aligned_alloc(alignment, size);
#endif
}

void alignedFree(void* p)
{
#if defined(_WIN32)
    _aligned_free(p);
#else
    std::free(p);
#endif
}

void* allocate(std::size_t size)
{
    orbisan::test::noteAllocation();
    if (!withinBudget(size))
        throw std::bad_alloc();
    // malloc(0) may return null, which would be reported as bad_alloc; one byte yields a real
    // pointer.
    if (size == 0)
        size = 1;
    if (void* p = std::malloc(size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align)
{
    orbisan::test::noteAllocation();
    if (!withinBudget(size))
        throw std::bad_alloc();
    std::size_t a = static_cast<std::size_t>(align);
    // aligned_alloc wants a multiple of the alignment: size 20 with 16 becomes 32, and 0 becomes
    // 16.
    std::size_t rounded = (size + a - 1) / a * a;
    if (rounded == 0)
        rounded = a;
    if (void* p = alignedMalloc(a, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace orbisan::test {

void noteAllocation()
{
    if (armedDepth > 0)
        ++armedCount;
}

std::size_t allocationsInScope()
{
    return armedCount;
}

// Snapshot of the shared counter, so count() includes allocations made inside nested scopes.
NoAllocScope::NoAllocScope() : start(armedCount)
{
    ++armedDepth;
}
NoAllocScope::~NoAllocScope()
{
    --armedDepth;
}
std::size_t NoAllocScope::count() const
{
    return armedCount - start;
}

AllocationBudget::AllocationBudget(std::size_t limit_) : limit(limit_)
{
    budget = this;
}

AllocationBudget::~AllocationBudget()
{
    budget = nullptr;
}

bool AllocationBudget::take(std::size_t size)
{
    // Subtracting first avoids overflow, because taken never exceeds limit: limit 100, taken 60,
    // request 50 > 40 is refused.
    if (size > limit - taken)
    {
        ++refused;
        return false;
    }
    taken += size;
    return true;
}

} // namespace orbisan::test

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Turns bad_alloc from the budget or from malloc into null.
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, a);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
// Aligned blocks must come back here, since _aligned_malloc memory cannot go to free.
void operator delete(void* p, std::align_val_t) noexcept
{
    alignedFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    alignedFree(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    alignedFree(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    alignedFree(p);
}
