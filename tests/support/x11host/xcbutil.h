#pragma once
// Small helpers for the test host's own xcb calls.

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace orbisan::x11host {

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
// A reply or event from xcb, freed with free().
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

inline xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Connects to the X server of DISPLAY; `screen` gets its default screen. Check the result with
// xcb_connection_has_error.
inline xcb_connection_t* connectToDisplay(const xcb_screen_t*& screen)
{
    int number = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &number);
    screen = nullptr;
    if (xcb_connection_has_error(c))
        return c;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < number && screens.rem > 1; ++i)
        xcb_screen_next(&screens);
    screen = screens.data;
    return c;
}

// The focus value PointerRoot of SetInputFocus: the keyboard focus follows the pointer.
constexpr xcb_window_t kFocusPointerRoot = 1;

// The window that has the keyboard focus (or None, PointerRoot), as the server of `c` answers.
inline xcb_window_t inputFocus(xcb_connection_t* c)
{
    XcbPtr<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return reply ? reply->focus : XCB_NONE;
}

// Waits until the server has handled every request sent on `c` so far.
inline void roundTrip(xcb_connection_t* c)
{
    XcbPtr<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace orbisan::x11host
