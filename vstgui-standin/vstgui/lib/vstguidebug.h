#pragma once
// Assertions of the editor layer. A failed assertion is reported to the installed assertion
// handler, and only to it: without a handler nothing happens and the code goes on. The handler
// may throw to stop the operation (tests do).

namespace VSTGUI {

// file: source file; line: line number as text; desc: the assertion's message, null without one.
using AssertionHandler = void (*)(const char* file, const char* line, const char* desc);

void setAssertionHandler(AssertionHandler handler);
bool hasAssertionHandler();
void doAssert(const char* file, const char* line, const char* desc = nullptr) noexcept(false);

} // namespace VSTGUI

#define VSTGUI_MAKE_STRING_PRIVATE_DONT_USE(x) #x
#define VSTGUI_MAKE_STRING(x) VSTGUI_MAKE_STRING_PRIVATE_DONT_USE(x)

// vstgui_assert (condition) or vstgui_assert (condition, "message"): the condition is evaluated
// once in every build type.
#define vstgui_assert(x, ...)                                                                      \
    do                                                                                             \
    {                                                                                              \
        if (!(x))                                                                                  \
            ::VSTGUI::doAssert(__FILE__, VSTGUI_MAKE_STRING(__LINE__), ##__VA_ARGS__);             \
    } while (false)
