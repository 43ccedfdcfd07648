#pragma once
// Test helper: a cairo image surface with a draw context on it, and pixel access.

#include "vstgui/lib/ccolor.h"
#include "vstgui/lib/crect.h"
#include "vstgui/lib/platform/cairo/cairodrawcontext.h"

#include <string>

namespace VSTGUI {
namespace Testing {

class ImageSurface
{
public:
    // A transparent ARGB surface of width by height pixels.
    ImageSurface(int width, int height);
    ~ImageSurface();
    ImageSurface(const ImageSurface&) = delete;
    ImageSurface& operator=(const ImageSurface&) = delete;

    // A draw context on the surface, made on first use.
    CairoDrawContext& context();
    // Ends drawing (the context is flushed and dropped; the next context() makes a new one).
    void finish();

    cairo_surface_t* surface() const { return image; }
    int width() const { return w; }
    int height() const { return h; }

    // The pixel's colour, un-premultiplied; transparent outside the surface.
    CColor pixel(int x, int y);
    // How many pixels of rect (whole pixels, clipped to the surface) have a non-zero alpha, or
    // are exactly the given colour.
    int countInk(const CRect& rect);
    int countColor(const CRect& rect, const CColor& color);
    // The smallest rectangle holding every pixel with non-zero alpha; empty when there is none.
    CRect inkBounds();
    void fill(const CColor& color);
    bool writePNG(const std::string& path);

private:
    int w, h;
    cairo_surface_t* image;
    CairoDrawContext* drawContext = nullptr;
};

// Makes and returns a folder of this process's own for the files a test writes: the system's
// temporary folder, then `name` and the process id. CTest runs the cases of a suite side by
// side, so one case's clean-up must not take files away from another. Remove it with
// std::filesystem::remove_all.
std::string makeProcessFolder(const std::string& name);

// Writes a PNG of width by height pixels whose every pixel has the colour that pattern (x, y)
// gives; returns false when it cannot.
bool writePatternPNG(const std::string& path, int width, int height,
                     CColor (*pattern)(int x, int y));

} // namespace Testing
} // namespace VSTGUI
