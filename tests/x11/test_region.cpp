// The window's dirty region and the split of image uploads into X requests (no X server).

#include "vstgui/lib/platform/linux/x11region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace VSTGUI::X11;

TEST(X11Region, RectsBecomeWholePixelsInsideTheWindow)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        Rect in;
        PixelRect out;
    };
    const Case cases[] = {
        {"whole pixels stay", {10, 20, 30, 40}, {10, 20, 20, 20}},
        {"fractions round outwards", {10.5, 20.2, 30.1, 39.9}, {10, 20, 21, 20}},
        {"clipped to the window", {-5, -5, 500, 500}, {0, 0, 100, 80}},
        {"outside gives nothing", {120, 10, 130, 20}, {}},
        {"empty gives nothing", {10, 10, 10, 30}, {}},
        {"inverted gives nothing", {30, 30, 10, 10}, {}},
        {"NaN gives nothing", {nan, 0, 10, 10}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PixelRect r = toPixels(c.in, 100, 80);
        EXPECT_EQ(r.isEmpty(), c.out.isEmpty());
        if (!c.out.isEmpty())
        {
            EXPECT_EQ(r, c.out) << r.x << "," << r.y << " " << r.width << "x" << r.height;
        }
    }
}

TEST(X11Region, InvalidationsCoalesce)
{
    DirtyRegion region;
    region.add({0, 0, 10, 10});
    region.add({5, 5, 10, 10}); // overlaps the first
    region.add({15, 0, 5, 5});  // touches the merged one
    region.add({50, 50, 10, 10});
    region.add({});
    // The first two merge to {0,0,15,15}; {15,0,5,5} starts at its right edge x=15, so touching is
    // enough to join, giving {0,0,20,15}. The empty rect adds nothing.
    ASSERT_EQ(region.get().size(), 2u);
    EXPECT_EQ(region.get()[0], (PixelRect{0, 0, 20, 15}));
    EXPECT_EQ(region.get()[1], (PixelRect{50, 50, 10, 10}));

    // A rectangle that bridges two merges them all.
    region.add({10, 10, 45, 45});
    ASSERT_EQ(region.get().size(), 1u);
    // The bridge spans 10..55 on both axes, so it reaches both pieces, and their bounding box runs
    // from 0 to 60.
    EXPECT_EQ(region.get()[0], (PixelRect{0, 0, 60, 60}));

    // take() hands out the rectangles and leaves the region empty, so the next part starts fresh.
    EXPECT_EQ(region.take().size(), 1u);
    EXPECT_TRUE(region.isEmpty());

    // Too many separate pieces become one bounding box.
    for (int i = 0; i <= static_cast<int>(DirtyRegion::kMaxRects); ++i)
        region.add({i * 20, 0, 5, 5});
    // The loop adds kMaxRects+1 separate 5-pixel squares spaced 20 apart. The last one starts at
    // kMaxRects*20, so the bounding box is that wide plus 5.
    ASSERT_EQ(region.get().size(), 1u);
    EXPECT_EQ(region.get()[0],
              (PixelRect{0, 0, static_cast<int>(DirtyRegion::kMaxRects) * 20 + 5, 5}));
}

TEST(X11Region, UploadsAreSplitWithinTheRequestLimit)
{
    struct Case
    {
        const char* name;
        PixelRect rect;
        size_t maxBytes;
        size_t pieces;
    };
    const PixelRect r{3, 7, 100, 10};
    // A row is 100 pixels at 4 bytes, which is 400 bytes. A limit of three rows splits the 10 rows
    // as 3,3,3,1, giving 4 pieces. The extra 3 bytes in the one-row case are too few for a second
    // row. At 40 pixels per request each row splits 40,40,20, giving 30 pieces.
    const Case cases[] = {
        {"fits in one", r, kPutImageHeaderBytes + 100 * 4 * 10, 1},
        {"three rows per request", r, kPutImageHeaderBytes + 100 * 4 * 3, 4},
        {"one row per request", r, kPutImageHeaderBytes + 100 * 4 * 1 + 3, 10},
        {"rows longer than a request", r, kPutImageHeaderBytes + 40 * 4, 30},
        {"no room for a pixel", r, kPutImageHeaderBytes + 3, 0},
        {"empty rect", PixelRect{}, 1 << 20, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto pieces = splitForRequests(c.rect, 4, c.maxBytes);
        EXPECT_EQ(pieces.size(), c.pieces);
        // The pieces tile the rect exactly, each within the limit.
        size_t area = 0;
        PixelRect bounds;
        for (const auto& p : pieces)
        {
            // Each piece's header plus its pixel bytes must fit in the limit.
            EXPECT_LE(kPutImageHeaderBytes + static_cast<size_t>(p.width * p.height) * 4,
                      c.maxBytes);
            EXPECT_EQ(intersect(p, c.rect), p);
            area += static_cast<size_t>(p.width * p.height);
            bounds = unite(bounds, p);
        }
        // The total area and bounding box are checked only when pieces are expected. With none,
        // there is nothing to add up.
        if (c.pieces)
        {
            EXPECT_EQ(area, static_cast<size_t>(c.rect.width * c.rect.height));
            EXPECT_EQ(bounds, c.rect);
        }
    }
}

} // namespace
