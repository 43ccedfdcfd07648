#pragma once
// Real input for tests through the XTEST extension, on its own xcb connection: the X server
// takes it as if it came from the mouse and keyboard (pointer grabs, focus and key repeat
// apply). Every call waits until the server has handled it.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <string>

namespace orbisan::x11host {

// Modifier keys to hold around a key press or a click (pressed as Shift_L, Control_L, Alt_L,
// Super_L).
enum HostModifier : uint32_t
{
    kHoldShift = 1u << 0,
    kHoldControl = 1u << 1,
    kHoldAlt = 1u << 2,
    kHoldSuper = 1u << 3,
};

// The keycode that gives `keysym` on `connection`'s server (the first level preferred), 0 when
// none does.
xcb_keycode_t keycodeOf(xcb_connection_t* connection, uint32_t keysym);

class XTestInput
{
public:
    XTestInput();
    ~XTestInput();
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    bool isOk() const { return ok; }
    const std::string& error() const { return setupError; }

    // Moves the pointer to (x, y) in `window`'s coordinates.
    void moveTo(uint32_t window, int x, int y);
    // Moves the pointer by (dx, dy) pixels.
    void moveBy(int dx, int dy);
    void buttonDown(int button);
    void buttonUp(int button);
    // `times` presses and releases with `modifiers` held, sent together (a double click is
    // two); buttons 4 to 7 are wheel steps.
    void click(int button, uint32_t modifiers = 0, int times = 1);
    void keyDown(uint32_t keysym);
    void keyUp(uint32_t keysym);
    // Press and release of the key for `keysym` with `modifiers` held.
    void key(uint32_t keysym, uint32_t modifiers = 0);
    void holdModifiers(uint32_t modifiers, bool down);

    // Runs `steps` (calls of this object) with the server's replies awaited only at the end, so
    // that they reach the server together (within the same millisecond, as a user's quick
    // double click would).
    void batch(const std::function<void()>& steps);

private:
    void fake(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0);

    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    bool ok = false;
    bool batching = false;
    std::string setupError;
};

} // namespace orbisan::x11host
