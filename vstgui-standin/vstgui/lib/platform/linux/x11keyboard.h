#pragma once
// Key translation for one xcb connection through xkbcommon-x11: the keymap of the server's core
// keyboard, kept current when the keyboard or its mapping changes, and the X server's key repeat
// reported as repeated presses without releases in between.

#include "x11events.h"

#include <xcb/xcb.h>

#include <bitset>
#include <cstdint>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace VSTGUI::X11 {

// The ModifierBits of an X event's state field.
uint32_t modifiersFromState(uint16_t state);

class Keyboard
{
public:
    Keyboard() = default;
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Sets up the XKB extension on `connection` and loads the keymap. False (and keys are then
    // not translated) when the server has no usable XKB.
    bool open(xcb_connection_t* connection);
    void close();
    bool isOpen() const { return state != nullptr; }

    // True when `event` is one of XKB's own events; a keymap change reloads the keymap.
    bool handleXkbEvent(const xcb_generic_event_t* event);

    // A KeyPress or KeyRelease as a KeyEvent.
    KeyEvent translate(KeyEventType type, xcb_keycode_t keycode, uint16_t state, uint32_t time);

    // Forget which keys are down (the window lost the focus: their releases go elsewhere).
    void releaseAll() { down.reset(); }

private:
    bool loadKeymap();

    xcb_connection_t* connection = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    int32_t deviceId = -1;
    uint8_t firstEvent = 0;
    std::bitset<256> down;
};

} // namespace VSTGUI::X11
