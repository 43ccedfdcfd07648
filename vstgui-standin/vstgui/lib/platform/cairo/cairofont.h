#pragma once
// Fonts on cairo: fontconfig resolves the family (an unknown one falls back to the default
// sans-serif family), cairo's FreeType back end draws it.

#include "vstgui/lib/platform/iplatformfont.h"

typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace VSTGUI {

class CairoFont : public IPlatformFont
{
public:
    CairoFont(const UTF8String& name, CCoord size, int32_t style);
    ~CairoFont() noexcept override;

    const UTF8String& getResolvedFamily() const override { return resolvedFamily; }
    CCoord getAscent() const override { return ascent; }
    CCoord getDescent() const override { return descent; }
    CCoord getStringWidth(UTF8StringPtr string) const override;

    cairo_font_face_t* getFace() const { return face; }

private:
    cairo_font_face_t* face = nullptr;
    cairo_scaled_font_t* scaledFont = nullptr; // at the requested size, for metrics
    UTF8String resolvedFamily;
    CCoord ascent = 0.;
    CCoord descent = 0.;
};

} // namespace VSTGUI
