/*
 * CColor holds four 8-bit components with exact equality and 0-to-1 accessors for APIs that take
 * doubles. MakeCColor and the named colour constants are defined alongside it.
 */
#pragma once
// An 8-bit RGBA colour (alpha 255 is opaque) and the named colours.

#include <cstdint>

namespace VSTGUI {

struct CColor
{
    // With no arguments this is opaque white, whereas MakeCColor with no arguments is opaque
    // black.
    constexpr CColor(uint8_t r = 255, uint8_t g = 255, uint8_t b = 255, uint8_t a = 255)
        : red(r), green(g), blue(b), alpha(a)
    {
    }

    constexpr bool operator==(const CColor& o) const
    {
        // All four components must match, so kTransparentCColor, which is white with alpha 0,
        // differs from CColor(0, 0, 0, 0).
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    constexpr bool operator!=(const CColor& o) const { return !(*this == o); }

    // Components as 0 to 1.
    constexpr double normRed() const { return red / 255.; }
    // Each accessor divides by 255, so 127 gives about 0.498 and 255 gives exactly 1.
    constexpr double normGreen() const { return green / 255.; }
    constexpr double normBlue() const { return blue / 255.; }
    constexpr double normAlpha() const { return alpha / 255.; }

    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t alpha;
};

constexpr CColor MakeCColor(uint8_t red = 0, uint8_t green = 0, uint8_t blue = 0,
                            uint8_t alpha = 255)
{
    return CColor(red, green, blue, alpha);
}

constexpr CColor kTransparentCColor = CColor(255, 255, 255, 0);
constexpr CColor kBlackCColor = CColor(0, 0, 0, 255);
constexpr CColor kWhiteCColor = CColor(255, 255, 255, 255);
constexpr CColor kGreyCColor = CColor(127, 127, 127, 255);
constexpr CColor kRedCColor = CColor(255, 0, 0, 255);
constexpr CColor kGreenCColor = CColor(0, 255, 0, 255);
constexpr CColor kBlueCColor = CColor(0, 0, 255, 255);
constexpr CColor kYellowCColor = CColor(255, 255, 0, 255);
constexpr CColor kCyanCColor = CColor(0, 255, 255, 255);
constexpr CColor kMagentaCColor = CColor(255, 0, 255, 255);

} // namespace VSTGUI
