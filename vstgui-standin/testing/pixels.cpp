/*
 * Pixel helpers for tests. ImageSurface owns a cairo ARGB32 image and lends a CairoDrawContext on
 * it until finish drops it. It reads pixels back by un-premultiplying the stored words. countInk,
 * countColor and inkBounds all go through pixel, which flushes cairo before each read, so they see
 * everything drawn so far. makeProcessFolder and writePatternPNG give tests a folder of their own
 * for output and fixture images built pixel by pixel.
 */
#include "testing/pixels.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace VSTGUI {
namespace Testing {
namespace {

// cairo stores colour already multiplied by alpha, and this divides it back out with rounding to
// nearest. Example: component 64 at alpha 128 gives (64 * 255 + 64) / 128 = 128.
uint8_t unpremultiply(uint32_t component, uint32_t alpha)
{
    return alpha == 0 ? 0 : static_cast<uint8_t>((component * 255 + alpha / 2) / alpha);
}

// Widens the rect to whole pixels, so any pixel the rect touches counts. Example: left 1.5 and
// right 3.2 give x0 1 and x1 4, which is pixels 1 to 3. A rect wholly outside leaves x1 <= x0, and
// the callers' loops then do nothing.
void clipToSurface(const CRect& rect, int w, int h, int& x0, int& y0, int& x1, int& y1)
{
    x0 = std::max(0, static_cast<int>(std::floor(rect.left)));
    y0 = std::max(0, static_cast<int>(std::floor(rect.top)));
    x1 = std::min(w, static_cast<int>(std::ceil(rect.right)));
    y1 = std::min(h, static_cast<int>(std::ceil(rect.bottom)));
}

} // namespace

ImageSurface::ImageSurface(int width, int height)
    : w(width), h(height), image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height))
{
}

ImageSurface::~ImageSurface()
{
    // The draw context is dropped before the surface it draws on is destroyed.
    finish();
    cairo_surface_destroy(image);
}

CairoDrawContext& ImageSurface::context()
{
    if (!drawContext)
        drawContext = new CairoDrawContext(image);
    return *drawContext;
}

void ImageSurface::finish()
{
    if (drawContext)
    {
        drawContext->forget();
        drawContext = nullptr;
    }
    cairo_surface_flush(image);
}

CColor ImageSurface::pixel(int x, int y)
{
    if (x < 0 || y < 0 || x >= w || y >= h)
        return kTransparentCColor;
    // Flushing makes cairo's pending drawing visible in the raw data before it is read.
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    uint32_t argb;
    // Each pixel is one native-endian 32-bit word with alpha in the top byte, and memcpy reads it
    // without any alignment assumption.
    std::memcpy(&argb, data + y * stride + x * 4, 4);
    const uint32_t a = argb >> 24;
    if (a == 0)
        return CColor(0, 0, 0, 0);
    return CColor(unpremultiply((argb >> 16) & 0xff, a), unpremultiply((argb >> 8) & 0xff, a),
                  unpremultiply(argb & 0xff, a), static_cast<uint8_t>(a));
}

int ImageSurface::countInk(const CRect& rect)
{
    int x0, y0, x1, y1, n = 0;
    clipToSurface(rect, w, h, x0, y0, x1, y1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += pixel(x, y).alpha != 0 ? 1 : 0;
    return n;
}

int ImageSurface::countColor(const CRect& rect, const CColor& color)
{
    int x0, y0, x1, y1, n = 0;
    clipToSurface(rect, w, h, x0, y0, x1, y1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += pixel(x, y) == color ? 1 : 0;
    return n;
}

CRect ImageSurface::inkBounds()
{
    int minX = w, minY = h, maxX = -1, maxY = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (pixel(x, y).alpha != 0)
            {
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
    if (maxX < 0)
        return CRect();
    // The bounds are half-open: a single inked pixel at (3, 5) gives CRect(3, 5, 4, 6).
    return CRect(minX, minY, maxX + 1, maxY + 1);
}

void ImageSurface::fill(const CColor& color)
{
    cairo_t* cr = cairo_create(image);
    // SOURCE replaces pixels instead of blending, so filling with a transparent colour clears the
    // surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, color.normRed(), color.normGreen(), color.normBlue(),
                          color.normAlpha());
    cairo_paint(cr);
    cairo_destroy(cr);
}

bool ImageSurface::writePNG(const std::string& path)
{
    cairo_surface_flush(image);
    return cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::string makeProcessFolder(const std::string& name)
{
    const auto folder =
        std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    // This succeeds when the folder already exists; this overload reports other failures by
    // throwing.
    std::filesystem::create_directories(folder);
    return folder.string();
}

bool writePatternPNG(const std::string& path, int width, int height,
                     CColor (*pattern)(int x, int y))
{
    ImageSurface s(width, height);
    cairo_t* cr = cairo_create(s.surface());
    // SOURCE stores each colour, alpha included, exactly as given instead of compositing it over
    // the transparent start.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const CColor c = pattern(x, y);
            cairo_set_source_rgba(cr, c.normRed(), c.normGreen(), c.normBlue(), c.normAlpha());
            cairo_rectangle(cr, x, y, 1, 1);
            cairo_fill(cr);
        }
    cairo_destroy(cr);
    return s.writePNG(path);
}

} // namespace Testing
} // namespace VSTGUI
