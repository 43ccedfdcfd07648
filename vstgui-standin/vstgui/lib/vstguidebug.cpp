/*
 * Keeps the module's one assertion handler; doAssert passes a failed assertion to it and does
 * nothing while none is set.
 */
#include "vstgui/lib/vstguidebug.h"

namespace VSTGUI {
namespace {
AssertionHandler assertionHandler = nullptr;
} // namespace

void setAssertionHandler(AssertionHandler handler)
{
    assertionHandler = handler;
}

bool hasAssertionHandler()
{
    return assertionHandler != nullptr;
}

void doAssert(const char* file, const char* line, const char* desc) noexcept(false)
{
    if (assertionHandler)
        assertionHandler(file, line, desc);
}

} // namespace VSTGUI
