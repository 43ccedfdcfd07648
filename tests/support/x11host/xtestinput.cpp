/*
 * Sends synthetic pointer and key input through the XTEST extension, on a connection of its own.
 * The constructor connects and checks for the extension, and sets ok only when both succeed. Every
 * input call ends in fake, which sends one fake-input request and, unless a batch is open, waits
 * for a round trip so the server has handled it before the call returns. batch lets nested calls
 * share a single round trip at the end, and click uses it so all its presses and releases reach
 * the server together. Key calls turn keysyms into keycodes with keycodeOf, which reads the
 * server's keyboard mapping on each call.
 */
#include "xtestinput.h"

#include "xcbutil.h"

#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace orbisan::x11host {

XTestInput::XTestInput()
{
    const xcb_screen_t* screen = nullptr;
    // connectToDisplay leaves screen null when the connection failed, so a null screen is the
    // failure test here; c is still set and is disconnected by the destructor.
    c = connectToDisplay(screen);
    if (!screen)
    {
        setupError = "cannot connect to the X server";
        return;
    }
    root = screen->root;
    // Asks for XTEST version 2.2; a null reply means the extension is missing or the request
    // failed.
    XcbPtr<xcb_test_get_version_reply_t> version(
        xcb_test_get_version_reply(c, xcb_test_get_version(c, 2, 2), nullptr));
    if (!version)
    {
        setupError = "the X server has no XTEST extension";
        return;
    }
    ok = true;
}

XTestInput::~XTestInput()
{
    xcb_disconnect(c);
}

void XTestInput::fake(uint8_t type, uint8_t detail, int16_t x, int16_t y)
{
    // detail is the button, the keycode or, for motion, the relative flag; x and y matter only for
    // motion and are taken relative to the root window.
    xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, root, x, y, 0);
    // Outside a batch each event waits for a round trip, so the caller sees its effect at once.
    if (!batching)
        roundTrip(c);
}

void XTestInput::batch(const std::function<void()>& steps)
{
    // Only the outermost batch clears the flag and waits; a batch opened inside steps just runs
    // its steps, so nesting still gives one round trip.
    const bool outer = !batching;
    batching = true;
    steps();
    if (outer)
    {
        batching = false;
        roundTrip(c);
    }
}

void XTestInput::moveTo(uint32_t window, int x, int y)
{
    // Absolute fake motion is in root coordinates, so the point is translated first; for example,
    // (5, 5) in a window whose origin is at root (100, 200) becomes (105, 205).
    XcbPtr<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        c,
        xcb_translate_coordinates(c, window, root, static_cast<int16_t>(x),
                                  static_cast<int16_t>(y)),
        nullptr));
    // Without a translation reply no motion is sent at all.
    if (at)
        fake(XCB_MOTION_NOTIFY, 0, at->dst_x, at->dst_y);
}

void XTestInput::moveBy(int dx, int dy)
{
    // Detail 1 marks the motion as relative, so (dx, dy) is added to the current pointer position.
    fake(XCB_MOTION_NOTIFY, 1, static_cast<int16_t>(dx), static_cast<int16_t>(dy));
}

void XTestInput::buttonDown(int button)
{
    fake(XCB_BUTTON_PRESS, static_cast<uint8_t>(button));
}

void XTestInput::buttonUp(int button)
{
    fake(XCB_BUTTON_RELEASE, static_cast<uint8_t>(button));
}

void XTestInput::click(int button, uint32_t modifiers, int times)
{
    batch([&] {
        // Modifiers go down before the first press and up after the last, so every click in times
        // sees them held.
        holdModifiers(modifiers, true);
        for (int i = 0; i < times; ++i)
        {
            buttonDown(button);
            buttonUp(button);
        }
        holdModifiers(modifiers, false);
    });
}

void XTestInput::keyDown(uint32_t keysym)
{
    // The keycode is looked up again on every call, so a change to the server's mapping is picked
    // up.
    fake(XCB_KEY_PRESS, keycodeOf(c, keysym));
}

void XTestInput::keyUp(uint32_t keysym)
{
    fake(XCB_KEY_RELEASE, keycodeOf(c, keysym));
}

// Not batched: each press and release waits for its own round trip unless the caller wraps key in
// batch.
void XTestInput::key(uint32_t keysym, uint32_t modifiers)
{
    holdModifiers(modifiers, true);
    keyDown(keysym);
    keyUp(keysym);
    holdModifiers(modifiers, false);
}

void XTestInput::holdModifiers(uint32_t modifiers, bool down)
{
    // Each row pairs a HostModifier bit with the left-hand key pressed for it; press and release
    // both go in this order.
    const uint32_t keys[][2] = {{kHoldShift, XKB_KEY_Shift_L},
                                {kHoldControl, XKB_KEY_Control_L},
                                {kHoldAlt, XKB_KEY_Alt_L},
                                {kHoldSuper, XKB_KEY_Super_L}};
    for (const auto& k : keys)
        if (modifiers & k[0])
            down ? keyDown(k[1]) : keyUp(k[1]);
}

xcb_keycode_t keycodeOf(xcb_connection_t* c, uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Keycodes run from min_keycode to max_keycode inclusive; for 8 to 255 that is 248 keys.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbPtr<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr));
    if (!map)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perKey = map->keysyms_per_keycode;
    // The search goes level by level, so every key's first keysym is checked before any second
    // one, and a key that gives keysym unshifted wins over one that gives it only at level 1.
    for (int level = 0; level < perKey; ++level)
        for (int k = 0; k < count; ++k)
            if (syms[k * perKey + level] == keysym)
                return static_cast<xcb_keycode_t>(setup->min_keycode + k);
    return 0;
}

} // namespace orbisan::x11host
