#pragma once
// Pixel rectangles for the window's drawing: the dirty region that collects invalidations until
// the next paint, and the split of an image upload into requests the X server accepts.

#include "x11events.h"

#include <cstddef>
#include <vector>

namespace VSTGUI::X11 {

struct PixelRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool operator==(const PixelRect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// `rect` rounded outwards to whole pixels and clipped to a width x height window; empty when
// nothing of it lies inside (or when it holds a NaN).
PixelRect toPixels(const Rect& rect, int width, int height);
PixelRect unite(const PixelRect& a, const PixelRect& b);
PixelRect intersect(const PixelRect& a, const PixelRect& b);

// The parts of a window still to be painted. Overlapping or touching rectangles merge into
// their bounding box; beyond kMaxRects the whole region becomes one bounding box.
class DirtyRegion
{
public:
    static constexpr size_t kMaxRects = 8;

    void add(const PixelRect& rect);
    bool isEmpty() const { return rects.empty(); }
    const std::vector<PixelRect>& get() const { return rects; }
    std::vector<PixelRect> take();
    void clear() { rects.clear(); }

private:
    std::vector<PixelRect> rects;
};

// Bytes a PutImage request takes besides its pixels (its header, with the BIG-REQUESTS length).
constexpr size_t kPutImageHeaderBytes = 28;

// Splits `rect` of an image with `bytesPerPixel` into pieces of whole rows (and, for rows too
// long for one request, of columns) whose PutImage requests stay within `maxRequestBytes`.
// Empty when not even one pixel fits.
std::vector<PixelRect> splitForRequests(const PixelRect& rect, int bytesPerPixel,
                                        size_t maxRequestBytes);

} // namespace VSTGUI::X11
