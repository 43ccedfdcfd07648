// Draws the editor's bitmaps with cairo and writes them as PNG files into a folder (resource/):
// two-state bitmaps for the on/off buttons (the "off" state on top, "on" below) and the sliders'
// handle.
//
//   toggle.png         44 x 44: a switch, 44 x 22 per state (the parameter switches)
//   about-toggle.png   18 x 36: an "i" in a ring, 18 x 18 per state (the about box)
//   slider-handle.png   8 x 22: the grip of the sliders
//
// The colours match the editor's UI description (resource/plug.uidesc). Run by hand; see
// README.md.

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

struct Rgb
{
    double r, g, b;
};

constexpr Rgb rgb(unsigned value)
{
    return {((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0};
}

// The UI description's colours.
constexpr Rgb kTrackOff = rgb(0x363d47);
constexpr Rgb kTrackOffEdge = rgb(0x4a535e);
constexpr Rgb kAccent = rgb(0x4da3e0);
constexpr Rgb kAccentEdge = rgb(0x6bb8ee);
constexpr Rgb kKnobOff = rgb(0x9aa3ae);
constexpr Rgb kKnobOn = rgb(0xf2f5f8);
constexpr Rgb kTextDim = rgb(0x9aa3ae);
constexpr Rgb kGripEdge = rgb(0x111418);

void setColour(cairo_t* cr, const Rgb& c)
{
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// One state of the switch in the 44 x 22 cell at y: a pill with the knob left (off) or right
// (on).
void drawSwitch(cairo_t* cr, double y, bool on)
{
    const double w = 44, h = 22, inset = 2;
    roundedRect(cr, inset + 0.5, y + inset + 0.5, w - 2 * inset - 1, h - 2 * inset - 1,
                (h - 2 * inset - 1) / 2);
    setColour(cr, on ? kAccent : kTrackOff);
    cairo_fill_preserve(cr);
    setColour(cr, on ? kAccentEdge : kTrackOffEdge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    const double radius = (h - 2 * inset) / 2 - 2.5;
    const double cx = on ? w - inset - 2.5 - radius : inset + 2.5 + radius;
    cairo_arc(cr, cx, y + h / 2, radius, 0, 2 * M_PI);
    setColour(cr, on ? kKnobOn : kKnobOff);
    cairo_fill(cr);
}

// One state of the about button in the 18 x 18 cell at y: an "i" in a ring (off), or in a
// filled circle (on).
void drawAbout(cairo_t* cr, double y, bool on)
{
    const double size = 18, cx = size / 2, cy = y + size / 2, radius = size / 2 - 1.5;
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    if (on)
    {
        setColour(cr, kAccent);
        cairo_fill(cr);
    }
    else
    {
        setColour(cr, kTextDim);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    }
    const Rgb ink = on ? kKnobOn : kTextDim;
    setColour(cr, ink);
    cairo_arc(cr, cx, cy - 4, 1.4, 0, 2 * M_PI); // the dot
    cairo_fill(cr);
    cairo_rectangle(cr, cx - 1.1, cy - 1.5, 2.2, 6.5); // the stem
    cairo_fill(cr);
}

// The slider's grip in the 8 x 22 cell: a light bar with a dark edge, so that it stands out on
// the value bar and on the track alike.
void drawHandle(cairo_t* cr, double, bool)
{
    roundedRect(cr, 1, 0.5, 6, 21, 2);
    setColour(cr, kKnobOn);
    cairo_fill_preserve(cr);
    setColour(cr, kGripEdge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// Draws one state at the top (y 0) and, for a two-state bitmap, the "on" state in the lower
// half.
bool write(const std::string& path, int width, int height, bool twoStates,
           void (*draw)(cairo_t*, double, bool))
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // Transparent outside the shapes, so the button shows whatever lies behind it.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    draw(cr, 0, false);
    if (twoStates)
        draw(cr, height / 2.0, true);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (ok)
        std::printf("wrote %s (%d x %d)\n", path.c_str(), width, height);
    else
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>   (the repository's resource/ folder)\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok = write(folder + "/toggle.png", 44, 44, true, drawSwitch) &&
                    write(folder + "/about-toggle.png", 18, 36, true, drawAbout) &&
                    write(folder + "/slider-handle.png", 8, 22, false, drawHandle);
    return ok ? 0 : 1;
}
