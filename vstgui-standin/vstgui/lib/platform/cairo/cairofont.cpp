/*
 * Builds a platform font on cairo. Fontconfig matches a pattern made from the family name and the
 * bold and italic bits, and the match gives the resolved family and a FreeType face. When that
 * yields no usable face, a cairo toy sans-serif face with the same slant and weight takes its
 * place. A scaled font at the requested size then supplies the ascent, the descent and string
 * advances, and the destructor destroys both cairo objects.
 */
#include "vstgui/lib/platform/cairo/cairofont.h"

#include "vstgui/lib/cdrawdefs.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

namespace VSTGUI {

SharedPointer<IPlatformFont> IPlatformFont::create(const UTF8String& name, CCoord size,
                                                   int32_t style)
{
    return makeOwned<CairoFont>(name, size, style);
}

CairoFont::CairoFont(const UTF8String& name, CCoord size, int32_t style)
{
    const char* family = name.empty() ? "sans-serif" : name.data();
    FcPattern* pattern = FcPatternCreate();
    if (pattern)
    {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        FcPatternAddInteger(pattern, FC_WEIGHT,
                            (style & kBoldFace) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT,
                            (style & kItalicFace) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // Configuration and default substitution fill in the pattern's unset properties before
        // matching.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result))
        {
            FcChar8* resolved = nullptr;
            if (FcPatternGetString(match, FC_FAMILY, 0, &resolved) == FcResultMatch && resolved)
                resolvedFamily = UTF8String(reinterpret_cast<const char*>(resolved));
            face = cairo_ft_font_face_create_for_pattern(match);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    // Replaces a missing face, or one cairo reports in error, after destroying the failed one.
    if (!face || cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS)
    {
        if (face)
            cairo_font_face_destroy(face);
        face = cairo_toy_font_face_create(
            "sans-serif", (style & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
            (style & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    }
    // Metrics from a scaled font at the requested size.
    cairo_matrix_t fontMatrix, identity;
    // A zero or negative size falls back to 12, so a size of 0 scales the font matrix to 12 by 12.
    const double pixelSize = size > 0. ? size : 12.;
    cairo_matrix_init_scale(&fontMatrix, pixelSize, pixelSize);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinting off keeps metrics unrounded, so they scale in proportion to the size.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    scaledFont = cairo_scaled_font_create(face, &fontMatrix, &identity, options);
    cairo_font_extents_t extents{};
    cairo_scaled_font_extents(scaledFont, &extents);
    ascent = extents.ascent;
    descent = extents.descent;
    cairo_font_options_destroy(options);
}

CairoFont::~CairoFont() noexcept
{
    if (scaledFont)
        cairo_scaled_font_destroy(scaledFont);
    if (face)
        cairo_font_face_destroy(face);
}

CCoord CairoFont::getStringWidth(UTF8StringPtr string) const
{
    // A null string, an empty string or a missing scaled font measures 0.
    if (!string || !*string || !scaledFont)
        return 0.;
    cairo_text_extents_t extents{};
    cairo_scaled_font_text_extents(scaledFont, string, &extents);
    // The advance is where the next glyph would start, so trailing spaces count.
    return extents.x_advance;
}

} // namespace VSTGUI
