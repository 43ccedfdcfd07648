// The X11 frame's translation of the window layer's input into the frame's: buttons with
// modifiers, and keys as virtual keys or characters with their modifiers.

#include "vstgui/lib/platform/linux/x11frame.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <gtest/gtest.h>

using namespace VSTGUI;
using namespace VSTGUI::X11;

namespace {

// Table-driven checks of two translations: buttonState, whose result is called to give the frame's
// button and modifier bits, and keyCodeOf, which turns a KeyEvent's keysym, character and
// modifiers into a VstKeyCode.
TEST(X11Frame, ButtonStates)
{
    const struct
    {
        uint32_t buttons, modifiers;
        // The frame's combined bits: Super has no frame counterpart and is dropped, and the last
        // case gives modifiers with no button at all.
        int32_t expected;
    } cases[] = {
        {kButtonLeft, 0, kLButton},
        {kButtonRight, kModShift, kRButton | kShift},
        {kButtonMiddle, kModControl | kModAlt, kMButton | kControl | kAlt},
        {kButtonLeft | kButtonRight, kModSuper, kLButton | kRButton},
        {0, kModAlt, kAlt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(buttonState(c.buttons, c.modifiers)(), c.expected)
            << c.buttons << " " << c.modifiers;
}

TEST(X11Frame, KeyCodes)
{
    const struct
    {
        uint32_t keysym;
        char32_t character;
        uint32_t modifiers;
        // Zero where the key is expected as a character rather than a virtual key.
        unsigned char virt;
        // Zero whenever virt is set, so Return or keypad 4 give only their virtual key despite a
        // character; ü arrives as its code point 0xfc.
        int32_t expectedCharacter;
        // Super is dropped here too: Shift with Super gives MODIFIER_SHIFT alone.
        unsigned char expectedModifier;
    } cases[] = {
        {XKB_KEY_Left, 0, 0, VKEY_LEFT, 0, 0},
        {XKB_KEY_Return, 13, kModShift, VKEY_RETURN, 0, MODIFIER_SHIFT},
        {XKB_KEY_Escape, 27, 0, VKEY_ESCAPE, 0, 0},
        {XKB_KEY_ISO_Left_Tab, 0, kModShift, VKEY_TAB, 0, MODIFIER_SHIFT},
        {XKB_KEY_KP_4, '4', 0, VKEY_NUMPAD4, 0, 0},
        {XKB_KEY_KP_Left, 0, 0, VKEY_LEFT, 0, 0},
        {XKB_KEY_F12, 0, kModAlt, VKEY_F12, 0, MODIFIER_ALTERNATE},
        {XKB_KEY_a, 'a', kModControl, 0, 'a', MODIFIER_CONTROL},
        {XKB_KEY_A, 'A', kModShift | kModSuper, 0, 'A', MODIFIER_SHIFT},
        {XKB_KEY_udiaeresis, U'\u00fc', 0, 0, 0xfc, 0},
    };
    for (const auto& c : cases)
    {
        KeyEvent event;
        event.keysym = c.keysym;
        event.character = c.character;
        event.modifiers = c.modifiers;
        const VstKeyCode code = keyCodeOf(event);
        EXPECT_EQ(code.virt, c.virt) << c.keysym;
        EXPECT_EQ(code.character, c.expectedCharacter) << c.keysym;
        EXPECT_EQ(code.modifier, c.expectedModifier) << c.keysym;
    }
}

} // namespace
