// Slider drawing: value bar, frame and background fill, handle and background bitmaps, handle
// geometry after size and bitmap changes, repaint requests.

#include "tests/slider/SliderTestSupport.h"
#include "tests/support/alloc_guard.h"
#include "testing/pixels.h"
#include "testing/recordingdrawcontext.h"
#include "testing/testframe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace SliderTest;
using Testing::ImageSurface;
using Testing::RecordingDrawContext;

namespace {

// The value and handle colours differ from the default frame, back and value colours and from the
// red and blue bitmaps used here, so an exact-colour search finds only the bar or only the handle.
constexpr CColor kValueColor(0, 200, 0, 255);
constexpr CColor kHandleColor(200, 0, 0, 255);

// The bounding box of the pixels of exactly that colour; empty when there is none.
CRect colorBounds(ImageSurface& surface, const CColor& color)
{
    // This default rect is the empty result returned when no pixel matches.
    CRect bounds;
    bool any = false;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            if (surface.pixel(x, y) == color)
            {
                const CRect px(x, y, x + 1, y + 1);
                // The first match replaces the default rect instead of being united with it, so
                // the box starts at a real pixel.
                any ? (void)bounds.unite(px) : (void)(bounds = px);
                any = true;
            }
    return bounds;
}

// Draws the slider straight onto a fresh surface (no frame, so no clip but the slider's own).
void drawOnto(ImageSurface& surface, CSlider& slider)
{
    // Clearing the surface first means the pixels read afterwards come from this draw alone, even
    // when the surface is reused across cases.
    surface.fill(kTransparentCColor);
    slider.draw(&surface.context());
    surface.finish();
}

TEST(SliderDrawing, TheValueBarCoversWhatTheValueGives)
{
    const CRect horizontal(10, 10, 110, 30), vertical(10, 10, 30, 110);
    const int32_t value = CSlider::kDrawValue, centre = CSlider::kDrawValueFromCenter,
                  inverted = CSlider::kDrawInverted, frame = CSlider::kDrawFrame;
    struct Case
    {
        CRect view;
        int32_t style;
        int32_t drawStyle;
        float v;
        CRect bar; // empty: no bar
    };
    // For the horizontal view (10, 10, 110, 30), 0.25 fills 25 px from the left, 10 to 35, and
    // kDrawInverted fills from the right, 85 to 110. With kDrawValueFromCenter, 0.75 fills from
    // the middle at 60 to 85 and 0.25 fills back to 35, while 0.5 draws nothing. With kDrawFrame
    // at the default width of 1, the bar is inset by 1 on every side.
    const Case cases[] = {
        {horizontal, kHorizontal | kLeft, value, 0.25f, CRect(10, 10, 35, 30)},
        {horizontal, kHorizontal | kLeft, value, 0.f, CRect()},
        {horizontal, kHorizontal | kRight, value, 0.25f, CRect(10, 10, 35, 30)}, // kRight: no say
        {horizontal, kHorizontal | kLeft, value | inverted, 0.25f, CRect(85, 10, 110, 30)},
        {horizontal, kHorizontal | kLeft, value | centre, 0.75f, CRect(60, 10, 85, 30)},
        {horizontal, kHorizontal | kLeft, value | centre, 0.25f, CRect(35, 10, 60, 30)},
        {horizontal, kHorizontal | kLeft, value | centre, 0.5f, CRect()},
        {horizontal, kHorizontal | kLeft, value | centre | inverted, 0.75f, CRect(35, 10, 60, 30)},
        {horizontal, kHorizontal | kLeft, value | frame, 1.f, CRect(11, 11, 109, 29)},
        {horizontal, kHorizontal | kLeft, centre | inverted, 0.25f, CRect()}, // needs kDrawValue
        {vertical, kVertical | kBottom, value, 0.25f, CRect(10, 85, 30, 110)},
        {vertical, kVertical | kTop, value, 0.25f, CRect(10, 85, 30, 110)}, // kTop: no say
        {vertical, kVertical | kBottom, value | inverted, 0.25f, CRect(10, 10, 30, 35)},
        {vertical, kVertical | kBottom, value | centre, 0.75f, CRect(10, 60, 30, 85)},
        {vertical, kVertical | kBottom, value | centre, 0.25f, CRect(10, 35, 30, 60)},
        {vertical, kVertical | kBottom, value | centre | inverted, 0.25f, CRect(10, 60, 30, 85)},
    };
    ImageSurface surface(140, 140);
    for (const auto& c : cases)
    {
        auto s = owned(makeSlider(c.view, c.style));
        s->setDrawStyle(c.drawStyle);
        s->setValueColor(kValueColor);
        s->setValueNormalized(c.v);
        drawOnto(surface, *s);
        EXPECT_EQ(colorBounds(surface, kValueColor), c.bar)
            << "style " << c.style << ", draw style " << c.drawStyle << ", value " << c.v;
        // The bounding box alone would also match an outline, so the pixel count proves the bar is
        // filled.
        if (!c.bar.isEmpty()) // solid, not just framed
        {
            EXPECT_EQ(surface.countColor(c.bar, kValueColor), c.bar.getWidth() * c.bar.getHeight());
        }
    }
}

TEST(SliderDrawing, TheHandleSitsWhereTheValuePutsIt)
{
    auto handle = solidBitmap(20, 10, kHandleColor);
    struct Case
    {
        CRect view;
        int32_t style;
        CPoint offsetHandle;
        float v;
        CRect rect;
    };
    // Horizontal travel: 110 - 20 = 90 (22.5 rounds down to 22); vertical: 100 - 10 = 90.
    const Case cases[] = {
        {CRect(10, 10, 120, 30), kHorizontal | kLeft, CPoint(0, 5), 0.25f, CRect(32, 15, 52, 25)},
        {CRect(10, 10, 120, 30), kHorizontal | kLeft, CPoint(0, 5), 1.f, CRect(100, 15, 120, 25)},
        {CRect(10, 10, 120, 30), kHorizontal | kRight, CPoint(0, 5), 0.25f, CRect(77, 15, 97, 25)},
        {CRect(10, 10, 130, 30), kHorizontal | kLeft, CPoint(5, 2), 0.f, CRect(15, 12, 35, 22)},
        {CRect(10, 10, 130, 30), kHorizontal | kLeft, CPoint(5, 2), 1.f, CRect(105, 12, 125, 22)},
        {CRect(10, 10, 30, 110), kVertical | kBottom, CPoint(0, 0), 1.f, CRect(10, 10, 30, 20)},
        {CRect(10, 10, 30, 110), kVertical | kBottom, CPoint(0, 0), 0.f, CRect(10, 100, 30, 110)},
        {CRect(10, 10, 30, 110), kVertical | kBottom, CPoint(0, 0), 0.25f, CRect(10, 77, 30, 87)},
        {CRect(10, 10, 30, 110), kVertical | kTop, CPoint(0, 0), 0.25f, CRect(10, 32, 30, 42)},
    };
    ImageSurface surface(140, 140);
    for (const auto& c : cases)
    {
        auto s = owned(makeSlider(CRect(), c.style));
        s->setHandle(handle);
        s->setOffsetHandle(c.offsetHandle);
        // The view is placed last, as the view creator does, so the travel is laid out with the
        // handle and offset already set.
        s->setViewSize(c.view);
        s->setValueNormalized(c.v);
        // The computed rect and the drawn pixels must agree, so the geometry and the drawing code
        // cannot drift apart.
        EXPECT_EQ(s->calculateHandleRect(c.v), c.rect) << c.style << " " << c.v;
        drawOnto(surface, *s);
        EXPECT_EQ(surface.inkBounds(), c.rect) << c.style << " " << c.v;
    }
}

// The background, handle and frame would each spill past the view here. The ink must still end
// exactly at the view's edges.
TEST(SliderDrawing, NothingIsDrawnOutsideTheView)
{
    // A background larger than the view, a handle taller than the view and pushed beyond its
    // edges, a thick frame with fill and bar.
    auto background = solidBitmap(200, 200, kBlueCColor);
    auto handle = solidBitmap(30, 60, kHandleColor);
    const CRect view(40, 40, 140, 60);
    ImageSurface surface(200, 200);
    for (float v : {0.f, 0.5f, 1.f})
    {
        auto s = owned(makeSlider(CRect(), kHorizontal | kLeft));
        s->setBackground(background);
        s->setBackgroundOffset(CPoint(-20, -20));
        s->setHandle(handle);
        s->setOffsetHandle(CPoint(-10, -20));
        s->setViewSize(view);
        s->setDrawStyle(CSlider::kDrawFrame | CSlider::kDrawBack | CSlider::kDrawValue);
        s->setFrameWidth(6);
        s->setValueNormalized(v);
        drawOnto(surface, *s);
        EXPECT_EQ(surface.inkBounds(), view) << v;
    }
}

TEST(SliderDrawing, TheBackgroundIsDrawnFromTheBackgroundOffset)
{
    // A bitmap whose upper half is blue and lower half red; offset (0, 20) shows the lower half.
    auto background = makeOwned<CBitmap>(100, 40);
    {
        auto lower = solidBitmap(100, 20, kRedCColor);
        auto upper = solidBitmap(100, 20, kBlueCColor);
        cairo_t* cr = cairo_create(background->getPlatformBitmap());
        cairo_set_source_surface(cr, upper->getPlatformBitmap(), 0, 0);
        cairo_paint(cr);
        cairo_set_source_surface(cr, lower->getPlatformBitmap(), 0, 20);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    auto s = owned(makeSlider(CRect(10, 10, 110, 30)));
    s->setBackground(background);
    ImageSurface surface(120, 40);
    drawOnto(surface, *s);
    // The view is 100 x 20, so 2000 pixels of one colour means the whole view shows that half of
    // the bitmap.
    EXPECT_EQ(surface.countColor(CRect(10, 10, 110, 30), kBlueCColor), 2000);
    s->setBackgroundOffset(CPoint(0, 20));
    drawOnto(surface, *s);
    EXPECT_EQ(surface.countColor(CRect(10, 10, 110, 30), kRedCColor), 2000);
}

// The calls that set drawing state or draw, in order (clip handling left out).
std::vector<std::string> drawingCalls(const RecordingDrawContext& context)
{
    // The clip calls are dropped so the list shows only the state and drawing calls whose order
    // the tests check.
    std::vector<std::string> names;
    for (const auto& name : context.callNames())
        if (name != "setClipRect")
            names.push_back(name);
    return names;
}

// A horizontal slider (0, 0, 100, 20) with a 10 x 10 handle and a background bitmap.
struct SliderWithBitmaps
{
    // The member initialisers have already run when this body runs, so the bitmaps and the slider
    // exist here.
    SliderWithBitmaps()
    {
        slider->setHandle(handle);
        slider->setBackground(background);
    }
    SharedPointer<CBitmap> handle = solidBitmap(10, 10, kHandleColor);
    SharedPointer<CBitmap> background = solidBitmap(100, 20, kBlueCColor);
    SharedPointer<TestSlider> slider = owned(makeSlider(CRect(0, 0, 100, 20)));
};

TEST(SliderDrawing, StateIsTouchedOnlyForFrameBackOrValue)
{
    SliderWithBitmaps fixture;
    auto& s = fixture.slider;
    auto& handle = fixture.handle;
    auto& background = fixture.background;
    RecordingDrawContext context;
    s->draw(&context);
    // With draw style 0, only the two bitmaps are drawn, background first, with no state, colour
    // or rect calls.
    EXPECT_EQ(drawingCalls(context), (std::vector<std::string>{"drawBitmap", "drawBitmap"}));
    EXPECT_EQ(context.callsNamed("drawBitmap")[0].bitmap, background.get());
    EXPECT_EQ(context.callsNamed("drawBitmap")[1].bitmap, handle.get());
    CRect clip;
    // The recording context's clip reads back unchanged after the draw.
    EXPECT_EQ(context.getClipRect(clip), CRect(0, 0, 1000, 1000)); // the clip is put back

    // A mode bit alone still brings the three state calls between the bitmaps, but no colour, path
    // or rect call.
    for (int32_t style : {CSlider::kDrawValueFromCenter, CSlider::kDrawInverted})
    {
        RecordingDrawContext modesOnly;
        s->setDrawStyle(style);
        s->draw(&modesOnly);
        EXPECT_EQ(drawingCalls(modesOnly),
                  (std::vector<std::string>{"drawBitmap", "setDrawMode", "setLineStyle",
                                            "setLineWidth", "drawBitmap"}));
    }
}

TEST(SliderDrawing, FrameFillAndBarWithAndWithoutGraphicsPaths)
{
    const int32_t frame = CSlider::kDrawFrame, back = CSlider::kDrawBack,
                  value = CSlider::kDrawValue;
    struct Case
    {
        int32_t drawStyle;
        bool paths;
        std::vector<std::string> calls;
        std::vector<int32_t> modes; // of drawGraphicsPath or drawRect, in order
        std::vector<CRect> rects;   // of the same
    };
    const std::vector<std::string> state{"setDrawMode", "setLineStyle", "setLineWidth"};
    auto with = [&](std::vector<std::string> more) {
        auto all = state;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // View (0, 0, 100, 20), frame width 2, value 0.5.
    const Case cases[] = {
        {frame | back | value,
         true,
         with({"setFrameColor", "setFillColor", "createGraphicsPath", "drawGraphicsPath",
               "drawGraphicsPath", "setDrawMode", "setFillColor", "createGraphicsPath",
               "drawGraphicsPath"}),
         {CDrawContext::kPathFilled, CDrawContext::kPathStroked, CDrawContext::kPathFilled},
         {CRect(1, 1, 99, 19), CRect(1, 1, 99, 19), CRect(2, 2, 50, 18)}},
        {frame | back | value,
         false,
         with({"setFrameColor", "setFillColor", "createGraphicsPath", "drawRect", "setDrawMode",
               "setFillColor", "createGraphicsPath", "drawRect"}),
         {kDrawFilledAndStroked, kDrawFilled},
         {CRect(0, 0, 100, 20), CRect(1, 1, 50, 19)}},
        {frame,
         false,
         with({"setFrameColor", "setFillColor", "createGraphicsPath", "drawRect"}),
         {kDrawStroked},
         {CRect(0, 0, 100, 20)}},
        {back,
         false,
         with({"setFrameColor", "setFillColor", "createGraphicsPath", "drawRect"}),
         {kDrawFilled},
         {CRect(0, 0, 100, 20)}},
        {back | value,
         true,
         with({"setFrameColor", "setFillColor", "createGraphicsPath", "drawGraphicsPath",
               "setDrawMode", "setFillColor", "createGraphicsPath", "drawGraphicsPath"}),
         {CDrawContext::kPathFilled, CDrawContext::kPathFilled},
         {CRect(0, 0, 100, 20), CRect(0, 0, 50, 20)}},
    };
    for (const auto& c : cases)
    {
        auto s = owned(makeSlider(CRect(0, 0, 100, 20)));
        s->setDrawStyle(c.drawStyle);
        s->setFrameWidth(2);
        s->setFrameColor(kRedCColor);
        s->setBackColor(kBlueCColor);
        s->setValueColor(kValueColor);
        s->setValueNormalized(0.5f);
        RecordingDrawContext context;
        context.setPathsAvailable(c.paths);
        s->draw(&context);
        EXPECT_EQ(drawingCalls(context), c.calls) << c.drawStyle << " " << c.paths;

        std::vector<int32_t> modes;
        std::vector<CRect> rects;
        // Modes and rects are collected in call order from both drawing forms, so each case can
        // use paths or rects.
        for (const auto& call : context.getCalls())
            if (call.name == "drawRect")
            {
                modes.push_back(call.style);
                rects.push_back(call.rect);
            }
            else if (call.name == "drawGraphicsPath")
            {
                modes.push_back(call.style);
                rects.push_back(call.path.at(0).rect);
            }
        EXPECT_EQ(modes, c.modes) << c.drawStyle << " " << c.paths;
        EXPECT_EQ(rects, c.rects) << c.drawStyle << " " << c.paths;

        const auto state0 = context.callsNamed("setDrawMode");
        // The frame and fill are drawn antialiased. The value bar switches to aliasing, and its
        // fill colour is the last one set.
        EXPECT_EQ(state0.front().style, static_cast<int32_t>(kAntiAliasing));
        EXPECT_EQ(context.callsNamed("setLineWidth").front().width, 2.);
        const auto colors = context.callsNamed("setFillColor");
        EXPECT_EQ(colors.front().color, kBlueCColor);
        EXPECT_EQ(context.callsNamed("setFrameColor").front().color, kRedCColor);
        if (c.drawStyle & value)
        {
            EXPECT_EQ(state0.back().style, static_cast<int32_t>(kAliasing));
            EXPECT_EQ(colors.back().color, kValueColor);
        }
    }
}

TEST(SliderDrawing, AFrameWidthBelowZeroOrNotANumberDrawsAHairline)
{
    auto s = owned(makeSlider(CRect(0, 0, 100, 20)));
    s->setDrawStyle(CSlider::kDrawFrame);
    s->setFrameWidth(-1);
    EXPECT_EQ(s->getFrameWidth(), -1.);
    // A NaN width is ignored, so the earlier -1 stays.
    s->setFrameWidth(std::numeric_limits<double>::quiet_NaN()); // ignored
    EXPECT_EQ(s->getFrameWidth(), -1.);

    RecordingDrawContext context;
    // Under a 2x scale, a hairline is one device pixel, width 0.5. The stroked rect is inset by
    // half of that, 0.25.
    CDrawContext::Transform zoom(context, CGraphicsTransform().scale(2., 2.)); // hairline 0.5
    s->draw(&context);
    ASSERT_EQ(context.count("setLineWidth"), 1u);
    EXPECT_EQ(context.callsNamed("setLineWidth")[0].width, 0.5);
    EXPECT_EQ(context.callsNamed("drawGraphicsPath")[0].path.at(0).rect,
              CRect(0.25, 0.25, 99.75, 19.75));
}

TEST(SliderGeometry, AViewSizeChangeLaysTheTravelOutAgain)
{
    auto handle = solidBitmap(20, 10, kHandleColor);
    auto h = owned(makeSlider(CRect(), kHorizontal | kLeft));
    h->setHandle(handle);
    h->setOffsetHandle(CPoint(3, 2));
    h->setViewSize(CRect(50, 10, 150, 30));
    // The horizontal travel is 100 - 2*3 - 20 = 74, with a maximum of 3 + 74 + 20 = 97. The
    // vertical travel is 100 - 2*2 - 10 = 86, with a maximum of 2 + 86 + 10 = 98.
    EXPECT_EQ(h->geometry(), (std::vector<CCoord>{0, 74, 3, 97}));
    auto v = owned(makeSlider(CRect(), kVertical | kBottom));
    v->setHandle(handle);
    v->setOffsetHandle(CPoint(3, 2));
    v->setViewSize(CRect(10, 50, 40, 150));
    EXPECT_EQ(v->geometry(), (std::vector<CCoord>{0, 86, 2, 98}));

    // A handle longer than the track: negative travel; the handle stays at its lower limit and
    // is cut at the upper one.
    h->setViewSize(CRect(50, 10, 65, 30));
    // 15 - 2*3 - 20 = -11, so the maximum is 3 - 11 + 20 = 12. The handle rect runs from 50 + 3 to
    // 50 + 12 whatever the value.
    EXPECT_EQ(h->geometry(), (std::vector<CCoord>{0, -11, 3, 12}));
    for (float value : {0.f, 0.5f, 1.f})
        EXPECT_EQ(h->calculateHandleRect(value), CRect(53, 12, 62, 22)) << value;
}

TEST(SliderGeometry, SizeToFitTakesTheBackgroundsSize)
{
    auto s = owned(makeSlider(CRect(10, 10, 50, 50), kVertical | kBottom));
    // Without a background there is no size to take, so the call fails and the view keeps its
    // size.
    EXPECT_FALSE(s->sizeToFit());
    EXPECT_EQ(s->getViewSize(), CRect(10, 10, 50, 50));

    auto background = solidBitmap(20, 200, kBlueCColor);
    s->setBackground(background);
    EXPECT_TRUE(s->sizeToFit());
    EXPECT_EQ(s->getViewSize(), CRect(10, 10, 30, 210));
    EXPECT_EQ(s->getMouseableArea(), CRect(10, 10, 30, 210));
    // The new 200 px height minus the 1 px default handle gives a travel of 199.
    EXPECT_EQ(s->base().rangeHandle, 199.);
}

TEST(SliderGeometry, DroppingTheHandleBitmapKeepsTheTravelUntilTheNextSizeChange)
{
    auto handle = solidBitmap(20, 10, kHandleColor);
    auto s = owned(makeSlider(CRect(0, 0, 100, 20)));
    s->setHandle(handle);
    EXPECT_EQ(handle->getNbReference(), 2);
    EXPECT_EQ(s->getHandleSizePrivate(), CPoint(20, 10));
    EXPECT_EQ(s->geometry(), (std::vector<CCoord>{0, 80, 0, 100}));
    s->setHandle(nullptr);
    EXPECT_EQ(handle->getNbReference(), 1);
    EXPECT_EQ(s->getHandleSizePrivate(), CPoint(1, 1));
    // Dropping the handle resets its size to 1 x 1 but keeps the range of 80, so the maximum is 0
    // + 80 + 1.
    EXPECT_EQ(s->geometry(), (std::vector<CCoord>{0, 80, 0, 81}));
    s->setViewSize(CRect(0, 0, 100, 20)); // the same size: the travel is laid out again
    // Setting the same size still lays the travel out again: 100 - 1 = 99.
    EXPECT_EQ(s->geometry(), (std::vector<CCoord>{0, 99, 0, 100}));
}

TEST(SliderGeometry, SettersRepaintOnlyWhenTheValueChanges)
{
    Testing::TestFrame tf;
    auto* s = tf.add(makeSlider(CRect(10, 10, 110, 30)));
    auto handle = solidBitmap(10, 10, kHandleColor);
    auto& invalidRects = tf.platform().invalidRects;
    tf.platform().clear();

    // These five values match the defaults the construction test reads, so none of them asks for a
    // repaint. Setting the handle and the background offset here asks for none either.
    s->setDrawStyle(0);
    s->setFrameWidth(1);
    s->setFrameColor(CColor(127, 127, 127, 255));
    s->setBackColor(kBlackCColor);
    s->setValueColor(kWhiteCColor);
    s->setHandle(handle);
    s->setBackgroundOffset(CPoint(1, 1));
    EXPECT_TRUE(invalidRects.empty());

    s->setDrawStyle(CSlider::kDrawBack);
    s->setFrameWidth(2);
    s->setFrameColor(CColor(127, 127, 127, 254));
    s->setBackColor(kRedCColor);
    s->setValueColor(kBlueCColor);
    // Each of the five real changes asks for one repaint of the whole view. The frame colour
    // differs from the default in alpha alone.
    ASSERT_EQ(invalidRects.size(), 5u);
    for (const auto& r : invalidRects)
        EXPECT_EQ(r, CRect(10, 10, 110, 30));
}

TEST(SliderDrawing, DrawingAllocatesNothingButItsTwoPaths)
{
    SliderWithBitmaps fixture;
    auto& s = fixture.slider;
    s->setValueNormalized(0.3f);
    ImageSurface surface(100, 20);
    auto& context = surface.context();
    // The default draw style draws only the two bitmaps.
    EXPECT_NO_ALLOCATION(s->draw(&context));

    s->setDrawStyle(CSlider::kDrawFrame | CSlider::kDrawBack | CSlider::kDrawValue);
    RecordingDrawContext recording;
    s->draw(&recording);
    // With frame, back and value, the frame and fill share one path and the bar has the other.
    EXPECT_EQ(recording.count("createGraphicsPath"), 2u);
}

} // namespace
