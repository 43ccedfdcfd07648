/*
 * Backs CBitmap with a cairo ARGB32 image surface that is loaded from a PNG, made blank, or shared
 * with a caller. Each of these paths leaves surface null on failure, and isLoaded, the size
 * getters and the destructor treat null as an unloaded bitmap. Drawing is handed on to the draw
 * context's drawBitmap.
 */
#include "vstgui/lib/cbitmap.h"

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/vstguiinit.h"

#include <cairo.h>

#include <cmath>

namespace VSTGUI {
namespace {

cairo_surface_t* adoptIfGood(cairo_surface_t* s)
{
    // cairo reports failure with an error surface rather than null, so that surface is destroyed
    // here and callers see either a usable surface or null.
    if (s && cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

cairo_surface_t* blankSurface(CCoord width, CCoord height)
{
    // The negated tests also reject NaN, and sizes above 32767 are refused before cairo is asked.
    if (!(width > 0.) || !(height > 0.) || width > 32767. || height > 32767.)
        return nullptr;
    // Fractions round up: 10.2 by 3 makes an 11 by 3 image.
    return adoptIfGood(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                                  static_cast<int>(std::ceil(width)),
                                                  static_cast<int>(std::ceil(height))));
}

} // namespace

CBitmap::CBitmap(const CResourceDescription& desc) : resourceDesc(desc)
{
    const std::string path = getResourceFilePath(desc);
    if (!path.empty())
        surface = adoptIfGood(cairo_image_surface_create_from_png(path.c_str()));
}

CBitmap::CBitmap(CCoord width, CCoord height) : surface(blankSurface(width, height)) {}

// The pixel size is the logical size times the factor: (100, 50) at 2 makes a 200 by 100 image.
CBitmap::CBitmap(CPoint size, double scaleFactor)
    : surface(blankSurface(size.x * scaleFactor, size.y * scaleFactor))
{
}

CBitmap::CBitmap(cairo_surface_t* imageSurface)
{
    if (imageSurface && cairo_surface_get_type(imageSurface) == CAIRO_SURFACE_TYPE_IMAGE &&
        cairo_surface_status(imageSurface) == CAIRO_STATUS_SUCCESS)
        surface = cairo_surface_reference(imageSurface);
}

CBitmap::~CBitmap() noexcept
{
    if (surface)
        cairo_surface_destroy(surface);
}

void CBitmap::draw(CDrawContext* context, const CRect& dest, const CPoint& offset, float alpha)
{
    if (context)
        context->drawBitmap(this, dest, offset, alpha);
}

CCoord CBitmap::getWidth() const
{
    return surface ? cairo_image_surface_get_width(surface) : 0.;
}

CCoord CBitmap::getHeight() const
{
    return surface ? cairo_image_surface_get_height(surface) : 0.;
}

} // namespace VSTGUI
