/*
 * Checks that an allocation made while the guard's scope is alive shows in its count.
 */
#include "base/source/fobject.h"
#include "tests/support/alloc_guard.h"
#include <gtest/gtest.h>
#include <vector>

TEST(Support, AllocationGuardSeesAllocations)
{
    orbisan::test::NoAllocScope scope;
    auto* v = new std::vector<int>(10);
    delete v;
    EXPECT_GE(scope.count(), 1u);
}
