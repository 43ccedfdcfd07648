/*
 * Turns X key events on one xcb connection into KeyEvents through xkbcommon. open sets up the XKB
 * extension, loads the core keyboard's keymap and a state for it, requests detectable auto-repeat
 * and selects notifications for keyboard and mapping changes. handleXkbEvent recognises those
 * notifications by the extension's base event code and reloads the keymap. translate fills in the
 * modifiers, flags repeats from a 256-bit set of held keycodes, and looks up keysym and character
 * only while a state exists. close releases everything and is run first by open and by the
 * destructor.
 */
#include "x11keyboard.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

// xcb's XKB header names a structure member "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>

namespace VSTGUI::X11 {

// Mod1 becomes kModAlt and Mod4 kModSuper, and other bits such as Lock or Mod2 are dropped; e.g.
// state 0x41 (Shift and Mod4) gives kModShift | kModSuper.
uint32_t modifiersFromState(uint16_t state)
{
    uint32_t modifiers = 0;
    if (state & XCB_MOD_MASK_SHIFT)
        modifiers |= kModShift;
    if (state & XCB_MOD_MASK_CONTROL)
        modifiers |= kModControl;
    if (state & XCB_MOD_MASK_1)
        modifiers |= kModAlt;
    if (state & XCB_MOD_MASK_4)
        modifiers |= kModSuper;
    return modifiers;
}

Keyboard::~Keyboard()
{
    close();
}

bool Keyboard::open(xcb_connection_t* c)
{
    // Closing first lets open be called again on an open keyboard without leaking the previous
    // context, keymap or state.
    close();
    connection = c;
    uint16_t major = 0;
    uint16_t minor = 0;
    // firstEvent receives the extension's base event code, which handleXkbEvent later compares
    // against.
    if (!xkb_x11_setup_xkb_extension(
            connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &firstEvent, nullptr))
        return false;
    deviceId = xkb_x11_get_core_keyboard_device_id(connection);
    context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // A failure here undoes the partial setup, so isOpen stays false and translate reports only
    // keycode, modifiers, time and repeat.
    if (deviceId < 0 || !context || !loadKeymap())
    {
        close();
        return false;
    }

    // Key repeat as repeated presses (no release in between), so that a repeat is told apart
    // from a new press.
    const uint32_t autoRepeat = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    // The reply is only waited for and freed; its contents are not inspected.
    std::free(xcb_xkb_per_client_flags_reply(
        connection,
        xcb_xkb_per_client_flags(connection, static_cast<xcb_xkb_device_spec_t>(deviceId),
                                 autoRepeat, autoRepeat, 0, 0, 0),
        nullptr));

    // Be told when the keyboard or its mapping changes.
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                              XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                              XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                              XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    // The map parts are passed both as the parts affected and as the parts selected, so a
    // MapNotify arrives for a change to any of them.
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    xcb_xkb_select_events_aux(connection, static_cast<xcb_xkb_device_spec_t>(deviceId), events, 0,
                              0, mapParts, mapParts, &details);
    return true;
}

void Keyboard::close()
{
    if (state)
        xkb_state_unref(state);
    if (keymap)
        xkb_keymap_unref(keymap);
    if (context)
        xkb_context_unref(context);
    state = nullptr;
    keymap = nullptr;
    context = nullptr;
    connection = nullptr;
    deviceId = -1;
    down.reset();
}

// The new keymap and state are built before the old ones are released, so a failed reload keeps
// the previous pair in use.
bool Keyboard::loadKeymap()
{
    xkb_keymap* newKeymap =
        xkb_x11_keymap_new_from_device(context, connection, deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!newKeymap)
        return false;
    xkb_state* newState = xkb_state_new(newKeymap);
    if (!newState)
    {
        xkb_keymap_unref(newKeymap);
        return false;
    }
    if (state)
        xkb_state_unref(state);
    if (keymap)
        xkb_keymap_unref(keymap);
    keymap = newKeymap;
    state = newState;
    return true;
}

bool Keyboard::handleXkbEvent(const xcb_generic_event_t* event)
{
    // Masking with 0x7f clears the flag X sets on events sent with SendEvent; every XKB event
    // shares the one base code.
    if (!isOpen() || (event->response_type & 0x7f) != firstEvent)
        return false;
    // Every XKB event carries its own type in the byte after the response type.
    const uint8_t xkbType = event->pad0;
    if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY)
        loadKeymap();
    return true;
}

KeyEvent Keyboard::translate(KeyEventType type, xcb_keycode_t keycode, uint16_t x11State,
                             uint32_t time)
{
    KeyEvent event;
    event.type = type;
    event.keycode = keycode;
    event.modifiers = modifiersFromState(x11State);
    event.time = time;
    // With detectable auto-repeat a held key sends presses without releases, so a press of a
    // keycode whose bit is already set is a repeat; the release clears the bit again.
    if (type == KeyEventType::Down)
    {
        event.repeat = down.test(keycode);
        down.set(keycode);
    }
    else
    {
        down.reset(keycode);
    }
    if (!isOpen())
        return event;
    // The event's state holds the modifiers and, in bits 13 and 14, the layout group.
    xkb_state_update_mask(state, x11State & 0xff, 0, 0, 0, 0, (x11State >> 13) & 3);
    // The state was just set from this event alone: e.g. x11State 0x2001 gives 0x01 (Shift) as the
    // depressed mask and layout group 1.
    event.keysym = xkb_state_key_get_one_sym(state, keycode);
    // Keysyms without a Unicode character give 0 here.
    event.character = xkb_keysym_to_utf32(event.keysym);
    return event;
}

} // namespace VSTGUI::X11
