/*
 * Converts floating-point invalidation rectangles into pixel rectangles clipped to the window, and
 * combines them with union and intersection. DirtyRegion gathers these rectangles until the next
 * paint. It merges overlapping or touching rectangles into bounding boxes and collapses the whole
 * set into one box once it holds more than kMaxRects. take hands the rectangles over and leaves
 * the region empty. splitForRequests cuts a rectangle into pieces whose PutImage requests fit a
 * byte limit.
 */
#include "x11region.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI::X11 {

// Rounding is outwards: e.g. left 2.5 and right 7.2 in a window 5 wide give left 2 and right 8,
// which is clipped to 5, so x is 2 and width 3.
PixelRect toPixels(const Rect& rect, int width, int height)
{
    const double left = std::max(std::floor(rect.left), 0.0);
    const double top = std::max(std::floor(rect.top), 0.0);
    const double right = std::min(std::ceil(rect.right), static_cast<double>(width));
    const double bottom = std::min(std::ceil(rect.bottom), static_cast<double>(height));
    if (!(left < right && top < bottom)) // also false for NaN
        return {};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

// Empty inputs are skipped so that a default rectangle at the origin does not stretch the box;
// e.g. {2,2,3,3} and {10,0,1,1} give {2,0,9,5}.
PixelRect unite(const PixelRect& a, const PixelRect& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const int x = std::min(a.x, b.x);
    const int y = std::min(a.y, b.y);
    return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

PixelRect intersect(const PixelRect& a, const PixelRect& b)
{
    const int x = std::max(a.x, b.x);
    const int y = std::max(a.y, b.y);
    const int r = std::min(a.right(), b.right());
    const int bottom = std::min(a.bottom(), b.bottom());
    if (r <= x || bottom <= y)
        return {};
    return {x, y, r - x, bottom - y};
}

namespace {
// The comparisons use <=, so rectangles that only share an edge (a.right() equal to b.x) also
// merge.
bool overlapsOrTouches(const PixelRect& a, const PixelRect& b)
{
    return a.x <= b.right() && b.x <= a.right() && a.y <= b.bottom() && b.y <= a.bottom();
}
} // namespace

void DirtyRegion::add(const PixelRect& rect)
{
    if (rect.isEmpty())
        return;
    PixelRect merged = rect;
    // A merged box may grow until it reaches rectangles it did not touch before, so the scan
    // restarts after every merge until a full pass merges nothing; erase invalidates the iterator,
    // hence the break.
    for (bool again = true; again;)
    {
        again = false;
        for (auto it = rects.begin(); it != rects.end(); ++it)
        {
            if (overlapsOrTouches(*it, merged))
            {
                merged = unite(*it, merged);
                rects.erase(it);
                again = true;
                break;
            }
        }
    }
    rects.push_back(merged);
    // E.g. a ninth disjoint rectangle collapses all nine into a single bounding box.
    if (rects.size() > kMaxRects)
    {
        PixelRect all;
        for (const auto& r : rects)
            all = unite(all, r);
        rects.assign(1, all);
    }
}

std::vector<PixelRect> DirtyRegion::take()
{
    std::vector<PixelRect> out;
    out.swap(rects);
    return out;
}

std::vector<PixelRect> splitForRequests(const PixelRect& rect, int bytesPerPixel,
                                        size_t maxRequestBytes)
{
    std::vector<PixelRect> pieces;
    if (rect.isEmpty() || bytesPerPixel <= 0 || maxRequestBytes <= kPutImageHeaderBytes)
        return pieces;
    // E.g. maxRequestBytes 1028 and 4 bytes per pixel leave room 1000, or 250 pixels; a 100x10
    // rectangle gets 100 columns and 2 rows, so five pieces of 100x2.
    const size_t room = maxRequestBytes - kPutImageHeaderBytes;
    const size_t pixelBytes = static_cast<size_t>(bytesPerPixel);
    const int columns = static_cast<int>(std::min<size_t>(rect.width, room / pixelBytes));
    // Zero when a single pixel does not fit in the room left after the header.
    if (columns == 0)
        return pieces;
    const int rows = static_cast<int>(
        std::min<size_t>(rect.height, room / (pixelBytes * static_cast<size_t>(columns))));
    for (int y = rect.y; y < rect.bottom(); y += rows)
        for (int x = rect.x; x < rect.right(); x += columns)
            pieces.push_back(
                {x, y, std::min(columns, rect.right() - x), std::min(rows, rect.bottom() - y)});
    return pieces;
}

} // namespace VSTGUI::X11
