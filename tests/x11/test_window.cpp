// The editor's X11 window under Xvfb, embedded by the test host's embedder: XEmbed as hosts
// expect it, painting through the back buffer, invalidation, resizing, and the window's end
// (from outside and from inside its own callbacks, two at once, open and close again).

#include "X11TestSupport.h"

#include "tests/support/x11host/xcbutil.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace x11test {
namespace {

bool contains(const std::vector<uint32_t>& ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

using X11Window = X11Test;

// Every embedder finds _XEMBED_INFO {0, 0} the moment the window is created, and the window
// ends up mapped with XEMBED_MAPPED set; an embedder that does nothing leaves it unmapped.
TEST_F(X11Window, EmbedsTheWayHostsExpect)
{
    struct Case
    {
        const char* name;
        EmbedStyle style;
        bool mapped;
    };
    const Case cases[] = {
        {"editorhost", EmbedStyle::EditorHost, true},
        {"maps when flagged (JUCE)", EmbedStyle::MapWhenFlagged, true},
        {"touches the property", EmbedStyle::TouchInfo, true},
        {"passive", EmbedStyle::Passive, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Embedder embedder(*host, c.style, 300, 200);
        ASSERT_TRUE(embedder.isOk()) << embedder.error();
        RecordingDelegate delegate;
        Window window(delegate);
        EXPECT_EQ(window.id(), 0u);
        ASSERT_TRUE(window.open(embedder.parent(), 120, 80, loop)) << window.error();
        ASSERT_TRUE(host->pumpUntil([&] { return embedder.child() != 0; }));

        EXPECT_EQ(embedder.child(), window.id());
        ASSERT_TRUE(embedder.infoAtCreation().has_value());
        EXPECT_EQ(embedder.infoAtCreation()->version, 0u);
        EXPECT_EQ(embedder.infoAtCreation()->flags, 0u);
        EXPECT_EQ(embedder.refusal(), "");
        EXPECT_TRUE(contains(embedder.children(), window.id()));

        if (c.mapped)
        {
            // The flag is the window's own write on its own connection: where the host maps the
            // window itself (editorhost), the host can see it viewable before that write lands.
            EXPECT_TRUE(host->pumpUntil([&] {
                const auto info = embedder.readInfo(window.id());
                return window.isEmbedded() && embedder.isViewable(window.id()) && info &&
                       info->flags == xembed::kFlagMapped;
            }));
        }
        else
        {
            host->pumpFor(100);
            EXPECT_FALSE(window.isEmbedded());
            EXPECT_FALSE(embedder.isViewable(window.id()));
        }
        const auto info = embedder.readInfo(window.id());
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->flags, c.mapped ? xembed::kFlagMapped : 0u);
    }
}

// The delegate's drawing reaches the screen: the captured window shows the background and the
// marker where they were painted (the PNG is kept for a look).
TEST_F(X11Window, PaintShowsInTheCapture)
{
    Embedder embedder(*host, EmbedStyle::EditorHost, 300, 200);
    RecordingDelegate delegate;
    delegate.marker = {20, 10, 70, 40};
    Window window(delegate);
    openEmbedded(window, embedder, 160, 100, delegate.background);
    ASSERT_TRUE(showsColour(embedder, window.id(), 20, 10, delegate.markerColour));

    const Image image = captureWindow(embedder.connection(), window.id());
    ASSERT_EQ(image.width, 160);
    ASSERT_EQ(image.height, 100);
    EXPECT_TRUE(image.writePng(outputPath("x11_window_paint.png")));
    const auto isMarker = [&](uint32_t p) { return p == delegate.markerColour; };
    const auto isBackground = [&](uint32_t p) { return p == delegate.background; };
    EXPECT_EQ(image.count(20, 10, 70, 40, isMarker), 50u * 30u);
    EXPECT_EQ(image.count(0, 0, 160, 100, isMarker), 50u * 30u);
    EXPECT_EQ(image.count(0, 0, 160, 100, isBackground), 160u * 100u - 50u * 30u);
    // The first paint covered the whole window.
    ASSERT_FALSE(delegate.paints.empty());
    EXPECT_EQ(delegate.paints.front().width(), 160);
    EXPECT_EQ(delegate.paints.front().height(), 100);
}

// invalidate() paints nothing by itself; the run loop paints the coalesced rectangles within a
// few timer turns, and only them.
TEST_F(X11Window, InvalidationIsPaintedFromTheRunLoop)
{
    Embedder embedder(*host, EmbedStyle::EditorHost, 300, 200);
    RecordingDelegate delegate;
    Window window(delegate);
    openEmbedded(window, embedder, 160, 100, delegate.background);
    host->pumpFor(50);

    delegate.paints.clear();
    delegate.background = 0x30c040;
    window.invalidate({10, 10, 40, 30});
    window.invalidate({30.5, 20.5, 60.2, 50});
    window.invalidate({100, 60, 120, 80});
    EXPECT_TRUE(delegate.paints.empty());

    const auto timerTurns = host->timerCallbacks();
    ASSERT_TRUE(host->pumpUntil([&] { return delegate.paints.size() >= 2; }));
    EXPECT_LE(host->timerCallbacks() - timerTurns, 3u);
    ASSERT_EQ(delegate.paints.size(), 2u);
    EXPECT_EQ(delegate.paints[0].left, 10);
    EXPECT_EQ(delegate.paints[0].top, 10);
    EXPECT_EQ(delegate.paints[0].right, 61);
    EXPECT_EQ(delegate.paints[0].bottom, 50);
    EXPECT_EQ(delegate.paints[1].left, 100);
    EXPECT_EQ(delegate.paints[1].bottom, 80);

    ASSERT_TRUE(showsColour(embedder, window.id(), 10, 10, 0x30c040));
    const Image image = captureWindow(embedder.connection(), window.id());
    EXPECT_EQ(image.at(60, 49), 0x30c040u);
    EXPECT_EQ(image.at(61, 49), 0x2050a0u); // outside the invalid part: old colour
    EXPECT_EQ(image.at(9, 10), 0x2050a0u);
    EXPECT_EQ(image.at(110, 70), 0x30c040u);
}

// When the window is exposed again (unmapped and mapped by the host) the back buffer is put
// again, without asking the delegate to paint.
TEST_F(X11Window, ExposeIsRepairedFromTheBackBuffer)
{
    Embedder embedder(*host, EmbedStyle::EditorHost, 300, 200);
    RecordingDelegate delegate;
    Window window(delegate);
    openEmbedded(window, embedder, 160, 100, delegate.background);
    host->pumpFor(50);
    const size_t paints = delegate.paints.size();

    xcb_unmap_window(embedder.connection(), window.id());
    roundTrip(embedder.connection());
    ASSERT_TRUE(showsColour(embedder, embedder.parent(), 5, 5, 0x404040)); // host's grey
    xcb_map_window(embedder.connection(), window.id());
    roundTrip(embedder.connection());
    EXPECT_TRUE(showsColour(embedder, window.id(), 159, 99, delegate.background));
    EXPECT_EQ(delegate.paints.size(), paints);
}

TEST_F(X11Window, ResizeChangesTheWindowAndItsBuffer)
{
    Embedder embedder(*host, EmbedStyle::EditorHost, 400, 300);
    RecordingDelegate delegate;
    Window window(delegate);
    openEmbedded(window, embedder, 120, 80, delegate.background);
    delegate.paints.clear();
    delegate.background = 0xa0a020;

    ASSERT_TRUE(window.setSize(300, 200));
    EXPECT_EQ(window.width(), 300);
    EXPECT_EQ(window.height(), 200);
    ASSERT_TRUE(showsColour(embedder, window.id(), 299, 199, 0xa0a020));
    XcbPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
        embedder.connection(), xcb_get_geometry(embedder.connection(), window.id()), nullptr));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 300);
    EXPECT_EQ(geometry->height, 200);
    ASSERT_FALSE(delegate.paints.empty());
    EXPECT_EQ(delegate.paints.front().width(), 300);
    EXPECT_EQ(delegate.paints.front().height(), 200);
    EXPECT_FALSE(window.setSize(0, 10));
}

TEST_F(X11Window, CloseRemovesTheWindowAndEveryHandler)
{
    Embedder embedder(*host, EmbedStyle::EditorHost, 300, 200);
    RecordingDelegate delegate;
    auto window = std::make_unique<Window>(delegate);
    openEmbedded(*window, embedder, 120, 80, delegate.background);
    const uint32_t id = window->id();
    EXPECT_EQ(host->eventHandlerCount(), 1u);
    EXPECT_EQ(host->timerCount(), 1u);

    window->close();
    EXPECT_FALSE(window->isOpen());
    EXPECT_EQ(window->id(), 0u);
    EXPECT_EQ(host->handlerCount(), 0u);
    EXPECT_FALSE(contains(embedder.children(), id));
    EXPECT_TRUE(host->pumpUntil([&] { return embedder.childrenDestroyed() == 1; }));

    // Deleting an open window does the same.
    ASSERT_TRUE(window->open(embedder.parent(), 120, 80, loop));
    ASSERT_TRUE(host->pumpUntil([&] { return window->isEmbedded(); }));
    const uint32_t second = window->id();
    window.reset();
    EXPECT_EQ(host->handlerCount(), 0u);
    EXPECT_FALSE(contains(embedder.children(), second));
    EXPECT_EQ(host->unregistrationsInDispatch(), 0);
}

// The Window deleted from inside its own callbacks (the descriptor's, during an XEmbed message;
// the redraw's, during a paint): nothing is touched afterwards, no handler is unregistered from
// inside its own callback, and the deferred one goes at the adapter's next entry.
TEST_F(X11Window, DeletedFromInsideItsOwnCallback)
{
    enum class During
    {
        Activate,
        Paint,
    };
    for (const During during : {During::Activate, During::Paint})
    {
        SCOPED_TRACE(during == During::Activate ? "activate" : "paint");
        Embedder embedder(*host, EmbedStyle::EditorHost, 300, 200);
        RecordingDelegate delegate;
        auto window = std::make_unique<Window>(delegate);
        ASSERT_TRUE(window->open(embedder.parent(), 120, 80, loop)) << window->error();
        ASSERT_TRUE(host->pumpUntil([&] { return window->isEmbedded(); }));
        host->pumpFor(30);
        const uint32_t id = window->id();

        bool deleted = false;
        delegate.afterCallback = [&] {
            const auto& last = delegate.entries;
            const bool now = during == During::Paint
                                 ? !delegate.paints.empty()
                                 : (!last.empty() && last.back().text == "inactive");
            if (now && !deleted)
            {
                deleted = true;
                window.reset();
            }
        };
        delegate.paints.clear();
        if (during == During::Paint)
            window->invalidateAll();
        else
            embedder.sendXEmbed(xembed::kWindowDeactivate);
        ASSERT_TRUE(host->pumpUntil([&] { return deleted; }));
        host->pumpFor(30);
        EXPECT_EQ(host->unregistrationsInDispatch(), 0);
        EXPECT_EQ(delegate.paints.size(), during == During::Paint ? 1u : 0u);
        EXPECT_FALSE(contains(embedder.children(), id));
        loop->flush();
        EXPECT_EQ(host->handlerCount(), 0u);
    }
}

// Two windows at once, each in its own host window, then the same Window opened again.
TEST_F(X11Window, TwoAtOnceAndOpenedAgain)
{
    Embedder first(*host, EmbedStyle::EditorHost, 200, 150);
    Embedder second(*host, EmbedStyle::MapWhenFlagged, 200, 150, 250, 0);
    RecordingDelegate red;
    red.background = 0xd02020;
    RecordingDelegate green;
    green.background = 0x20d020;
    Window a(red);
    Window b(green);
    openEmbedded(a, first, 100, 60, red.background);
    openEmbedded(b, second, 90, 70, green.background);
    EXPECT_EQ(host->handlerCount(), 4u);

    a.close();
    EXPECT_EQ(host->handlerCount(), 2u);
    green.background = 0x2020d0;
    b.invalidateAll();
    EXPECT_TRUE(showsColour(second, b.id(), 5, 5, 0x2020d0));

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        red.background = round ? 0xd0d020 : 0xd020d0;
        openEmbedded(a, first, 100, 60, red.background);
        EXPECT_EQ(first.childrenCreated(), round + 2);
        EXPECT_EQ(first.children().size(), 1u);
        a.close();
    }
    b.close();
    EXPECT_EQ(host->handlerCount(), 0u);
    EXPECT_TRUE(first.children().empty());
    EXPECT_TRUE(second.children().empty());
    EXPECT_EQ(host->unregistrationsInDispatch(), 0);
}

// A failed open leaves nothing behind: no window, no handler, an error that says why.
TEST_F(X11Window, OpenFailsCleanly)
{
    Embedder embedder(*host, EmbedStyle::EditorHost, 200, 150);
    auto stopped = RunLoop::create(host);
    stopped->shutdown();
    struct Case
    {
        const char* name;
        uint32_t parent;
        int width;
        std::shared_ptr<RunLoop> runLoop;
        const char* display; // DISPLAY during the open, or null to keep it
        const char* error;
    };
    const Case cases[] = {
        {"no run loop", embedder.parent(), 100, nullptr, nullptr, "run loop"},
        {"run loop shut down", embedder.parent(), 100, stopped, nullptr, "shut down"},
        {"no size", embedder.parent(), 0, loop, nullptr, "size"},
        {"no parent", 0, 100, loop, nullptr, "parent"},
        {"parent does not exist", 0x1fffff, 100, loop, nullptr, "parent"},
        {"no X server", embedder.parent(), 100, loop, ":4711", "X server"},
    };
    const std::string display = std::getenv("DISPLAY");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingDelegate delegate;
        Window window(delegate); // touches nothing yet
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        EXPECT_FALSE(window.open(c.parent, c.width, 80, c.runLoop));
        setenv("DISPLAY", display.c_str(), 1);
        EXPECT_NE(window.error().find(c.error), std::string::npos) << window.error();
        EXPECT_FALSE(window.isOpen());
        EXPECT_EQ(host->handlerCount(), 0u);
    }
    host->pumpFor(30);
    EXPECT_EQ(embedder.childrenCreated(), 0);
}

} // namespace
} // namespace x11test
