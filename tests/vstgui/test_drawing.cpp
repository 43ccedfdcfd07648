// Drawing on cairo image surfaces: rectangles, paths, lines, bitmaps and text cover the pixels
// they should; the draw context's state, clip and transformation.

#include "testing/pixels.h"
#include "testing/recordingdrawcontext.h"
#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cfont.h"
#include "vstgui/lib/cgraphicspath.h"
#include "vstgui/lib/platform/iplatformfont.h"
#include "vstgui/lib/vstguiinit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace VSTGUI;
using Testing::ImageSurface;

namespace {

// Each drawing test builds an ImageSurface, draws through its context, calls finish, and only then
// reads pixels back through inkBounds, countInk, countColor and pixel. Fill and frame use
// different colours (red and blue), so each can be counted on its own. The RecordingDrawContext
// tests check the recorded call list and kept state instead of pixels. The BitmapDrawing fixture
// writes a PNG into a fresh folder, makes that folder the resource path, and deletes it
// afterwards.
constexpr CColor kRed(255, 0, 0);
constexpr CColor kBlue(0, 0, 255);

TEST(DrawContext, NewContextStartsWithTheDocumentedState)
{
    ImageSurface s(40, 30);
    auto& c = s.context();
    EXPECT_EQ(c.getFrameColor(), kWhiteCColor);
    EXPECT_EQ(c.getFillColor(), kBlackCColor);
    EXPECT_EQ(c.getFontColor(), kWhiteCColor);
    EXPECT_EQ(c.getLineWidth(), 1.);
    EXPECT_EQ(c.getLineStyle(), kLineSolid);
    EXPECT_EQ(c.getDrawMode(), CDrawMode(kAliasing));
    EXPECT_EQ(c.getFont(), kSystemFont);
    EXPECT_EQ(c.getGlobalAlpha(), 1.f);
    EXPECT_EQ(c.getHairlineSize(), 1.);
    CRect clip;
    // getClipRect fills the passed rectangle and also returns it; a new context's clip is the
    // whole 40 by 30 surface.
    EXPECT_EQ(c.getClipRect(clip), CRect(0, 0, 40, 30));
}

TEST(DrawContext, SaveAndRestoreGlobalStateTogether)
{
    ImageSurface s(40, 30);
    auto& c = s.context();
    c.saveGlobalState();
    c.setFillColor(kRed);
    c.setLineWidth(3);
    c.setDrawMode(kAntiAliasing);
    c.setClipRect(CRect(1, 2, 3, 4));
    c.restoreGlobalState();
    EXPECT_EQ(c.getFillColor(), kBlackCColor);
    EXPECT_EQ(c.getLineWidth(), 1.);
    EXPECT_TRUE(c.getDrawMode().aliasing());
    CRect clip;
    EXPECT_EQ(c.getClipRect(clip), CRect(0, 0, 40, 30));
    // A restore without a matching save leaves the state as it is, so the fill stays black from
    // the earlier restore.
    c.restoreGlobalState(); // one too many: no effect
    EXPECT_EQ(c.getFillColor(), kBlackCColor);
}

// Whole-number rectangles cover exactly their pixels, filled or framed, in both draw modes;
// a frame lies inside the rectangle.
TEST(DrawContext, RectanglesCoverExactlyTheirPixels)
{
    struct Case
    {
        CDrawStyle style;
        uint32_t mode;
        CCoord lineWidth;
        int expectedInk;
    };
    // A fill covers 10 × 6 = 60 pixels. A one-wide frame leaves an 8 × 4 hole, giving 60 − 32 = 28
    // pixels, and a two-wide frame leaves 6 × 2, giving 48. In every case the frame stays inside
    // r, so inkBounds is r itself.
    const CRect r(2, 3, 12, 9); // 10 by 6
    const Case cases[] = {
        {kDrawFilled, kAliasing, 1, 60},          {kDrawFilled, kAntiAliasing, 1, 60},
        {kDrawStroked, kAliasing, 1, 60 - 8 * 4}, {kDrawStroked, kAntiAliasing, 1, 60 - 8 * 4},
        {kDrawStroked, kAliasing, 2, 60 - 6 * 2}, {kDrawFilledAndStroked, kAliasing, 1, 60},
    };
    for (const auto& c : cases)
    {
        ImageSurface s(20, 20);
        auto& ctx = s.context();
        ctx.setDrawMode(c.mode);
        ctx.setLineWidth(c.lineWidth);
        ctx.setFillColor(kRed);
        ctx.setFrameColor(kBlue);
        ctx.drawRect(r, c.style);
        s.finish();
        SCOPED_TRACE(testing::Message()
                     << "style " << c.style << " mode " << c.mode << " width " << c.lineWidth);
        EXPECT_EQ(s.inkBounds(), r);
        EXPECT_EQ(s.countInk(r), c.expectedInk);
        if (c.style != kDrawFilled)
        {
            // (2, 3) and (11, 8) are the first and last pixels of r; blue there shows the frame
            // lies over any fill.
            EXPECT_EQ(s.pixel(2, 3), kBlue);
            EXPECT_EQ(s.pixel(11, 8), kBlue);
        }
        if (c.style == kDrawFilledAndStroked)
        {
            // (5, 5) lies inside the one-pixel frame, so the fill shows through there.
            EXPECT_EQ(s.pixel(5, 5), kRed);
        }
    }
}

TEST(DrawContext, PathFilledThenStrokedHalfAWidthInside)
{
    ImageSurface s(20, 20);
    auto& ctx = s.context();
    auto* path = ctx.createGraphicsPath();
    ASSERT_NE(path, nullptr);
    // A fresh path holds one reference, which forget below releases; the path is not touched after
    // that.
    EXPECT_EQ(path->getNbReference(), 1);
    CRect r(2, 2, 12, 10);
    // The half-pixel inset puts the path on pixel centres, so a one-wide antialiased stroke fills
    // exactly the outer ring of (2, 2)–(12, 10) with no partial pixels. That leaves an 8 × 6 = 48
    // pixel red interior.
    r.inset(0.5, 0.5);
    path->addRect(r);
    ctx.setFillColor(kRed);
    ctx.setFrameColor(kBlue);
    ctx.setDrawMode(kAntiAliasing);
    ctx.drawGraphicsPath(path, CDrawContext::kPathFilled);
    ctx.drawGraphicsPath(path, CDrawContext::kPathStroked);
    path->forget();
    s.finish();
    EXPECT_EQ(s.inkBounds(), CRect(2, 2, 12, 10));
    EXPECT_EQ(s.pixel(2, 2), kBlue);
    EXPECT_EQ(s.pixel(11, 9), kBlue);
    EXPECT_EQ(s.countColor(CRect(3, 3, 11, 9), kRed), 8 * 6);
}

TEST(DrawContext, EvenOddFillLeavesTheHoleAndEllipsesStayInside)
{
    ImageSurface s(30, 30);
    auto& ctx = s.context();
    // owned takes over the reference from createGraphicsPath, so no forget is needed here.
    auto path = owned(ctx.createGraphicsPath());
    path->addRect(CRect(0, 0, 20, 20));
    path->addRect(CRect(5, 5, 15, 15));
    // Under even-odd, the inner square is inside two boundaries and stays empty: 400 − 100 = 300
    // black pixels with the default fill.
    ctx.drawGraphicsPath(path, CDrawContext::kPathFilledEvenOdd);
    ctx.drawEllipse(CRect(21, 21, 29, 29), kDrawFilled);
    s.finish();
    EXPECT_EQ(s.countInk(CRect(5, 5, 15, 15)), 0);
    EXPECT_EQ(s.countInk(CRect(0, 0, 20, 20)), 400 - 100);
    EXPECT_EQ(s.inkBounds().right, 29);
    // A circle of diameter 8 covers roughly π·4² ≈ 50 pixels, so 30 is a loose lower bound.
    EXPECT_GT(s.countInk(CRect(21, 21, 29, 29)), 30);
    EXPECT_EQ(s.pixel(21, 21).alpha, 0); // the corner is outside the ellipse
}

TEST(DrawContext, AliasedLinesRunThroughThePixelsTheyName)
{
    ImageSurface s(20, 20);
    auto& ctx = s.context();
    // This uses the default width of 1, aliased, with a white frame. The 0 to 10 line covers 10
    // pixels of row 5 and the vertical one covers 6, and the total of 16 shows nothing spills into
    // neighbouring rows.
    ctx.drawLine(CPoint(0, 5), CPoint(10, 5));
    ctx.drawLine(CPoint(15, 2), CPoint(15, 8));
    s.finish();
    EXPECT_EQ(s.countInk(CRect(0, 5, 10, 6)), 10);
    EXPECT_EQ(s.countInk(CRect(15, 2, 16, 8)), 6);
    EXPECT_EQ(s.countInk(CRect(0, 0, 20, 20)), 16);
}

TEST(DrawContext, ClipAndTransformation)
{
    ImageSurface s(30, 30);
    auto& ctx = s.context();
    {
        // Transform applies the translation for this block and undoes it when the block ends, as
        // checked after the block.
        CDrawContext::Transform t(ctx, CGraphicsTransform().translate(10, 5));
        ctx.setClipRect(CRect(0, 0, 4, 4)); // local coordinates: (10, 5) to (14, 9)
        CRect clip;
        // The clip is set and read back in local coordinates, not device coordinates.
        EXPECT_EQ(ctx.getClipRect(clip), CRect(0, 0, 4, 4));
        // The oversized rectangle fills only the 4 × 4 clip: 16 pixels.
        ctx.drawRect(CRect(-5, -5, 20, 20), kDrawFilled);
        ctx.resetClipRect();
        // With the clip reset, this point outside the old clip lands too, making 16 + 1 = 17 ink
        // pixels.
        ctx.drawPoint(CPoint(0, 20), kRed); // (10, 25)
    }
    EXPECT_EQ(ctx.getCurrentTransform(), CGraphicsTransform());
    s.finish();
    EXPECT_EQ(s.countInk(CRect(10, 5, 14, 9)), 16);
    EXPECT_EQ(s.pixel(10, 25), kRed);
    EXPECT_EQ(s.countInk(CRect(0, 0, 30, 30)), 17);
}

TEST(DrawContext, HairlineFollowsTheScale)
{
    ImageSurface s(10, 10);
    auto& ctx = s.context();
    CDrawContext::Transform t(ctx, CGraphicsTransform().scale(2, 2));
    // Under a scale of 2, a hairline is half a local unit, so it stays one device pixel wide.
    EXPECT_EQ(ctx.getHairlineSize(), 0.5);
}

TEST(DrawContext, ClearRectMakesTransparent)
{
    ImageSurface s(10, 10);
    s.fill(kRed);
    s.context().clearRect(CRect(2, 2, 4, 4));
    s.finish();
    // The red fill leaves ink everywhere except the cleared 2 × 2 square: 100 − 4 = 96.
    EXPECT_EQ(s.countInk(CRect(0, 0, 10, 10)), 100 - 4);
}

TEST(RecordingDrawContext, RecordsStateChangesAndCanWithholdPaths)
{
    Testing::RecordingDrawContext ctx;
    ctx.setDrawMode(kAntiAliasing);
    ctx.setLineWidth(2.5);
    ctx.drawRect(CRect(1, 2, 3, 4), kDrawFilled);
    // With paths withheld, createGraphicsPath returns nullptr but is still recorded as a call.
    ctx.setPathsAvailable(false);
    EXPECT_EQ(ctx.createGraphicsPath(), nullptr);
    EXPECT_EQ(ctx.callNames(), (std::vector<std::string>{"setDrawMode", "setLineWidth", "drawRect",
                                                         "createGraphicsPath"}));
    // callsNamed returns matching calls in order, each with its arguments.
    EXPECT_EQ(ctx.callsNamed("setLineWidth")[0].width, 2.5);
    EXPECT_EQ(ctx.callsNamed("drawRect")[0].style, kDrawFilled);
    EXPECT_EQ(ctx.getLineWidth(), 2.5); // the state is kept too
}

// Bitmaps: a 4 by 8 PNG with two 4 by 4 halves (red on top, blue below).
class BitmapDrawing : public testing::Test
{
protected:
    void SetUp() override
    {
        // The pattern callback paints rows 0–3 red and rows 4–7 blue. With the folder as resource
        // path, bare file names resolve inside it.
        folder = Testing::makeProcessFolder("bitmap-drawing");
        setResourcePath(folder);
        ASSERT_TRUE(Testing::writePatternPNG(folder + "/two-halves.png", 4, 8,
                                             [](int, int y) { return y < 4 ? kRed : kBlue; }));
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        setResourcePath("");
    }

    std::string folder;
};

TEST_F(BitmapDrawing, LoadsByNameFromTheResourceFolder)
{
    // A bare name resolves through the resource folder, and an absolute path loads as well. A
    // missing file gives an unloaded 0 × 0 bitmap that draws nothing.
    auto bitmap = makeOwned<CBitmap>(CResourceDescription("two-halves.png"));
    EXPECT_TRUE(bitmap->isLoaded());
    EXPECT_EQ(bitmap->getSize(), CPoint(4, 8));
    auto absolute = makeOwned<CBitmap>(CResourceDescription((folder + "/two-halves.png").c_str()));
    EXPECT_TRUE(absolute->isLoaded());
    auto missing = makeOwned<CBitmap>(CResourceDescription("no-such-file.png"));
    EXPECT_FALSE(missing->isLoaded());
    EXPECT_EQ(missing->getSize(), CPoint(0, 0));
    ImageSurface s(10, 10);
    missing->draw(&s.context(), CRect(0, 0, 10, 10));
    s.finish();
    EXPECT_EQ(s.countInk(CRect(0, 0, 10, 10)), 0);
}

TEST_F(BitmapDrawing, WholePartialOffsetAndClippedDraws)
{
    auto bitmap = makeOwned<CBitmap>(CResourceDescription("two-halves.png"));
    struct Case
    {
        const char* what;
        CRect dest;
        CPoint offset;
        int red;
        int blue;
    };
    // "lower half" starts at row 4, so its 4 × 4 destination is all blue (16). "shorter" is 4 × 2
    // of the top half, 8 red. "larger" stops at the bitmap's 4 × 8. "middle" is 2 × 4 from (2, 2):
    // rows 2–3 give 4 red and rows 4–5 give 4 blue.
    const Case cases[] = {
        {"whole", CRect(1, 1, 5, 9), CPoint(0, 0), 16, 16},
        {"lower half by offset", CRect(1, 1, 5, 5), CPoint(0, 4), 0, 16},
        {"shorter destination cuts", CRect(1, 1, 5, 3), CPoint(0, 0), 8, 0},
        {"larger destination: beyond the bitmap untouched", CRect(1, 1, 9, 12), CPoint(0, 0), 16,
         16},
        {"offset into the middle", CRect(1, 1, 3, 5), CPoint(2, 2), 4, 4},
    };
    for (const auto& c : cases)
    {
        ImageSurface s(12, 12);
        bitmap->draw(&s.context(), c.dest, c.offset);
        s.finish();
        SCOPED_TRACE(c.what);
        EXPECT_EQ(s.countColor(c.dest, kRed), c.red);
        EXPECT_EQ(s.countColor(c.dest, kBlue), c.blue);
        EXPECT_EQ(s.countInk(CRect(0, 0, 12, 12)), c.red + c.blue); // nothing outside dest
    }
}

TEST_F(BitmapDrawing, AlphaMultiplies)
{
    auto bitmap = makeOwned<CBitmap>(CResourceDescription("two-halves.png"));
    ImageSurface s(4, 8);
    // Global alpha 0.5 halves the pixel alpha to about 128 of 255, while the red channel still
    // reads 255.
    bitmap->draw(&s.context(), CRect(0, 0, 4, 8), CPoint(0, 0), 0.5f);
    s.finish();
    EXPECT_NEAR(s.pixel(0, 0).alpha, 128, 1);
    EXPECT_EQ(s.pixel(0, 0).red, 255);
}

TEST(Bitmap, BlankBitmapsHaveTheirSize)
{
    auto b = makeOwned<CBitmap>(3.5, 2.);
    EXPECT_TRUE(b->isLoaded());
    // A width of 3.5 comes out as 4, so fractional sizes round up; a zero width gives a bitmap
    // that is not loaded.
    EXPECT_EQ(b->getSize(), CPoint(4, 2));
    EXPECT_FALSE(makeOwned<CBitmap>(0., 10.)->isLoaded());
}

TEST(Text, FontconfigResolvesAFamilyAndTextLeavesInk)
{
    auto* platformFont = kNormalFont->getPlatformFont();
    ASSERT_NE(platformFont, nullptr);
    EXPECT_FALSE(platformFont->getResolvedFamily().empty());
    EXPECT_GT(platformFont->getAscent(), 0.);
    CFontDesc unknown("No Such Family Anywhere", 12);
    // Even an unknown family resolves to some non-empty family name.
    EXPECT_FALSE(unknown.getPlatformFont()->getResolvedFamily().empty());

    ImageSurface s(120, 30);
    auto& ctx = s.context();
    ctx.setFont(kNormalFont);
    ctx.setFontColor(kBlackCColor);
    const CRect box(10, 5, 110, 25);
    const CCoord width = ctx.getStringWidth("Mix 50 %");
    EXPECT_GT(width, 20.);
    EXPECT_LT(width, 100.);
    ctx.drawString("Mix 50 %", box, kLeftText);
    s.finish();
    const CRect ink = s.inkBounds();
    EXPECT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left, box.left);
    // The one extra pixel allows for antialiased spill past the measured string width.
    EXPECT_LE(ink.right, box.left + width + 1);
    EXPECT_GE(ink.top, box.top);
    EXPECT_LE(ink.bottom, box.bottom);
}

TEST(Text, EmptyTextDrawsNothingAndTextIsClippedToItsBox)
{
    ImageSurface s(60, 30);
    auto& ctx = s.context();
    ctx.setFont(kNormalFontBig);
    ctx.drawString("", CRect(0, 0, 60, 30));
    // Ten W's in a big font are wider than the 20-pixel box, so the bounds checks show the text is
    // clipped to it. The empty string adds no ink.
    ctx.drawString("WWWWWWWWWW", CRect(5, 5, 25, 25), kLeftText);
    s.finish();
    const CRect ink = s.inkBounds();
    EXPECT_GE(ink.left, 5);
    EXPECT_LE(ink.right, 25);
}

TEST(Text, SizeAndStyleMakeAChangedCopy)
{
    Testing::RecordingDrawContext ctx;
    // A size or style makes the context hold a changed copy, leaving kNormalFont at 12. Passing
    // the font alone stores that very object.
    ctx.setFont(kNormalFont, 20, kBoldFace);
    EXPECT_NE(ctx.getFont(), kNormalFont);
    EXPECT_EQ(ctx.getFont()->getSize(), 20.);
    EXPECT_EQ(ctx.getFont()->getStyle(), kBoldFace);
    EXPECT_EQ(kNormalFont->getSize(), 12.);
    ctx.setFont(kNormalFont);
    EXPECT_EQ(ctx.getFont(), kNormalFont);
}

} // namespace
