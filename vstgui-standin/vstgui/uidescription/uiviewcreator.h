#pragma once
// Text conversions that view creators share: colours, bitmaps and style bits as a UI
// description writes them.

#include "vstgui/lib/ccolor.h"
#include "vstgui/lib/vstguifwd.h"

#include <string>

namespace VSTGUI {
namespace UIViewCreator {

// Empty text: transparent (255, 255, 255, 0); else what the description's getColor gives.
// False (color untouched) when value is null or the text names no colour.
bool stringToColor(const std::string* value, CColor& color, const IUIDescription* desc);
// The description's name for the colour, else "#rrggbbaa" (lowercase hex).
bool colorToString(const CColor& color, std::string& string, const IUIDescription* desc);
// Empty text: no bitmap; else the description's bitmap of that name (null when it has none).
// False only when value is null.
bool stringToBitmap(const std::string* value, CBitmap*& bitmap, const IUIDescription* desc);
// The description's name for the bitmap, else its resource name, else its resource number;
// false for a null bitmap.
bool bitmapToString(CBitmap* bitmap, std::string& string, const IUIDescription* desc);
// Sets (text exactly "true") or clears (any other text) the mask bits of style; nothing for
// a null value.
void applyStyleMask(const std::string* value, int32_t mask, int32_t& style);
// "#rrggbb" (alpha 255) or "#rrggbbaa"; false for any other text.
bool parseColorLiteral(const std::string& text, CColor& color);

} // namespace UIViewCreator
} // namespace VSTGUI
