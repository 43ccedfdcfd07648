#pragma once
// A bitmap: a PNG file of the resource folder, or a blank image of a given size. Reference
// counted; views hold their bitmaps with remember / forget.

#include "vstgui/lib/cpoint.h"
#include "vstgui/lib/crect.h"
#include "vstgui/lib/cresourcedescription.h"
#include "vstgui/lib/vstguifwd.h"

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CBitmap : public AtomicReferenceCounted
{
public:
    // Loads the PNG file the description names (see getResourceFilePath). A file that cannot
    // be read leaves the bitmap unloaded: 0 by 0, drawing nothing.
    explicit CBitmap(const CResourceDescription& desc);
    // A transparent bitmap of the given size (rounded up to whole pixels).
    CBitmap(CCoord width, CCoord height);
    explicit CBitmap(CPoint size, double scaleFactor = 1.);
    // Shares a cairo image surface (takes a reference of its own on it).
    explicit CBitmap(cairo_surface_t* imageSurface);
    ~CBitmap() noexcept override;

    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // Draws the part of the bitmap that starts at offset into dest (clipped to dest); the parts
    // of dest beyond the bitmap's edge stay untouched. alpha multiplies the bitmap's own.
    virtual void draw(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint(0, 0),
                      float alpha = 1.f);

    CCoord getWidth() const;
    CCoord getHeight() const;
    CPoint getSize() const { return CPoint(getWidth(), getHeight()); }
    bool isLoaded() const { return surface != nullptr; }
    const CResourceDescription& getResourceDescription() const { return resourceDesc; }

    // The image (a cairo ARGB32 image surface), null when nothing is loaded.
    cairo_surface_t* getPlatformBitmap() const { return surface; }

private:
    CResourceDescription resourceDesc;
    cairo_surface_t* surface = nullptr;
};

} // namespace VSTGUI
