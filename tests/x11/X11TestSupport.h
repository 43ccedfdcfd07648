/*
 * RecordingDelegate turns each window callback into a text Entry tagged with a Kind bit, so tests
 * compare log(kinds) with expected strings, while paints records each dirty rectangle. X11Test's
 * setup runs the base fixture first, then makes the host run loop and the window-side RunLoop
 * built on it. openEmbedded and showsColour depend on that loop: they pump it until embedding is
 * done and until a captured pixel of the window has the expected colour.
 */
#pragma once
// Shared by the X11 window tests: a delegate that paints plain colours and logs what reaches
// it, and a fixture with an Xvfb server, the test host's run loop and the plug-in side adapter.

#include "vstgui/lib/platform/linux/x11runloop.h"
#include "vstgui/lib/platform/linux/x11window.h"

#include "tests/support/x11host/capture.h"
#include "tests/support/x11host/embedder.h"
#include "tests/support/x11host/hostrunloop.h"
#include "tests/support/x11host/xvfb.h"

#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace x11test {

using namespace VSTGUI::X11;
using namespace orbisan::x11host;

// Fills what it is asked to paint with `background`, and `marker` with `markerColour`; logs
// every callback as a line of text.
class RecordingDelegate : public WindowDelegate
{
public:
    // Each kind is its own bit, so log can be given several ORed together.
    enum Kind : uint32_t
    {
        kButtons = 1u << 0,
        kMoves = 1u << 1,
        kCrossing = 1u << 2,
        kWheel = 1u << 3,
        kKeys = 1u << 4,
        kFocus = 1u << 5,
    };
    struct Entry
    {
        Kind kind;
        std::string text;
    };

    // RGB as 0xRRGGBB, split by setColour.
    uint32_t background = 0x2050a0;
    Rect marker{};
    uint32_t markerColour = 0xe03020;
    // Returned from onMouse; false reports the event as unhandled.
    bool handleMouse = true;
    // Called after every callback has been logged (a test may close the window from here).
    std::function<void()> afterCallback;

    std::vector<Rect> paints;
    std::vector<Entry> entries;

    // Keeps arrival order; an entry is included when its kind shares a bit with kinds.
    std::vector<std::string> log(uint32_t kinds) const
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            if (e.kind & kinds)
                out.push_back(e.text);
        return out;
    }

    // The dirty rectangle is logged before painting, and afterCallback runs once painting is done.
    void onPaint(cairo_t* cr, const Rect& dirty) override
    {
        paints.push_back(dirty);
        setColour(cr, background);
        cairo_paint(cr);
        if (!marker.isEmpty())
        {
            setColour(cr, markerColour);
            cairo_rectangle(cr, marker.left, marker.top, marker.width(), marker.height());
            cairo_fill(cr);
        }
        after();
    }
    bool onMouse(const MouseEvent& e) override
    {
        // Indexed by the event type's integer value, in the order Down, Up, Move, Enter, Leave.
        static const char* names[] = {"down", "up", "move", "enter", "leave"};
        const auto type = static_cast<int>(e.type);
        std::string text = std::string(names[type]) + " ";
        // Only presses and releases name the button that changed; held= shows all buttons down,
        // e.g. "down L 30,40 held=L mods=-".
        if (e.type == MouseEventType::Down || e.type == MouseEventType::Up)
            text += buttons(e.button) + " ";
        text += position(e.x, e.y) + " held=" + buttons(e.buttons) +
                " mods=" + modifiers(e.modifiers) + (e.doubleClick ? " double" : "");
        // Types 0 and 1 are buttons, 2 moves, the rest crossing.
        const Kind kind = type <= 1 ? kButtons : type == 2 ? kMoves : kCrossing;
        add(kind, text);
        return handleMouse;
    }
    bool onWheel(const WheelEvent& e) override
    {
        add(kWheel, "wheel " + position(e.x, e.y) + " d=" + position(e.deltaX, e.deltaY) +
                        " mods=" + modifiers(e.modifiers));
        return true;
    }
    bool onKey(const KeyEvent& e) override
    {
        char name[64] = {};
        xkb_keysym_get_name(e.keysym, name, sizeof name);
        char character[16];
        // At least four hex digits, so 'a' gives U+0061 and no character gives U+0000.
        std::snprintf(character, sizeof character, "U+%04X", static_cast<unsigned>(e.character));
        add(kKeys, std::string(e.type == KeyEventType::Down ? "keydown " : "keyup ") + name + " " +
                       character + " mods=" + modifiers(e.modifiers) + (e.repeat ? " repeat" : ""));
        return true;
    }
    void onFocus(bool focused) override { add(kFocus, focused ? "focus in" : "focus out"); }
    void onActivate(bool active) override { add(kFocus, active ? "active" : "inactive"); }

    // Letters in the fixed order S, C, A, W, so Shift with Control gives "SC"; none gives "-".
    static std::string modifiers(uint32_t m)
    {
        std::string s;
        s += (m & kModShift) ? "S" : "";
        s += (m & kModControl) ? "C" : "";
        s += (m & kModAlt) ? "A" : "";
        s += (m & kModSuper) ? "W" : "";
        return s.empty() ? "-" : s;
    }
    // Order L, M, R; no button gives "-".
    static std::string buttons(uint32_t b)
    {
        std::string s;
        s += (b & kButtonLeft) ? "L" : "";
        s += (b & kButtonMiddle) ? "M" : "";
        s += (b & kButtonRight) ? "R" : "";
        return s.empty() ? "-" : s;
    }
    static std::string position(double x, double y)
    {
        char text[64];
        // %g drops trailing zeros, so 30.0 prints as "30" and a wheel delta of -1 as "-1".
        std::snprintf(text, sizeof text, "%g,%g", x, y);
        return text;
    }

private:
    static void setColour(cairo_t* cr, uint32_t rgb)
    {
        // Each byte scaled to 0..1, e.g. 0xe03020 gives 224/255, 48/255, 32/255.
        cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                             (rgb & 0xff) / 255.0);
    }
    void add(Kind kind, std::string text)
    {
        // Stored before afterCallback runs, so the callback already sees this entry.
        entries.push_back({kind, std::move(text)});
        after();
    }
    void after()
    {
        if (afterCallback)
            afterCallback();
    }
};

class X11Test : public XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        // Steinberg::owned adopts the new object's reference rather than adding one.
        host = Steinberg::owned(new HostRunLoop);
        loop = RunLoop::create(host);
    }

    // Opens `window` in `embedder` and waits until it is embedded and shows `colour` at its
    // top-left pixel.
    void openEmbedded(Window& window, Embedder& embedder, int width, int height, uint32_t colour)
    {
        // These asserts return only from this helper, so callers check HasFatalFailure afterwards.
        ASSERT_TRUE(embedder.isOk()) << embedder.error();
        ASSERT_TRUE(window.open(embedder.parent(), width, height, loop)) << window.error();
        // Embedding completes through the host's event handling, so the loop is turned until it is
        // reported.
        ASSERT_TRUE(host->pumpUntil([&] { return window.isEmbedded(); }));
        ASSERT_TRUE(showsColour(embedder, window.id(), 0, 0, colour));
    }

    // Turns the run loop until the window's pixel at (x, y) is `colour` (bounded).
    bool showsColour(Embedder& embedder, uint32_t window, int x, int y, uint32_t colour)
    {
        return host->pumpUntil([&] {
            // A fresh capture each turn; an empty image counts as not yet showing the colour.
            const Image image = captureWindow(embedder.connection(), window);
            // The bounds check comes before at, so a capture smaller than (x, y) is never read out
            // of range.
            return !image.isEmpty() && x < image.width && y < image.height &&
                   image.at(x, y) == colour;
        });
    }

    Steinberg::IPtr<HostRunLoop> host;
    std::shared_ptr<RunLoop> loop;
};

} // namespace x11test
