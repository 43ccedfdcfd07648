/*
 * Packs mouse buttons, modifier keys and the double-click and wheel-inverted flags into one
 * int32_t, one bit each. CButtonState wraps that word for masked queries and bit operations.
 */
#pragma once
// Mouse buttons and modifier keys of a mouse event.

#include <cstdint>

namespace VSTGUI {

enum CButton
{
    // Bit 0 is not used; the values start at 1 << 1.
    kLButton = 1 << 1,
    kMButton = 1 << 2,
    kRButton = 1 << 3,
    kShift = 1 << 4,
    kControl = 1 << 5,
    kAlt = 1 << 6,
    kApple = 1 << 7,
    kButton4 = 1 << 8,
    kButton5 = 1 << 9,
    kDoubleClick = 1 << 10,
    kMouseWheelInverted = 1 << 11
};

struct CButtonState
{
    // Double click and wheel-inverted are in neither mask, so they never affect getButtonState or
    // getModifierState.
    static constexpr int32_t kButtonMask = kLButton | kMButton | kRButton | kButton4 | kButton5;
    static constexpr int32_t kModifierMask = kShift | kControl | kAlt | kApple;

    // Not explicit, so a plain bit set such as kLButton | kShift converts to a CButtonState
    // wherever one is expected.
    constexpr CButtonState(int32_t bits = 0) : state(bits) {}

    // The five button bits, and the four modifier bits.
    constexpr int32_t getButtonState() const { return state & kButtonMask; }
    constexpr int32_t getModifierState() const { return state & kModifierMask; }

    // Of the five buttons exactly the left (or right) one is down; modifiers do not matter.
    constexpr bool isLeftButton() const { return getButtonState() == kLButton; }
    // kRButton | kAlt counts as the right button; kRButton | kLButton counts as neither left nor
    // right.
    constexpr bool isRightButton() const { return getButtonState() == kRButton; }
    constexpr bool isDoubleClick() const { return (state & kDoubleClick) != 0; }
    constexpr bool isShiftSet() const { return (state & kShift) != 0; }
    constexpr bool isControlSet() const { return (state & kControl) != 0; }
    constexpr bool isAltSet() const { return (state & kAlt) != 0; }
    constexpr bool isAppleSet() const { return (state & kApple) != 0; }

    constexpr int32_t operator()() const { return state; }
    constexpr bool operator==(const CButtonState& other) const { return state == other.state; }
    constexpr bool operator!=(const CButtonState& other) const { return state != other.state; }
    // These return raw int32_t bits, not a CButtonState; the compound forms below change the state
    // in place.
    constexpr int32_t operator&(int32_t mask) const { return state & mask; }
    constexpr int32_t operator|(int32_t mask) const { return state | mask; }
    CButtonState& operator&=(int32_t mask)
    {
        state &= mask;
        return *this;
    }
    CButtonState& operator|=(int32_t mask)
    {
        state |= mask;
        return *this;
    }

private:
    int32_t state;
};

} // namespace VSTGUI
