#pragma once
// What the X11 window layer tells the layer above: geometry, input events and the delegate that
// paints and takes the input. Plain values only (window pixels as doubles, the layer's own
// button and modifier bits), so that the frame above maps them to its own types.

#include <cairo.h>

#include <cstdint>

namespace VSTGUI::X11 {

// A rectangle in window pixels: left/top inclusive, right/bottom exclusive; the origin is the
// window's top-left corner.
struct Rect
{
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
};

// Modifier keys held during an event (from the event's X state: Shift, Control, Mod1 = Alt,
// Mod4 = Super/Windows key).
enum ModifierBit : uint32_t
{
    kModShift = 1u << 0,
    kModControl = 1u << 1,
    kModAlt = 1u << 2,
    kModSuper = 1u << 3,
};

// Mouse buttons: X buttons 1, 2 and 3.
enum ButtonBit : uint32_t
{
    kButtonLeft = 1u << 0,
    kButtonMiddle = 1u << 1,
    kButtonRight = 1u << 2,
};

enum class MouseEventType
{
    Down,  // a button went down inside the window
    Up,    // a button went up (wherever the pointer is while a press is handled)
    Move,  // the pointer moved, with or without buttons held
    Enter, // the pointer entered the window
    Leave, // the pointer left the window
};

struct MouseEvent
{
    MouseEventType type = MouseEventType::Move;
    // Pointer position in window pixels. While a handled press holds the pointer, moves and the
    // release keep arriving from outside the window: the position may then be negative or
    // beyond the window's size.
    double x = 0;
    double y = 0;
    // Down and Up: the one button that went down or up (a ButtonBit); 0 for the other types.
    uint32_t button = 0;
    // The buttons held after this event (ButtonBits): for Down it includes `button`, for Up it
    // no longer does.
    uint32_t buttons = 0;
    uint32_t modifiers = 0; // ModifierBits
    // Down only: the second press of the same button within kDoubleClickTime of the first and
    // within kDoubleClickDistance pixels of it on each axis. A third press starts over.
    bool doubleClick = false;
    uint32_t time = 0; // X server time in milliseconds
};

// The wheel: X buttons 4 and 5 (vertical) and 6 and 7 (horizontal), one step per click.
struct WheelEvent
{
    double x = 0; // pointer position in window pixels
    double y = 0;
    double deltaX = 0;      // +1 right (button 7), -1 left (button 6)
    double deltaY = 0;      // +1 up, away from the user (button 4), -1 down (button 5)
    uint32_t buttons = 0;   // ButtonBits held during the step
    uint32_t modifiers = 0; // ModifierBits
    uint32_t time = 0;
};

enum class KeyEventType
{
    Down,
    Up,
};

struct KeyEvent
{
    KeyEventType type = KeyEventType::Down;
    // The key's symbol under the current layout, level and modifiers (xkbcommon's keysym, the X
    // keysym values: XKB_KEY_Left, XKB_KEY_a; with Shift held XKB_KEY_A).
    uint32_t keysym = 0;
    // The Unicode character of that symbol (UTF-32), 0 for keys without one (arrows, F-keys,
    // modifiers). Control keys give their ASCII control code: BackSpace 8, Tab 9, Return 13,
    // Escape 27, Delete 127. Control held does not turn letters into control codes.
    char32_t character = 0;
    uint32_t modifiers = 0; // ModifierBits held while the key went down or up
    // Down only: the key was already down (the X server's automatic key repeat).
    bool repeat = false;
    uint8_t keycode = 0; // the X keycode
    uint32_t time = 0;
};

// Double-click thresholds (see MouseEvent::doubleClick).
constexpr uint32_t kDoubleClickTime = 250;   // milliseconds
constexpr double kDoubleClickDistance = 5.0; // pixels

// What the window calls, always on the host's UI thread from the host's run loop. A callback
// may close the window (or delete the Window object); the window then stops delivering at once.
class WindowDelegate
{
public:
    // Paint `dirty` (and only what lies in it; the context is clipped to it) into `context`,
    // a cairo context on the window's back buffer with the origin at the window's top-left
    // corner, in window pixels. The layer puts the painted part to the window afterwards.
    virtual void onPaint(cairo_t* context, const Rect& dirty) = 0;

    // Return true when the event was handled. A handled Down keeps the pointer for the window
    // until the last button goes up (moves and the release arrive even outside the window) and
    // gives the window the keyboard focus.
    virtual bool onMouse(const MouseEvent& event)
    {
        (void)event;
        return false;
    }
    virtual bool onWheel(const WheelEvent& event)
    {
        (void)event;
        return false;
    }
    // Keys arrive while the window has the X keyboard focus (after a handled press, or when the
    // embedder gives it), while the X focus is on an ancestor and the pointer is over the
    // window, or when the embedder forwards key events to the window.
    virtual bool onKey(const KeyEvent& event)
    {
        (void)event;
        return false;
    }
    // The window gained or lost the keyboard focus as the embedder tells it (XEMBED_FOCUS_IN /
    // _OUT) or by a handled press, which takes it, told once per change. X FocusIn and FocusOut
    // are not told: keys may reach the window whatever they say (see onKey).
    virtual void onFocus(bool focused) { (void)focused; }
    // The embedder's top-level window became active or inactive (XEMBED_WINDOW_ACTIVATE /
    // _DEACTIVATE).
    virtual void onActivate(bool active) { (void)active; }

protected:
    ~WindowDelegate() = default;
};

} // namespace VSTGUI::X11
