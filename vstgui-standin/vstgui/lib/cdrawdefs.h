/*
 * Every constant here is passed to CDrawContext calls. CDrawMode wraps one flag word: the bits of
 * kNonIntegralMode switch integral mode off, and the remaining value picks aliasing or
 * anti-aliasing.
 */
#pragma once
// Drawing constants: draw modes, draw styles, text alignment and font faces.

#include <cstdint>

namespace VSTGUI {

enum CDrawModeFlags : uint32_t
{
    kAliasing = 0,     // no anti-aliasing: edges are whole pixels
    kAntiAliasing = 1, // anti-aliased edges
    kNonIntegralMode = 0xF0000000,
    kDefaultDrawMode = kAliasing
};

class CDrawMode
{
public:
    // The constructor is implicit, so a flag such as kAntiAliasing can be passed wherever a
    // CDrawMode is expected.
    constexpr CDrawMode(uint32_t flags = kDefaultDrawMode) : mode(flags) {}

    constexpr uint32_t modeIgnoringIntegralMode() const { return mode & ~kNonIntegralMode; }
    // Integral mode holds only while none of the kNonIntegralMode bits is set. For example,
    // kAntiAliasing | kNonIntegralMode gives antiAliasing() true and integralMode() false.
    constexpr bool integralMode() const { return (mode & kNonIntegralMode) == 0; }
    constexpr bool aliasing() const { return modeIgnoringIntegralMode() == kAliasing; }
    constexpr bool antiAliasing() const { return modeIgnoringIntegralMode() == kAntiAliasing; }

    constexpr uint32_t operator()() const { return mode; }
    constexpr bool operator==(const CDrawMode& other) const { return mode == other.mode; }
    constexpr bool operator!=(const CDrawMode& other) const { return mode != other.mode; }

private:
    uint32_t mode;
};

enum CDrawStyle
{
    kDrawStroked = 0,
    kDrawFilled,
    kDrawFilledAndStroked
};

enum CHoriTxtAlign
{
    kLeftText = 0,
    kCenterText,
    kRightText
};

// Faces are single bits so they combine: kBoldFace | kItalicFace is 6.
enum CTxtFace
{
    kNormalFace = 0,
    kBoldFace = 1 << 1,
    kItalicFace = 1 << 2,
    kUnderlineFace = 1 << 3,
    kStrikethroughFace = 1 << 4
};

} // namespace VSTGUI
