/*
 * Implements the draw context on a cairo context, turning each primitive of the base draw context
 * into cairo path, fill, stroke and text calls. Every primitive opens a Block, which saves the
 * cairo state, resets it to the matrix captured at construction, clips to the state's clip
 * rectangle, applies the current transformation and line settings, and restores everything when
 * the primitive returns. Free helpers build paths: ellipses and arcs come from a scaled unit
 * circle and rounded rectangles from four corner arcs. The cairo context is created from a surface
 * or referenced from a given one and released, after a flush, in the destructor.
 */
#include "vstgui/lib/platform/cairo/cairodrawcontext.h"

#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/cgraphicspath.h"
#include "vstgui/lib/platform/cairo/cairofont.h"

#include <cairo.h>

#include <cmath>

namespace VSTGUI {
namespace {

constexpr double kPi = 3.14159265358979323846;

// An image surface gives the context its own pixel size starting at the origin; any other surface
// keeps the given area.
CRect surfaceRectOf(cairo_surface_t* surface, const CRect& given)
{
    if (surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE)
        return CRect(0, 0, cairo_image_surface_get_width(surface),
                     cairo_image_surface_get_height(surface));
    return given;
}

void setColor(cairo_t* cr, const CColor& c, float globalAlpha)
{
    // The colour's alpha is scaled by the global alpha, so a half-transparent colour at global
    // alpha 0.5 ends at a quarter.
    cairo_set_source_rgba(cr, c.normRed(), c.normGreen(), c.normBlue(),
                          c.normAlpha() * static_cast<double>(globalAlpha));
}

void addEllipse(cairo_t* cr, const CRect& r, double startRad, double endRad, bool clockwise)
{
    const double w = r.getWidth() / 2., h = r.getHeight() / 2.;
    // A zero width or height adds nothing, since scaling by zero would leave cairo with a matrix
    // it cannot invert.
    if (w == 0. || h == 0.)
        return;
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_translate(cr, r.left + w, r.top + h);
    cairo_scale(cr, w, h);
    if (clockwise)
        cairo_arc(cr, 0., 0., 1., startRad, endRad);
    else
        cairo_arc_negative(cr, 0., 0., 1., startRad, endRad);
    // Restoring the matrix before stroking keeps the line width from being stretched by the scale.
    cairo_set_matrix(cr, &saved);
}

void addRoundRect(cairo_t* cr, const CRect& r, CCoord radius)
{
    // The radius is held to half the shorter side: a 40 by 10 rectangle with radius 8 uses 5.
    radius = std::min({radius, r.getWidth() / 2., r.getHeight() / 2.});
    if (radius <= 0.)
    {
        cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
        return;
    }
    // The new sub-path keeps cairo from joining the corner arcs to an earlier current point with a
    // line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.right - radius, r.top + radius, radius, -kPi / 2., 0.);
    cairo_arc(cr, r.right - radius, r.bottom - radius, radius, 0., kPi / 2.);
    cairo_arc(cr, r.left + radius, r.bottom - radius, radius, kPi / 2., kPi);
    cairo_arc(cr, r.left + radius, r.top + radius, radius, kPi, 3. * kPi / 2.);
    cairo_close_path(cr);
}

void buildPath(cairo_t* cr, const CGraphicsPath& path)
{
    for (const auto& e : path.getElements())
    {
        using E = CGraphicsPath::Element;
        switch (e.type)
        {
            case E::kBeginSubpath:
                cairo_move_to(cr, e.points[0].x, e.points[0].y);
                break;
            case E::kLine:
                cairo_line_to(cr, e.points[0].x, e.points[0].y);
                break;
            case E::kBezierCurve:
                cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                               e.points[2].x, e.points[2].y);
                break;
            case E::kRect:
                cairo_rectangle(cr, e.rect.left, e.rect.top, e.rect.getWidth(), e.rect.getHeight());
                break;
            case E::kRoundRect:
                addRoundRect(cr, e.rect, e.radius);
                break;
            case E::kEllipse:
                cairo_new_sub_path(cr);
                addEllipse(cr, e.rect, 0., 2. * kPi, true);
                cairo_close_path(cr);
                break;
            case E::kArc:
                // Angles arrive in degrees; no new sub-path is started, so cairo joins the arc to
                // the current point with a line.
                addEllipse(cr, e.rect, e.startAngle * kPi / 180., e.endAngle * kPi / 180.,
                           e.clockwise);
                break;
            case E::kCloseSubpath:
                cairo_close_path(cr);
                break;
        }
    }
}

} // namespace

// Prepares cr for one primitive: state saved, clip and transformation of the context applied,
// anti-aliasing and line settings as the draw mode and line style say; restored at the end.
// ok () is false when the clip is empty (nothing to draw).
class CairoDrawContext::Block
{
public:
    explicit Block(CairoDrawContext& owner) : context(owner), cr(owner.cr)
    {
        const auto& state = context.getState();
        if (!cr || state.clipRect.isEmpty())
            return;
        cairo_save(cr);
        cairo_matrix_t base;
        // Starting from the matrix captured at construction places the clip in the context's
        // untransformed coordinates.
        cairo_matrix_init(&base, context.baseMatrix[0], context.baseMatrix[1],
                          context.baseMatrix[2], context.baseMatrix[3], context.baseMatrix[4],
                          context.baseMatrix[5]);
        cairo_set_matrix(cr, &base);
        const CRect& clip = state.clipRect;
        cairo_rectangle(cr, clip.left, clip.top, clip.getWidth(), clip.getHeight());
        cairo_clip(cr);
        const CGraphicsTransform& t = context.getCurrentTransform();
        cairo_matrix_t m;
        // cairo's matrix order is xx, yx, xy, yy, x0, y0, so m21 and m12 go to the second and
        // third places.
        cairo_matrix_init(&m, t.m11, t.m21, t.m12, t.m22, t.dx, t.dy);
        cairo_transform(cr, &m);
        cairo_set_antialias(cr, state.drawMode.antiAliasing() ? CAIRO_ANTIALIAS_DEFAULT
                                                              : CAIRO_ANTIALIAS_NONE);
        setLine();
        active = true;
    }
    ~Block()
    {
        if (active)
            cairo_restore(cr);
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    bool ok() const { return active; }

private:
    void setLine()
    {
        const auto& state = context.getState();
        const CLineStyle& style = state.lineStyle;
        cairo_set_line_width(cr, state.lineWidth);
        static constexpr cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND,
                                                    CAIRO_LINE_CAP_SQUARE};
        static constexpr cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND,
                                                      CAIRO_LINE_JOIN_BEVEL};
        // The cap and join values index the tables in the order butt, round, square and miter,
        // round, bevel.
        cairo_set_line_cap(cr, caps[style.getLineCap()]);
        cairo_set_line_join(cr, joins[style.getLineJoin()]);
        const auto& lengths = style.getDashLengths();
        if (lengths.empty())
            cairo_set_dash(cr, nullptr, 0, 0.);
        else
        {
            double dashes[16];
            // Dash lengths are in line widths and at most the first 16 are used: a 2-pixel line
            // with dashes 3 and 1 gives 6 and 2 pixels.
            const int count = static_cast<int>(std::min<size_t>(lengths.size(), 16));
            for (int i = 0; i < count; ++i)
                dashes[i] = lengths[static_cast<size_t>(i)] * state.lineWidth;
            cairo_set_dash(cr, dashes, count, style.getDashPhase() * state.lineWidth);
        }
    }

    CairoDrawContext& context;
    cairo_t* cr;
    bool active = false;
};

CairoDrawContext::CairoDrawContext(cairo_surface_t* surface, const CRect& area)
    : CDrawContext(surfaceRectOf(surface, area))
{
    // A context made from a surface owns the cairo context it creates; a null surface leaves no
    // cairo context, and every drawing call then returns early.
    if (surface)
        cr = cairo_create(surface);
    cairo_matrix_t m;
    cairo_matrix_init_identity(&m);
    if (cr)
        cairo_get_matrix(cr, &m);
    // The matrix cairo starts with is kept so that every Block can return to it.
    baseMatrix[0] = m.xx, baseMatrix[1] = m.yx, baseMatrix[2] = m.xy, baseMatrix[3] = m.yy;
    baseMatrix[4] = m.x0, baseMatrix[5] = m.y0;
}

CairoDrawContext::CairoDrawContext(cairo_t* context, const CRect& area) : CDrawContext(area)
{
    cairo_matrix_t m;
    cairo_matrix_init_identity(&m);
    if (context)
    {
        // A given cairo context gets its own reference, released in the destructor, so the caller
        // keeps its own.
        cr = cairo_reference(context);
        cairo_get_matrix(cr, &m);
    }
    baseMatrix[0] = m.xx, baseMatrix[1] = m.yx, baseMatrix[2] = m.xy, baseMatrix[3] = m.yy;
    baseMatrix[4] = m.x0, baseMatrix[5] = m.y0;
}

CairoDrawContext::~CairoDrawContext() noexcept
{
    if (cr)
    {
        // Pending drawing is flushed to the target surface before the reference is dropped.
        endDraw();
        cairo_destroy(cr);
    }
}

void CairoDrawContext::endDraw()
{
    if (cr)
        cairo_surface_flush(cairo_get_target(cr));
}

void CairoDrawContext::fillAndStroke(const CDrawStyle drawStyle)
{
    const auto& state = getState();
    if (drawStyle == kDrawFilled || drawStyle == kDrawFilledAndStroked)
    {
        setColor(cr, state.fillColor, state.globalAlpha);
        // The preserving fill keeps the path so the stroke can follow it.
        if (drawStyle == kDrawFilledAndStroked)
            cairo_fill_preserve(cr);
        else
            cairo_fill(cr);
    }
    if (drawStyle == kDrawStroked || drawStyle == kDrawFilledAndStroked)
    {
        setColor(cr, state.frameColor, state.globalAlpha);
        cairo_stroke(cr);
    }
}

void CairoDrawContext::drawLine(const LinePair& line)
{
    Block block(*this);
    if (!block.ok())
        return;
    // Whole-number coordinates name pixels: with aliasing an odd-width line runs through the
    // pixels' middles, so a line from (0, 5) to (10, 5) covers row 5, columns 0 to 9.
    const double w = getLineWidth();
    // Only whole odd widths get the shift: 1 and 3 move by half a pixel, 2 and 1.5 do not.
    const bool oddWholeWidth = w == std::round(w) && std::fmod(w, 2.) == 1.;
    const double shift = getDrawMode().aliasing() && oddWholeWidth ? 0.5 : 0.;
    cairo_move_to(cr, line.first.x + shift, line.first.y + shift);
    cairo_line_to(cr, line.second.x + shift, line.second.y + shift);
    setColor(cr, getState().frameColor, getState().globalAlpha);
    cairo_stroke(cr);
}

void CairoDrawContext::drawPolygon(const PointList& points, const CDrawStyle drawStyle)
{
    Block block(*this);
    if (!block.ok() || points.empty())
        return;
    cairo_move_to(cr, points.front().x, points.front().y);
    for (size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cr, points[i].x, points[i].y);
    // Only a stroke-only polygon stays open; a filled one is closed back to its first point.
    if (drawStyle != kDrawStroked)
        cairo_close_path(cr);
    fillAndStroke(drawStyle);
}

void CairoDrawContext::drawRect(const CRect& rect, const CDrawStyle drawStyle)
{
    Block block(*this);
    if (!block.ok())
        return;
    CRect r(rect);
    // normalize swaps inverted edges so that width and height are not negative.
    r.normalize();
    const auto& state = getState();
    if (drawStyle != kDrawStroked)
    {
        cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
        setColor(cr, state.fillColor, state.globalAlpha);
        cairo_fill(cr);
    }
    if (drawStyle != kDrawFilled)
    {
        // Insetting by half the line width keeps the whole stroke inside the rectangle: a 10-pixel
        // square with width 2 is stroked along the 9-pixel square at offset 1.
        const double half = state.lineWidth / 2.;
        r.inset(half, half);
        cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
        setColor(cr, state.frameColor, state.globalAlpha);
        cairo_stroke(cr);
    }
}

void CairoDrawContext::drawEllipse(const CRect& rect, const CDrawStyle drawStyle)
{
    Block block(*this);
    if (!block.ok())
        return;
    CRect r(rect);
    r.normalize();
    if (drawStyle != kDrawFilled)
    {
        // As drawRect: the outline lies inside the rectangle.
        const double half = getLineWidth() / 2.;
        // With both styles the fill covers the full ellipse and the stroke follows the inset one
        // drawn over it.
        if (drawStyle == kDrawFilledAndStroked)
        {
            cairo_new_sub_path(cr);
            addEllipse(cr, r, 0., 2. * kPi, true);
            fillAndStroke(kDrawFilled);
        }
        r.inset(half, half);
        cairo_new_sub_path(cr);
        addEllipse(cr, r, 0., 2. * kPi, true);
        cairo_close_path(cr);
        fillAndStroke(kDrawStroked);
        return;
    }
    cairo_new_sub_path(cr);
    addEllipse(cr, r, 0., 2. * kPi, true);
    fillAndStroke(kDrawFilled);
}

void CairoDrawContext::drawPoint(const CPoint& point, const CColor& color)
{
    Block block(*this);
    if (!block.ok())
        return;
    // A point fills the one-pixel square whose top-left corner is the given point.
    cairo_rectangle(cr, point.x, point.y, 1., 1.);
    setColor(cr, color, getGlobalAlpha());
    cairo_fill(cr);
}

void CairoDrawContext::drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset,
                                  float alpha)
{
    if (!bitmap || !bitmap->getPlatformBitmap())
        return;
    Block block(*this);
    if (!block.ok())
        return;
    CRect r(dest);
    r.normalize();
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_clip(cr);
    // The source is placed so that the bitmap's point at offset lands on the destination's
    // top-left corner.
    cairo_set_source_surface(cr, bitmap->getPlatformBitmap(), r.left - offset.x, r.top - offset.y);
    // Nearest-neighbour filtering keeps pixels sharp when the bitmap is not scaled exactly.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint_with_alpha(cr, static_cast<double>(alpha * getGlobalAlpha()));
}

void CairoDrawContext::clearRect(const CRect& rect)
{
    Block block(*this);
    if (!block.ok())
        return;
    // The clearing operator is undone by the Block's restore, so later primitives paint normally.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, rect.left, rect.top, rect.getWidth(), rect.getHeight());
    cairo_fill(cr);
}

void CairoDrawContext::drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode,
                                        CGraphicsTransform* transformation)
{
    if (!path)
        return;
    Block block(*this);
    if (!block.ok())
        return;
    if (transformation)
    {
        // The given transformation applies only while the path is built, on top of the context's
        // own.
        cairo_save(cr);
        const CGraphicsTransform& t = *transformation;
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.m11, t.m21, t.m12, t.m22, t.dx, t.dy);
        cairo_transform(cr, &m);
        buildPath(cr, *path);
        cairo_restore(cr); // the path stays, the line width is not transformed
    }
    else
        buildPath(cr, *path);
    const auto& state = getState();
    if (mode == kPathStroked)
    {
        setColor(cr, state.frameColor, state.globalAlpha);
        cairo_stroke(cr);
    }
    else
    {
        // The even-odd rule leaves nested regions unfilled, which the focus drawing relies on to
        // fill a ring between two rectangles.
        cairo_set_fill_rule(cr, mode == kPathFilledEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                           : CAIRO_FILL_RULE_WINDING);
        setColor(cr, state.fillColor, state.globalAlpha);
        cairo_fill(cr);
    }
}

bool CairoDrawContext::selectFont(bool antialias)
{
    CFontRef font = getFont();
    auto* platformFont = font ? dynamic_cast<CairoFont*>(font->getPlatformFont()) : nullptr;
    if (!platformFont || !platformFont->getFace())
        return false;
    cairo_set_font_face(cr, platformFont->getFace());
    // A font without a positive size is drawn at 12.
    cairo_set_font_size(cr, font->getSize() > 0. ? font->getSize() : 12.);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options,
                                     antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    // With hinting off, glyph positions and advances are not snapped to the pixel grid.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    return true;
}

void CairoDrawContext::drawString(UTF8StringPtr string, const CRect& rect,
                                  const CHoriTxtAlign hAlign, bool antialias)
{
    if (!string || !*string)
        return;
    Block block(*this);
    if (!block.ok() || !selectFont(antialias))
        return;
    CRect r(rect);
    r.normalize();
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_clip(cr);
    cairo_font_extents_t fontExtents;
    cairo_font_extents(cr, &fontExtents);
    cairo_text_extents_t textExtents;
    cairo_text_extents(cr, string, &textExtents);
    double x = r.left;
    // Centring splits the leftover width: a 100-pixel rectangle and a 40-pixel advance start the
    // text 30 pixels from the left.
    if (hAlign == kCenterText)
        x = r.left + (r.getWidth() - textExtents.x_advance) / 2.;
    else if (hAlign == kRightText)
        x = r.right - textExtents.x_advance;
    // The baseline centres the line of text vertically: top 0, height 20, ascent 10, descent 2
    // gives a baseline at 14.
    const double y = r.top + (r.getHeight() + fontExtents.ascent - fontExtents.descent) / 2.;
    setColor(cr, getFontColor(), getGlobalAlpha());
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, string);
}

void CairoDrawContext::drawString(UTF8StringPtr string, const CPoint& point, bool antialias)
{
    if (!string || !*string)
        return;
    Block block(*this);
    if (!block.ok() || !selectFont(antialias))
        return;
    setColor(cr, getFontColor(), getGlobalAlpha());
    // The point gives the text's baseline start, not its top-left corner.
    cairo_move_to(cr, point.x, point.y);
    cairo_show_text(cr, string);
}

CCoord CairoDrawContext::getStringWidth(UTF8StringPtr string)
{
    if (!cr || !string || !*string)
        return 0.;
    // selectFont changes the font settings without a Block, so they are saved and restored here;
    // no usable font gives a width of 0.
    cairo_save(cr);
    CCoord width = 0.;
    if (selectFont(true))
    {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, string, &extents);
        width = extents.x_advance;
    }
    cairo_restore(cr);
    return width;
}

} // namespace VSTGUI
