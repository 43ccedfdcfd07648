// The editor of the built bundle, opened by a small host of ours under Xvfb the way Linux hosts
// do: the module is loaded with dlopen, processor and controller are created and connected, and
// the controller's view is embedded in a host window by XEmbed, with the host's run loop behind
// the plug frame. Real X input (XTEST) drives it; captures of the window show what a user sees
// (the PNGs stay in the test's build folder). Every session ends with the window gone and no
// handler left with the host's run loop.

#include "tests/module/module_host.h"
#include "tests/support/x11host/capture.h"
#include "tests/support/x11host/embedder.h"
#include "tests/support/x11host/hostrunloop.h"
#include "tests/support/x11host/xcbutil.h"
#include "tests/support/x11host/xtestinput.h"
#include "tests/support/x11host/xvfb.h"

#include "pluginterfaces/gui/iplugview.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace orbisan::host;
using namespace orbisan::x11host;
using orbisan::test::EditRecorder;

namespace {

// The editor's size and where its controls lie (resource/plug.uidesc), in window pixels.
constexpr int kWidth = 480;
constexpr int kHeight = 250;
struct Area
{
    int left, top, right, bottom;
    int centerX() const { return (left + right) / 2; }
    int centerY() const { return (top + bottom) / 2; }
    int width() const { return right - left; }
};
constexpr Area kMixName{16, 64, 100, 86};
constexpr Area kMixSlider{104, 64, 376, 86};
constexpr Area kMixValue{384, 64, 440, 86};
constexpr Area kDelaySlider{104, 102, 376, 124};
constexpr Area kShiftBypassSwitch{120, 146, 164, 168};
constexpr Area kBypassSwitch{320, 146, 364, 168};
constexpr Area kAboutButton{16, 214, 34, 232};
constexpr Area kAboutText{44, 214, 464, 232};

// Colours of the UI description.
constexpr uint32_t kBackground = 0x1d2127;
constexpr uint32_t kFooter = 0x181b20;
constexpr uint32_t kAccent = 0x4da3e0; // the value bars, a switch that is on

bool isLight(uint32_t p)
{
    return ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) > 3 * 0x80;
}
size_t count(const Image& image, const Area& a, bool (*test)(uint32_t))
{
    return image.count(a.left, a.top, a.right, a.bottom, test);
}
size_t countColour(const Image& image, const Area& a, uint32_t colour)
{
    return image.count(a.left, a.top, a.right, a.bottom,
                       [colour](uint32_t p) { return p == colour; });
}

// The VST 3 virtual keys of Return, Escape and the right arrow (VSTGUI's VKEY_RETURN,
// VKEY_ESCAPE, VKEY_RIGHT).
constexpr int16 kKeyReturn = 4;
constexpr int16 kKeyEscape = 6;
constexpr int16 kKeyRight = 13;

class EditorInHost : public PluginTest
{
public:
    static void SetUpTestSuite()
    {
        PluginTest::SetUpTestSuite();
        xvfb = new Xvfb;
        xvfb->start(1024, 768);
    }
    static void TearDownTestSuite()
    {
        delete xvfb;
        xvfb = nullptr;
        PluginTest::TearDownTestSuite();
    }

protected:
    // One editor in one host window.
    struct Session
    {
        IPtr<IPlugView> view;
        std::unique_ptr<Embedder> embedder;
        uint32_t window = 0; // the editor's X window
    };

    void SetUp() override
    {
        ASSERT_TRUE(xvfb && xvfb->isRunning()) << (xvfb ? xvfb->error() : "");
        PluginTest::SetUp();
        if (HasFatalFailure())
            return;
        runLoop = owned(new HostRunLoop);
        plugFrame = owned(new HostPlugFrame(runLoop));
        ASSERT_EQ(plugin.syncControllerFromProcessor(), kResultOk);
    }
    void TearDown() override
    {
        sessions.clear();
        plugFrame = nullptr;
        runLoop = nullptr;
        PluginTest::TearDown();
    }

    // Opens an editor as a host does: createView, the platform type, setFrame, getSize, a host
    // window of that size at (x, y) on the screen, attached; then turns the run loop until the
    // editor is embedded and painted.
    Session& open(EmbedStyle style = EmbedStyle::EditorHost, int x = 0, int y = 0)
    {
        sessions.push_back(std::make_unique<Session>());
        Session& s = *sessions.back();
        s.view = owned(plugin.controller->createView(ViewType::kEditor));
        EXPECT_TRUE(s.view);
        if (!s.view)
            return s;
        EXPECT_EQ(s.view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
        EXPECT_EQ(s.view->setFrame(plugFrame), kResultTrue);
        ViewRect size;
        EXPECT_EQ(s.view->getSize(&size), kResultTrue);
        EXPECT_EQ(size.getWidth(), kWidth);
        EXPECT_EQ(size.getHeight(), kHeight);
        s.embedder =
            std::make_unique<Embedder>(*runLoop, style, size.getWidth(), size.getHeight(), x, y);
        EXPECT_TRUE(s.embedder->isOk()) << s.embedder->error();
        void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(s.embedder->parent()));
        EXPECT_EQ(s.view->attached(parent, kPlatformTypeX11EmbedWindowID), kResultOk);
        EXPECT_TRUE(runLoop->pumpUntil([&] { return s.embedder->child() != 0; }));
        s.window = s.embedder->child();
        EXPECT_EQ(s.embedder->refusal(), "");
        EXPECT_TRUE(runLoop->pumpUntil([&] {
            return s.embedder->isViewable(s.window) &&
                   countColour(capture(s), {0, 48, 4, 52}, kBackground) == 16;
        })) << "the editor was not shown";
        return s;
    }

    // Closes the editor as a host does: removed, setFrame (nullptr), release. The window is gone
    // and the run loop holds nothing of it afterwards: the last editor's removed leaves no
    // handler registered.
    void close(Session& s)
    {
        ASSERT_TRUE(s.view);
        const auto open = std::count_if(sessions.begin(), sessions.end(),
                                        [](const auto& other) { return other->view; });
        EXPECT_EQ(s.view->removed(), kResultOk);
        if (open == 1)
        {
            EXPECT_EQ(runLoop->handlerCount(), 0u);
        }
        EXPECT_EQ(s.view->setFrame(nullptr), kResultTrue);
        s.view = nullptr;
        runLoop->pumpFor(20);
        EXPECT_EQ(s.embedder->child(), 0u);
        EXPECT_TRUE(s.embedder->children().empty());
        EXPECT_EQ(s.embedder->childrenDestroyed(), s.embedder->childrenCreated());
    }
    void expectNothingRegistered()
    {
        EXPECT_EQ(runLoop->handlerCount(), 0u);
        EXPECT_EQ(runLoop->unregistrationsInDispatch(), 0);
    }
    // The controller terminates: the host holds no handler and no timer of the module after it,
    // and none was unregistered while the host called one.
    void terminateController()
    {
        plugin.destroy();
        EXPECT_EQ(runLoop->eventHandlerCount(), 0u);
        EXPECT_EQ(runLoop->timerCount(), 0u);
        EXPECT_EQ(runLoop->unregistrationsInDispatch(), 0);
    }

    Image capture(const Session& s) { return captureWindow(s.embedder->connection(), s.window); }
    // Turns the run loop until the capture satisfies `test` (bounded); the last capture.
    Image captureWhen(const Session& s, const std::function<bool(const Image&)>& test)
    {
        Image image;
        runLoop->pumpUntil([&] {
            image = capture(s);
            return !image.isEmpty() && test(image);
        });
        return image;
    }

    void click(const Session& s, const Area& a)
    {
        input.moveTo(s.window, a.centerX(), a.centerY());
        input.click(1);
        runLoop->pumpFor(30);
    }
    // Presses the button on the Mix slider, off its handle, and holds it.
    void pressMix(const Session& s)
    {
        input.moveTo(s.window, kMixSlider.left + 30, kMixSlider.centerY());
        input.buttonDown(1);
        runLoop->pumpFor(20);
    }
    // Presses on the Mix slider and drags along it, the button still held.
    void dragMix(const Session& s)
    {
        pressMix(s);
        input.moveTo(s.window, kMixSlider.left + 90, kMixSlider.centerY());
    }

    EditRecorder& edits() { return plugin.handler; }

    static Xvfb* xvfb;
    IPtr<HostRunLoop> runLoop;
    IPtr<HostPlugFrame> plugFrame;
    XTestInput input;
    std::vector<std::unique_ptr<Session>> sessions;
};

Xvfb* EditorInHost::xvfb = nullptr;

// Both embedder conventions (SDK 3.7.3's editorhost: _XEMBED_INFO read at creation, the mapped
// flag must not be set yet; JUCE: maps only once the flag is set) show the editor with its
// controls; the editorhost picture is kept for the README.
TEST_F(EditorInHost, OpensTheWayLinuxHostsEmbed)
{
    const struct
    {
        const char* name;
        EmbedStyle style;
        const char* png;
    } cases[] = {
        {"editorhost", EmbedStyle::EditorHost, "editor.png"},
        {"JUCE", EmbedStyle::MapWhenFlagged, "editor-juce.png"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Session& s = open(c.style);
        ASSERT_TRUE(s.embedder->infoAtCreation().has_value());
        EXPECT_EQ(s.embedder->infoAtCreation()->flags, 0u);
        // The value texts are drawn once the first paint is done.
        const Image image =
            captureWhen(s, [](const Image& i) { return count(i, kMixValue, isLight) > 20; });
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        EXPECT_TRUE(image.writePng(outputPath(c.png)));
        EXPECT_GT(count(image, kMixName, isLight), 20u) << "the name \"Mix\"";
        EXPECT_GT(count(image, kMixValue, isLight), 20u) << "the value text of \"Mix\"";
        EXPECT_GT(count(image, kBypassSwitch, isLight), 20u) << "the \"Bypass\" switch";
        EXPECT_EQ(countColour(image, kBypassSwitch, kAccent), 0u) << "\"Bypass\" is off";
        EXPECT_GT(countColour(image, kMixSlider, kAccent), 0u) << "the value bar of \"Mix\"";
        EXPECT_EQ(countColour(image, kAboutText, kFooter),
                  static_cast<size_t>((kAboutText.right - kAboutText.left) *
                                      (kAboutText.bottom - kAboutText.top)))
            << "the about text is hidden";
        close(s);
    }
    expectNothingRegistered();
}

// Hosts create a view to learn whether there is an editor, and drop it: no window, no handler.
TEST_F(EditorInHost, AViewNeverAttachedTouchesNoWindow)
{
    Embedder watcher(*runLoop, EmbedStyle::Passive, 100, 100);
    IPtr<IPlugView> view = owned(plugin.controller->createView(ViewType::kEditor));
    ASSERT_TRUE(view);
    ViewRect size;
    EXPECT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(view->setFrame(plugFrame), kResultTrue);
    view = nullptr;
    runLoop->pumpFor(20);
    EXPECT_EQ(watcher.childrenCreated(), 0);
    expectNothingRegistered();
}

// Without a run loop from the plug frame or the host context the editor cannot run: attached
// answers kResultFalse and leaves no window behind.
TEST_F(EditorInHost, NoRunLoopNoEditor)
{
    Embedder embedder(*runLoop, EmbedStyle::EditorHost, kWidth, kHeight);
    IPtr<IPlugView> view = owned(plugin.controller->createView(ViewType::kEditor));
    ASSERT_TRUE(view);
    auto bareFrame = owned(new HostPlugFrame(nullptr));
    view->setFrame(bareFrame);
    void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(embedder.parent()));
    EXPECT_EQ(view->attached(parent, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(view->attached(parent, kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ(view->removed(), kResultFalse);
    view = nullptr;
    runLoop->pumpFor(20);
    EXPECT_EQ(embedder.childrenCreated(), 0);
    expectNothingRegistered();
}

// The right end of a slider's value bar: the last pixel of the accent colour on the slider's
// middle row (the handle, which sits at the end of the bar, may hide up to its width of it).
int valueBarEnd(const Image& image, const Area& slider)
{
    for (int x = slider.right - 1; x >= slider.left; --x)
        if (image.at(x, slider.centerY()) == kAccent)
            return x + 1;
    return slider.left;
}

// A press on a slider and a drag to the right reach the host as one edit of its parameter:
// one begin, values that rise, one end; the bar follows.
TEST_F(EditorInHost, SliderDragsEditTheirParameters)
{
    Session& s = open();
    const struct
    {
        const char* name;
        ParamID id;
        Area slider;
    } cases[] = {{"Mix", kMixId, kMixSlider}, {"Delay", kDelayId, kDelaySlider}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        edits().clear();
        const int y = c.slider.centerY();
        input.moveTo(s.window, c.slider.left + 30, y);
        input.buttonDown(1);
        runLoop->pumpFor(20);
        for (int x = c.slider.left + 40; x <= c.slider.right - 40; x += 20)
        {
            input.moveTo(s.window, x, y);
            runLoop->pumpFor(10);
        }
        input.buttonUp(1);
        EXPECT_TRUE(
            runLoop->pumpUntil([&] { return edits().count(EditRecorder::Kind::End, c.id) == 1; }));
        ASSERT_FALSE(edits().edits.empty());
        EXPECT_EQ(edits().edits.front().kind, EditRecorder::Kind::Begin);
        EXPECT_EQ(edits().edits.back().kind, EditRecorder::Kind::End);
        EXPECT_EQ(edits().count(EditRecorder::Kind::Begin, c.id), 1u);
        const auto values = edits().performed(c.id);
        ASSERT_GE(values.size(), 5u);
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        EXPECT_LT(values.front(), 0.2);
        EXPECT_GT(values.back(), 0.8);
        EXPECT_EQ(edits().edits.size(), values.size() + 2) << "edits of other parameters";
        EXPECT_EQ(plugin.controller->getParamNormalized(c.id), values.back());
        const int expectedEnd = c.slider.left + static_cast<int>(values.back() * c.slider.width());
        const Image image = captureWhen(
            s, [&](const Image& i) { return valueBarEnd(i, c.slider) > expectedEnd - 12; });
        EXPECT_NEAR(valueBarEnd(image, c.slider), expectedEnd, 12);
    }
    close(s);
    expectNothingRegistered();
}

// After a click a slider takes the arrow keys; the sideways wheel moves it too, in an edit that
// the editor's timer closes half a second after the last notch (through the host's run loop);
// the ordinary wheel is not for horizontal sliders.
TEST_F(EditorInHost, SlidersTakeKeysAndTheSidewaysWheel)
{
    Session& s = open();
    click(s, kDelaySlider);
    const double start = plugin.controller->getParamNormalized(kDelayId);
    edits().clear();
    input.key(XKB_KEY_Right);
    EXPECT_TRUE(
        runLoop->pumpUntil([&] { return edits().count(EditRecorder::Kind::End, kDelayId) == 1; }));
    ASSERT_EQ(edits().performed(kDelayId).size(), 1u);
    EXPECT_NEAR(edits().performed(kDelayId).back(), start + 0.1, 1e-6);

    edits().clear();
    input.click(7); // one notch to the right
    EXPECT_TRUE(runLoop->pumpUntil([&] { return !edits().performed(kDelayId).empty(); }));
    EXPECT_EQ(edits().count(EditRecorder::Kind::End, kDelayId), 0u) << "the wheel edit stays open";
    EXPECT_TRUE(
        runLoop->pumpUntil([&] { return edits().count(EditRecorder::Kind::End, kDelayId) == 1; }));
    const auto log = edits().log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.front(), "begin 2");
    EXPECT_EQ(log.back(), "end 2");
    EXPECT_NEAR(edits().performed(kDelayId).back(), start + 0.2, 1e-6);

    edits().clear();
    input.click(4); // the ordinary wheel
    runLoop->pumpFor(50);
    EXPECT_TRUE(edits().edits.empty());
    close(s);
    expectNothingRegistered();
}

// The host closes the editor while an edit is open: a drag with the button still held, a wheel
// edit within the half second it stays open, an arrow key held down (repeating), a press held on
// a switch. The host sees an endEdit for every beginEdit of each parameter, the last one after
// the edit's last value.
TEST_F(EditorInHost, ClosingEndsTheOpenEdit)
{
    const struct
    {
        const char* name;
        ParamID id;
        std::function<void(Session&)> start; // leaves the edit open
        std::function<void()> release;       // lets go of what was held, after the close
    } cases[] = {
        {"held drag", kMixId,
         [&](Session& s) {
             dragMix(s);
             EXPECT_TRUE(runLoop->pumpUntil([&] { return edits().performed(kMixId).size() >= 2; }));
         },
         [&] { input.buttonUp(1); }},
        {"wheel edit", kDelayId,
         [&](Session& s) {
             input.moveTo(s.window, kDelaySlider.centerX(), kDelaySlider.centerY());
             input.click(7);
             EXPECT_TRUE(runLoop->pumpUntil([&] { return !edits().performed(kDelayId).empty(); }));
         },
         [] {}},
        {"held arrow key", kDelayId,
         [&](Session& s) {
             click(s, kDelaySlider); // the slider takes the focus
             edits().clear();
             input.keyDown(XKB_KEY_Right);
             EXPECT_TRUE(runLoop->pumpUntil([&] { return !edits().performed(kDelayId).empty(); }));
         },
         [&] { input.keyUp(XKB_KEY_Right); }},
        {"held switch", kBypassId,
         [&](Session& s) {
             input.moveTo(s.window, kBypassSwitch.centerX(), kBypassSwitch.centerY());
             input.buttonDown(1);
             EXPECT_TRUE(runLoop->pumpUntil(
                 [&] { return edits().count(EditRecorder::Kind::Begin, kBypassId) == 1; }));
         },
         [&] { input.buttonUp(1); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Session& s = open();
        edits().clear();
        c.start(s);
        EXPECT_GE(edits().count(EditRecorder::Kind::Begin, c.id), 1u);
        close(s);
        c.release();
        runLoop->pumpFor(20);
        for (const ParamID id : {kMixId, kShiftBypassId, kDelayId, kBypassId})
            EXPECT_EQ(edits().count(EditRecorder::Kind::Begin, id),
                      edits().count(EditRecorder::Kind::End, id))
                << "parameter " << id << ": " << ::testing::PrintToString(edits().log());
        ASSERT_FALSE(edits().edits.empty());
        EXPECT_EQ(edits().log().back(), "end " + std::to_string(c.id));
    }
    expectNothingRegistered();
}

// The host closes the editor from inside a call into it (inside endEdit or performEdit, which
// a host may do on its UI thread), or the editor's X connection is lost (xcb_kill_client on its
// window) and the window goes from inside the event callback. Afterwards the host's loop turns
// about as often as with the editor idle (no descriptor of the module that is closed or stays
// readable), no handler of the module is unregistered while the host calls one, and once the
// controller terminates the host holds no handler and no timer of the module.
TEST_F(EditorInHost, ClosedInsideACallbackLeavesTheHostLoopQuiet)
{
    enum class Closing
    {
        InsideEndEdit,
        InsidePerformEdit,
        AfterTheConnectionIsKilled,
    };
    const struct
    {
        const char* name;
        Closing closing;
    } cases[] = {{"inside endEdit", Closing::InsideEndEdit},
                 {"inside performEdit", Closing::InsidePerformEdit},
                 {"connection killed", Closing::AfterTheConnectionIsKilled}};
    // Loop turns in an idle spell; a loop that polls a closed or readable descriptor turns tens
    // of thousands of times.
    const auto turnsIn = [&](int ms) {
        const auto before = runLoop->turns();
        runLoop->pumpFor(ms);
        return runLoop->turns() - before;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Session& s = open();
        runLoop->pumpFor(50);
        const auto idle = turnsIn(200);
        const auto closeView = [&s] {
            if (!s.view)
                return;
            s.view->removed();
            s.view->setFrame(nullptr);
            s.view = nullptr;
        };
        switch (c.closing)
        {
            case Closing::InsideEndEdit:
                plugin.handler.onEndEdit = [&](ParamID) { closeView(); };
                input.moveTo(s.window, kBypassSwitch.centerX(), kBypassSwitch.centerY());
                input.click(1);
                break;
            case Closing::InsidePerformEdit:
                plugin.handler.onPerformEdit = [&](ParamID) { closeView(); };
                dragMix(s);
                break;
            case Closing::AfterTheConnectionIsKilled:
                xcb_kill_client(s.embedder->connection(), s.window);
                xcb_flush(s.embedder->connection());
                break;
        }
        if (c.closing != Closing::AfterTheConnectionIsKilled)
            EXPECT_TRUE(runLoop->pumpUntil([&] { return !s.view; })) << "not closed";
        else
            EXPECT_TRUE(runLoop->pumpUntil([&] { return s.embedder->child() == 0; }))
                << "the window stays";
        runLoop->pumpFor(50);
        input.buttonUp(1);
        const auto afterwards = turnsIn(200);
        EXPECT_LE(afterwards, 4 * idle + 50) << "idle with the editor open: " << idle;
        EXPECT_EQ(runLoop->unregistrationsInDispatch(), 0);
        closeView(); // the host closes the editor whose connection was lost
        plugin.handler.onEndEdit = nullptr;
        plugin.handler.onPerformEdit = nullptr;
        for (const ParamID id : {kMixId, kShiftBypassId, kDelayId, kBypassId})
            EXPECT_EQ(edits().count(EditRecorder::Kind::Begin, id),
                      edits().count(EditRecorder::Kind::End, id));

        terminateController();
        ASSERT_EQ(plugin.create(factory, host), "");
    }
}

// True when each parameter's edits come as begin, performs, end, and nothing outside.
::testing::AssertionResult editsPaired(const EditRecorder& recorder)
{
    std::map<ParamID, bool> open;
    for (const auto& e : recorder.edits)
    {
        const bool wasOpen = open[e.id];
        if ((e.kind == EditRecorder::Kind::Begin) == wasOpen ||
            (e.kind == EditRecorder::Kind::Perform && !wasOpen))
            return ::testing::AssertionFailure() << ::testing::PrintToString(recorder.log());
        if (e.kind != EditRecorder::Kind::Perform)
            open[e.id] = e.kind == EditRecorder::Kind::Begin;
    }
    for (const auto& [id, isOpen] : open)
        if (isOpen)
            return ::testing::AssertionFailure()
                   << "parameter " << id
                   << " left open: " << ::testing::PrintToString(recorder.log());
    return ::testing::AssertionSuccess();
}

// Every path on which the editor calls the host, the host closing the editor inside that call
// (removed, setFrame (nullptr) and its last release, as a host does on its UI thread): a mouse
// press, move and release, a wheel notch, the registration of the wheel edit's timer with the
// host's run loop and the wheel edit's closing timer (from the host's run loop), the timer's
// unregistration when Escape from the host cancels the wheel edit, keys from the X server and
// from the host's onKeyDown, the default-value click, and the request to read the latency again.
// Each path twice: the host closes the editor only, or then also terminates and releases the
// whole plug-in. Nothing is used after it is freed (the ASan pass) and the host sees every
// beginEdit ended and no edit outside one. When only the editor closed, nothing is unregistered
// while the host calls a handler, and once the controller terminates the host holds no handler
// of the module; when the plug-in is terminated inside, the host holds none as soon as its call
// into the module returns.
TEST_F(EditorInHost, ClosedInsideEachCallIntoTheHost)
{
    enum class Call
    {
        Begin,
        Perform,
        End,
        Restart,
        RegisterTimer,
        UnregisterTimer,
    };
    const auto pressOnMix = [this](Session& s) { pressMix(s); };
    const auto wheelOnDelay = [this](Session& s) {
        input.moveTo(s.window, kDelaySlider.centerX(), kDelaySlider.centerY());
        input.click(7);
    };
    const auto defaultClickOnMix = [this](Session& s) {
        input.moveTo(s.window, kMixSlider.left + 30, kMixSlider.centerY());
        input.click(1, kHoldAlt);
    };
    const auto releaseButton = [this] { input.buttonUp(1); };
    const struct
    {
        const char* name;
        Call call;
        ParamID id;
        std::function<void(Session&)> prepare; // before the host waits for the call
        std::function<void(Session&)> act;
        std::function<void()> release; // lets go of what is held, after the close
    } cases[] = {
        {"drag press: beginEdit", Call::Begin, kMixId, nullptr, pressOnMix, releaseButton},
        {"drag move: performEdit", Call::Perform, kMixId, pressOnMix,
         [this](Session& s) { input.moveTo(s.window, kMixSlider.left + 90, kMixSlider.centerY()); },
         releaseButton},
        {"drag release: endEdit", Call::End, kMixId, [this](Session& s) { dragMix(s); },
         [this](Session&) { input.buttonUp(1); }, nullptr},
        {"wheel notch: beginEdit", Call::Begin, kDelayId, nullptr, wheelOnDelay, nullptr},
        {"wheel notch: performEdit", Call::Perform, kDelayId, nullptr, wheelOnDelay, nullptr},
        {"wheel notch: registerTimer", Call::RegisterTimer, kDelayId, nullptr, wheelOnDelay,
         nullptr},
        {"wheel edit's timer: endEdit", Call::End, kDelayId, nullptr, wheelOnDelay, nullptr},
        {"Escape from the host in a wheel edit: unregisterTimer", Call::UnregisterTimer, kDelayId,
         [&](Session& s) {
             click(s, kDelaySlider); // the slider takes the focus
             const auto before = edits().performed(kDelayId).size();
             wheelOnDelay(s);
             EXPECT_TRUE(
                 runLoop->pumpUntil([&] { return edits().performed(kDelayId).size() > before; }));
         },
         [](Session& s) { s.view->onKeyDown(0, kKeyEscape, 0); }, nullptr},
        {"arrow key from the X server: beginEdit", Call::Begin, kDelayId,
         [this](Session& s) { click(s, kDelaySlider); },
         [this](Session&) { input.key(XKB_KEY_Right); }, nullptr},
        {"arrow key from the host: performEdit", Call::Perform, kDelayId,
         [this](Session& s) { click(s, kDelaySlider); },
         [](Session& s) { s.view->onKeyDown(0, kKeyRight, 0); }, nullptr},
        {"Return from the host: endEdit", Call::End, kBypassId,
         [this](Session& s) { click(s, kBypassSwitch); },
         [](Session& s) { s.view->onKeyDown(0, kKeyReturn, 0); }, nullptr},
        {"switch press: beginEdit", Call::Begin, kBypassId, nullptr,
         [this](Session& s) {
             input.moveTo(s.window, kBypassSwitch.centerX(), kBypassSwitch.centerY());
             input.buttonDown(1);
         },
         releaseButton},
        {"switch release: performEdit", Call::Perform, kBypassId, nullptr,
         [this](Session& s) { click(s, kBypassSwitch); }, nullptr},
        {"default-value click: beginEdit", Call::Begin, kMixId, nullptr, defaultClickOnMix,
         nullptr},
        {"default-value click: performEdit", Call::Perform, kMixId, nullptr, defaultClickOnMix,
         nullptr},
        {"latency change: restartComponent", Call::Restart, 0, nullptr,
         [this](Session&) { ASSERT_EQ(setUpProcessing(plugin, 96000., 512, kSample32), ""); },
         nullptr},
    };
    for (const auto& c : cases)
        for (const bool terminate : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (terminate ? ", the plug-in terminated" : ""));
            // Away from its default, so that the default-value click changes it.
            plugin.controller->setParamNormalized(kMixId, 0.2);
            Session& s = open();
            if (c.prepare)
                c.prepare(s);
            runLoop->pumpFor(20);
            bool closedInside = false;
            const auto closeView = [&] {
                if (!s.view || closedInside) // once, not again from the calls the close makes
                    return;
                closedInside = true;
                EXPECT_EQ(s.view->removed(), kResultOk);
                EXPECT_EQ(s.view->setFrame(nullptr), kResultTrue);
                s.view = nullptr; // the host's last reference
                if (terminate)
                    plugin.destroy();
            };
            const auto closeFor = [&](ParamID id) {
                if (id == c.id)
                    closeView();
            };
            auto& handler = plugin.handler;
            switch (c.call)
            {
                case Call::Begin:
                    handler.onBeginEdit = closeFor;
                    break;
                case Call::Perform:
                    handler.onPerformEdit = closeFor;
                    break;
                case Call::End:
                    handler.onEndEdit = closeFor;
                    break;
                case Call::Restart:
                    handler.onRestart = [&](int32) { closeView(); };
                    break;
                case Call::RegisterTimer:
                    runLoop->onRegisterTimer = closeView;
                    break;
                case Call::UnregisterTimer:
                    runLoop->onUnregisterTimer = closeView;
                    break;
            }
            c.act(s);
            EXPECT_TRUE(runLoop->pumpUntil([&] { return closedInside; })) << "the call never came";
            if (terminate)
            {
                // The host's call into the module in which it terminated the plug-in returned.
                EXPECT_EQ(runLoop->eventHandlerCount(), 0u);
                EXPECT_EQ(runLoop->timerCount(), 0u);
            }
            handler.onBeginEdit = nullptr;
            handler.onPerformEdit = nullptr;
            handler.onEndEdit = nullptr;
            handler.onRestart = nullptr;
            runLoop->onRegisterTimer = nullptr;
            runLoop->onUnregisterTimer = nullptr;
            if (c.release)
                c.release();
            runLoop->pumpFor(c.call == Call::End || terminate ? 50
                                                              : 600); // past a wheel edit's timer
            if (s.view)
                close(s);
            EXPECT_EQ(s.embedder->child(), 0u);
            EXPECT_TRUE(editsPaired(edits()));
            if (!terminate)
            {
                EXPECT_EQ(runLoop->unregistrationsInDispatch(), 0);
                terminateController();
            }
            EXPECT_EQ(runLoop->handlerCount(), 0u);
            ASSERT_EQ(plugin.create(factory, host), "");
            ASSERT_EQ(plugin.syncControllerFromProcessor(), kResultOk);
            edits().clear();
            sessions.clear();
            // A host run loop of its own for the next case: its counts start from nothing.
            runLoop = owned(new HostRunLoop);
            plugFrame = owned(new HostPlugFrame(runLoop));
        }
}

// The host attaches the editor again from inside the endEdit that removed sends for a drag still
// held: refused while the close is under way, with the first window kept until the close is
// done with it; once removed returned, attached opens the editor as usual.
TEST_F(EditorInHost, AttachedInsideRemovedIsRefused)
{
    Session& s = open();
    dragMix(s);
    ASSERT_TRUE(runLoop->pumpUntil([&] { return edits().performed(kMixId).size() >= 2; }));

    void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(s.embedder->parent()));
    std::vector<tresult> inside;
    plugin.handler.onEndEdit = [&](ParamID) {
        inside.push_back(s.view->attached(parent, kPlatformTypeX11EmbedWindowID));
        inside.push_back(s.view->removed());
    };
    EXPECT_EQ(s.view->removed(), kResultOk);
    plugin.handler.onEndEdit = nullptr;
    EXPECT_EQ(inside, (std::vector<tresult>{kResultFalse, kResultFalse}));
    input.buttonUp(1);
    runLoop->pumpFor(20);
    EXPECT_EQ(s.embedder->child(), 0u);
    EXPECT_EQ(s.embedder->childrenCreated(), 1);
    EXPECT_TRUE(editsPaired(edits()));

    // Afterwards the same view opens again and works.
    ASSERT_EQ(s.view->attached(parent, kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_TRUE(runLoop->pumpUntil([&] { return s.embedder->child() != 0; }));
    s.window = s.embedder->child();
    EXPECT_TRUE(runLoop->pumpUntil([&] { return s.embedder->isViewable(s.window); }));
    edits().clear();
    click(s, kBypassSwitch);
    EXPECT_TRUE(runLoop->pumpUntil([&] { return !edits().performed(kBypassId).empty(); }));
    close(s);
    expectNothingRegistered();
}

// "Mix" set from the host side: the slider is drawn again at the new position.
TEST_F(EditorInHost, HostChangesMoveTheSlider)
{
    Session& s = open();
    const int atHalf = kMixSlider.left + kMixSlider.width() / 2;
    const Image before = captureWhen(
        s, [&](const Image& i) { return std::abs(valueBarEnd(i, kMixSlider) - atHalf) <= 12; });
    EXPECT_NEAR(valueBarEnd(before, kMixSlider), atHalf, 12);
    plugin.controller->setParamNormalized(kMixId, 0.8);
    const int atEighty = kMixSlider.left + static_cast<int>(0.8 * kMixSlider.width());
    const Image after = captureWhen(
        s, [&](const Image& i) { return std::abs(valueBarEnd(i, kMixSlider) - atEighty) <= 12; });
    EXPECT_NEAR(valueBarEnd(after, kMixSlider), atEighty, 12);
    EXPECT_TRUE(after.writePng(outputPath("editor-mix80.png")));
    EXPECT_TRUE(edits().edits.empty());
    close(s);
    expectNothingRegistered();
}

// A click on "Bypass" reaches the host as one edit setting it to 1, and the switch shows it;
// Return through IPlugView::onKeyDown (as hosts forward keys) and a real Return key each switch
// it again.
TEST_F(EditorInHost, BypassSwitchEditsTheParameter)
{
    Session& s = open();
    click(s, kBypassSwitch);
    EXPECT_TRUE(
        runLoop->pumpUntil([&] { return edits().count(EditRecorder::Kind::End, kBypassId) == 1; }));
    EXPECT_EQ(edits().log(),
              (std::vector<std::string>{"begin 1000000", "perform 1000000 1", "end 1000000"}));
    EXPECT_EQ(plugin.controller->getParamNormalized(kBypassId), 1.);
    const Image on =
        captureWhen(s, [](const Image& i) { return countColour(i, kBypassSwitch, kAccent) > 50; });
    EXPECT_GT(countColour(on, kBypassSwitch, kAccent), 50u);

    // The switch took the focus with the click: keys reach it.
    edits().clear();
    EXPECT_EQ(s.view->onKeyDown(0, kKeyReturn, 0), kResultTrue);
    EXPECT_EQ(edits().performed(kBypassId), std::vector<ParamValue>{0.});
    edits().clear();
    input.key(XKB_KEY_Return);
    EXPECT_TRUE(runLoop->pumpUntil([&] { return !edits().performed(kBypassId).empty(); }));
    EXPECT_EQ(edits().performed(kBypassId), std::vector<ParamValue>{1.});
    close(s);
    expectNothingRegistered();
}

// The control clicked last takes the arrow keys and Return, whatever focus changes arrive around
// the click: a click-to-focus window manager gives the keyboard focus to the host's window
// before it lets the press through (the editor takes the focus back with the press) or after it
// (the keys then reach the editor by the pointer), the focus goes to another window and back to
// the host's window, an XEmbed embedder moves its own focus away and back. It keeps them when
// the focus leaves the window and comes back later.
TEST_F(EditorInHost, KeysGoToTheControlClickedLast)
{
    Session& s = open();
    Embedder other(*runLoop, EmbedStyle::Passive, 100, 100, 600, 0); // another application's
    ASSERT_TRUE(other.isOk()) << other.error();
    xcb_connection_t* hostConnection = s.embedder->connection();
    const auto focusWindow = [&](uint32_t window) {
        xcb_set_input_focus(hostConnection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        roundTrip(hostConnection);
        runLoop->pumpFor(20);
    };
    // The pointer over the middle of `a` in `window`.
    const auto pointTo = [&](uint32_t window, const Area& a) {
        input.moveTo(window, a.centerX(), a.centerY());
        runLoop->pumpFor(20);
    };
    const auto sendXEmbed = [&](uint32_t message) {
        s.embedder->sendXEmbed(message);
        roundTrip(hostConnection);
        runLoop->pumpFor(20);
    };
    const struct
    {
        const char* name;
        std::function<void()> before, after; // around the press
    } sequences[] = {
        {"no focus change", [] {}, [] {}},
        {"host window focused before", [&] { focusWindow(s.embedder->parent()); }, [] {}},
        {"XEmbed focus out before", [&] { sendXEmbed(xembed::kFocusOut); }, [] {}},
        {"XEmbed focus out and in around",
         [&] {
             sendXEmbed(xembed::kWindowDeactivate);
             sendXEmbed(xembed::kFocusOut);
         },
         [&] {
             sendXEmbed(xembed::kWindowActivate);
             sendXEmbed(xembed::kFocusIn);
         }},
        {"host window focused before, XEmbed focus in after",
         [&] { focusWindow(s.embedder->parent()); }, [&] { sendXEmbed(xembed::kFocusIn); }},
        // The editor's window gets a FocusOut (NotifyAncestor); keys reach it by the pointer.
        {"host window focused after", [] {}, [&] { focusWindow(s.embedder->parent()); }},
        {"another window focused before, the host window after",
         [&] { focusWindow(other.parent()); }, [&] { focusWindow(s.embedder->parent()); }},
        // FocusOut (NotifyNonlinear), then FocusIn (NotifyPointer).
        {"another window focused after, then the host window", [] {},
         [&] {
             focusWindow(other.parent());
             focusWindow(s.embedder->parent());
         }},
        {"focus following the pointer after", [] {}, [&] { focusWindow(kFocusPointerRoot); }},
        // FocusOut (NotifyNonlinear) only: the pointer comes over the editor afterwards.
        {"another window focused after, then the host window, the pointer away", [] {},
         [&] {
             pointTo(other.parent(), {0, 0, 100, 100});
             focusWindow(other.parent());
             focusWindow(s.embedder->parent());
         }},
    };
    const struct
    {
        const char* name;
        Area first, second;
        ParamID firstId, secondId;
        uint32_t key;
    } controls[] = {
        {"sliders", kMixSlider, kDelaySlider, kMixId, kDelayId, XKB_KEY_Left},
        {"switches", kShiftBypassSwitch, kBypassSwitch, kShiftBypassId, kBypassId, XKB_KEY_Return},
    };
    for (const auto& c : controls)
        for (const auto& seq : sequences)
        {
            SCOPED_TRACE(std::string(c.name) + ", " + seq.name);
            // Presses the key; the host's edits as text, for the failure messages.
            const auto keyEdits = [&] {
                edits().clear();
                input.key(c.key);
                runLoop->pumpUntil([&] {
                    return !edits().performed(c.firstId).empty() ||
                           !edits().performed(c.secondId).empty();
                });
                runLoop->pumpFor(20);
                return ::testing::PrintToString(edits().log());
            };
            click(s, c.first);
            const std::string first = keyEdits();
            EXPECT_FALSE(edits().performed(c.firstId).empty()) << first;
            EXPECT_TRUE(edits().performed(c.secondId).empty()) << first;

            seq.before();
            click(s, c.second);
            seq.after();
            pointTo(s.window, c.second);
            const std::string second = keyEdits();
            EXPECT_TRUE(edits().performed(c.firstId).empty()) << second;
            EXPECT_FALSE(edits().performed(c.secondId).empty()) << second;

            // The focus goes to the host's window and comes back.
            focusWindow(s.embedder->parent());
            focusWindow(s.window);
            const std::string again = keyEdits();
            EXPECT_TRUE(edits().performed(c.firstId).empty()) << again;
            EXPECT_FALSE(edits().performed(c.secondId).empty()) << again;
        }
    close(s);
    expectNothingRegistered();
}

// The about button shows the about text in its label, and hides it again.
TEST_F(EditorInHost, AboutBoxShowsTheTextThenNothing)
{
    Session& s = open();
    const size_t area = static_cast<size_t>((kAboutText.right - kAboutText.left) *
                                            (kAboutText.bottom - kAboutText.top));
    click(s, kAboutButton);
    const Image shown = captureWhen(
        s, [&](const Image& i) { return countColour(i, kAboutText, kFooter) < area - 100; });
    EXPECT_TRUE(shown.writePng(outputPath("editor-about.png")));
    EXPECT_LT(countColour(shown, kAboutText, kFooter), area - 100) << "no about text";
    click(s, kAboutButton);
    const Image hidden =
        captureWhen(s, [&](const Image& i) { return countColour(i, kAboutText, kFooter) == area; });
    EXPECT_EQ(countColour(hidden, kAboutText, kFooter), area) << "the about text stays";
    EXPECT_TRUE(edits().edits.empty());
    close(s);
    expectNothingRegistered();
}

// Closed and opened again, and two at once: each editor works on its own, and every window and
// handler goes with its editor.
TEST_F(EditorInHost, ReopensAndRunsTwoAtOnce)
{
    close(open());
    expectNothingRegistered();
    Session& again = open();
    click(again, kShiftBypassSwitch);
    EXPECT_TRUE(runLoop->pumpUntil([&] { return !edits().performed(kShiftBypassId).empty(); }));
    close(again);
    expectNothingRegistered();

    Session& first = open(EmbedStyle::EditorHost, 0, 0);
    Session& second = open(EmbedStyle::MapWhenFlagged, 500, 0);
    // A change from the host shows in both.
    plugin.controller->setParamNormalized(kBypassId, 1.);
    for (Session* s : {&first, &second})
        EXPECT_GT(countColour(captureWhen(*s,
                                          [](const Image& i) {
                                              return countColour(i, kBypassSwitch, kAccent) > 50;
                                          }),
                              kBypassSwitch, kAccent),
                  50u);
    close(first);
    click(second, kBypassSwitch);
    EXPECT_TRUE(runLoop->pumpUntil([&] { return !edits().performed(kBypassId).empty(); }));
    EXPECT_EQ(edits().performed(kBypassId).back(), 0.);
    close(second);
    expectNothingRegistered();
}

// The editor in a host window that a window manager (openbox) manages, on a server of its own:
// the window manager moves the keyboard focus between top-level windows, a press on an inactive
// window focuses that window first.
class EditorUnderWindowManager : public EditorInHost
{
public:
    static void SetUpTestSuite()
    {
        PluginTest::SetUpTestSuite();
        xvfb = new Xvfb;
        if (xvfb->start(1024, 768))
            xvfb->startWindowManager("openbox");
    }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb && xvfb->error().empty()) << (xvfb ? xvfb->error() : "");
        EditorInHost::SetUp();
    }
};

// With another window active, a click on a slider and an arrow key move it. The user then
// activates another window and the host's window again (as from a window list or with Alt+Tab),
// the pointer over the editor: the arrow keys still move the slider clicked last.
TEST_F(EditorUnderWindowManager, KeysGoToTheControlClickedLast)
{
    Session& s = open();
    Embedder other(*runLoop, EmbedStyle::Passive, 200, 200, 600, 100); // another application's
    ASSERT_TRUE(other.isOk()) << other.error();
    xcb_connection_t* hostConnection = s.embedder->connection();
    const auto inputFocus = [&] { return orbisan::x11host::inputFocus(hostConnection); };
    // Asks the window manager to activate a top-level window, as a window list does.
    const xcb_atom_t activeWindow = internAtom(hostConnection, "_NET_ACTIVE_WINDOW");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(hostConnection)).data->root;
    const auto activate = [&](uint32_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = activeWindow;
        event.data.data32[0] = 2; // from a pager: honoured whatever the time
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(hostConnection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(hostConnection);
        EXPECT_TRUE(runLoop->pumpUntil([&] { return inputFocus() == window; })) << "not activated";
        runLoop->pumpFor(20);
    };
    // The values the key gave the parameter.
    const auto keyValues = [&](uint32_t key, ParamID id) {
        edits().clear();
        input.key(key);
        runLoop->pumpUntil([&] { return !edits().performed(id).empty(); });
        return edits().performed(id);
    };
    const struct
    {
        const char* name;
        Area slider;
        ParamID id;
    } sliders[] = {{"Mix", kMixSlider, kMixId}, {"Delay", kDelaySlider, kDelayId}};
    for (const auto& c : sliders)
    {
        SCOPED_TRACE(c.name);
        activate(other.parent());
        click(s, c.slider);
        EXPECT_TRUE(runLoop->pumpUntil([&] { return inputFocus() == s.window; }));
        EXPECT_EQ(keyValues(XKB_KEY_Right, c.id).size(), 1u) << "with another window active";

        activate(other.parent());
        input.moveTo(s.window, c.slider.centerX(), c.slider.centerY());
        activate(s.embedder->parent());
        const double before = plugin.controller->getParamNormalized(c.id);
        const auto back = keyValues(XKB_KEY_Left, c.id);
        ASSERT_EQ(back.size(), 1u) << "after another window was active";
        EXPECT_NEAR(back.front(), before - 0.1, 1e-6);
    }
    close(s);
    expectNothingRegistered();
}

} // namespace
