// Real input (XTEST) reaching the window's delegate under Xvfb: buttons with modifiers, drags
// beyond the window, the wheel on both axes, keys with modifiers, double clicks,
// crossing, the focus, and keys an embedder forwards.

#include "X11TestSupport.h"

#include "tests/support/x11host/xcbutil.h"
#include "tests/support/x11host/xtestinput.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cctype>
#include <chrono>
#include <thread>

namespace x11test {
namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 150;

// A 200 x 150 window embedded (editorhost style) at the top-left of a 400 x 300 host window,
// and the pointer outside both.
class X11Input : public X11Test
{
protected:
    void SetUp() override
    {
        X11Test::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(input.isOk()) << input.error();
        embedder = std::make_unique<Embedder>(*host, EmbedStyle::EditorHost, 400, 300);
        window = std::make_unique<Window>(delegate);
        openEmbedded(*window, *embedder, kWidth, kHeight, delegate.background);
        input.moveTo(embedder->parent(), 390, 290);
        host->pumpFor(20);
        delegate.entries.clear();
    }
    void TearDown() override
    {
        window.reset();
        embedder.reset();
    }

    // Turns the loop until `count` entries of `kinds` arrived, then a little longer so that
    // unexpected extra ones show too.
    std::vector<std::string> collect(uint32_t kinds, size_t count)
    {
        host->pumpUntil([&] { return delegate.log(kinds).size() >= count; });
        host->pumpFor(30);
        return delegate.log(kinds);
    }

    xcb_window_t inputFocus() { return orbisan::x11host::inputFocus(embedder->connection()); }

    XTestInput input;
    RecordingDelegate delegate;
    std::unique_ptr<Embedder> embedder;
    std::unique_ptr<Window> window;
};

using Kind = RecordingDelegate::Kind;

struct InputCase
{
    const char* name;
    // Input on `window`; `settle` lets the window handle what arrived so far.
    std::function<void(XTestInput& in, uint32_t window, const std::function<void()>& settle)> act;
    uint32_t kinds;
    std::vector<std::string> expected;
};

const InputCase inputCases[] = {
    {"left click",
     [](XTestInput& in, uint32_t w, const auto&) {
         in.moveTo(w, 30, 40);
         in.click(1);
     },
     Kind::kButtons,
     {"down L 30,40 held=L mods=-", "up L 30,40 held=- mods=-"}},
    {"right click with Shift and Control",
     [](XTestInput& in, uint32_t w, const auto&) {
         in.moveTo(w, 50, 60);
         in.click(3, kHoldShift | kHoldControl);
     },
     Kind::kButtons,
     {"down R 50,60 held=R mods=SC", "up R 50,60 held=- mods=SC"}},
    {"middle click with Alt",
     [](XTestInput& in, uint32_t w, const auto&) {
         in.moveTo(w, 199, 149);
         in.click(2, kHoldAlt);
     },
     Kind::kButtons,
     {"down M 199,149 held=M mods=A", "up M 199,149 held=- mods=A"}},
    {"left click with Super",
     [](XTestInput& in, uint32_t w, const auto&) {
         in.moveTo(w, 0, 0);
         in.click(1, kHoldSuper);
     },
     Kind::kButtons,
     {"down L 0,0 held=L mods=W", "up L 0,0 held=- mods=W"}},
    {"drag beyond the window",
     [](XTestInput& in, uint32_t w, const auto&) {
         in.moveTo(w, 20, 20);
         in.buttonDown(1);
         in.moveTo(w, 120, 80);
         in.moveTo(w, 350, 250); // outside the window, inside the host's
         in.moveTo(w, 350, 260);
         in.buttonUp(1);
     },
     Kind::kButtons | Kind::kMoves,
     {"move 20,20 held=- mods=-", "down L 20,20 held=L mods=-", "move 120,80 held=L mods=-",
      "move 350,250 held=L mods=-", "move 350,260 held=L mods=-", "up L 350,260 held=- mods=-"}},
    {"moves without a button",
     [](XTestInput& in, uint32_t w, const auto&) {
         in.moveTo(w, 10, 10);
         in.moveTo(w, 15, 12);
     },
     Kind::kMoves | Kind::kCrossing,
     {"enter 10,10 held=- mods=-", "move 10,10 held=- mods=-", "move 15,12 held=- mods=-"}},
    {"leaving the window",
     [](XTestInput& in, uint32_t w, const auto&) {
         in.moveTo(w, 10, 10);
         in.moveTo(w, 250, 10);
     },
     Kind::kCrossing,
     {"enter 10,10 held=- mods=-", "leave 250,10 held=- mods=-"}},
    {"wheel on both axes",
     [](XTestInput& in, uint32_t w, const auto&) {
         in.moveTo(w, 40, 30);
         in.click(4);
         in.click(5, kHoldShift);
         in.click(6);
         in.click(7, kHoldControl);
     },
     Kind::kWheel | Kind::kButtons,
     {"wheel 40,30 d=0,1 mods=-", "wheel 40,30 d=0,-1 mods=S", "wheel 40,30 d=-1,0 mods=-",
      "wheel 40,30 d=1,0 mods=C"}},
    {"double click by time and distance",
     [](XTestInput& in, uint32_t w, const auto&) {
         in.moveTo(w, 60, 60);
         in.batch([&] {
             in.click(1, 0, 3); // the third press starts over
             in.moveBy(30, 0);
             in.click(1); // too far from the last press
             in.click(3); // another button
             in.moveBy(4, -5);
             in.click(3); // the same button close enough
         });
     },
     Kind::kButtons,
     {"down L 60,60 held=L mods=-", "up L 60,60 held=- mods=-", "down L 60,60 held=L mods=- double",
      "up L 60,60 held=- mods=-", "down L 60,60 held=L mods=-", "up L 60,60 held=- mods=-",
      "down L 90,60 held=L mods=-", "up L 90,60 held=- mods=-", "down R 90,60 held=R mods=-",
      "up R 90,60 held=- mods=-", "down R 94,55 held=R mods=- double", "up R 94,55 held=- mods=-"}},
    {"no double click after a pause",
     [](XTestInput& in, uint32_t w, const auto&) {
         in.moveTo(w, 60, 60);
         in.click(1);
         std::this_thread::sleep_for(std::chrono::milliseconds(kDoubleClickTime + 100));
         in.click(1);
     },
     Kind::kButtons,
     {"down L 60,60 held=L mods=-", "up L 60,60 held=- mods=-", "down L 60,60 held=L mods=-",
      "up L 60,60 held=- mods=-"}},
    {"keys with modifiers",
     [](XTestInput& in, uint32_t w, const auto& settle) {
         in.moveTo(w, 10, 10);
         in.click(1); // a handled press takes the focus
         settle();
         in.key(XKB_KEY_a);
         in.key(XKB_KEY_a, kHoldShift);
         in.key(XKB_KEY_Left, kHoldControl);
         in.key(XKB_KEY_Escape, kHoldAlt);
         in.key(XKB_KEY_F5, kHoldSuper);
     },
     Kind::kKeys,
     {
         "keydown a U+0061 mods=-",
         "keyup a U+0061 mods=-",
         "keydown Shift_L U+0000 mods=-",
         "keydown A U+0041 mods=S",
         "keyup A U+0041 mods=S",
         "keyup Shift_L U+0000 mods=S",
         "keydown Control_L U+0000 mods=-",
         "keydown Left U+0000 mods=C",
         "keyup Left U+0000 mods=C",
         "keyup Control_L U+0000 mods=C",
         "keydown Alt_L U+0000 mods=-",
         "keydown Escape U+001B mods=A",
         "keyup Escape U+001B mods=A",
         "keyup Alt_L U+0000 mods=A",
         "keydown Super_L U+0000 mods=-",
         "keydown F5 U+0000 mods=W",
         "keyup F5 U+0000 mods=W",
         "keyup Super_L U+0000 mods=W",
     }},
};

void PrintTo(const InputCase& c, std::ostream* out)
{
    *out << c.name;
}

class X11InputCases : public X11Input, public ::testing::WithParamInterface<InputCase>
{
};

TEST_P(X11InputCases, ReachesTheDelegate)
{
    const InputCase& c = GetParam();
    c.act(input, window->id(), [this] { host->pumpFor(50); });
    EXPECT_EQ(collect(c.kinds, c.expected.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Input, X11InputCases, ::testing::ValuesIn(inputCases),
                         [](const ::testing::TestParamInfo<InputCase>& test) {
                             std::string name = test.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// XEmbed focus and activation messages arrive as such; a handled press takes the X keyboard
// focus, an unhandled one leaves it where it is.
TEST_F(X11Input, FocusAndActivation)
{
    embedder->sendXEmbed(xembed::kFocusOut);
    embedder->sendXEmbed(xembed::kWindowDeactivate);
    embedder->sendXEmbed(xembed::kWindowActivate);
    embedder->sendXEmbed(xembed::kFocusIn, 1);
    embedder->sendXEmbed(xembed::kFocusOut);
    EXPECT_EQ(collect(Kind::kFocus, 5), (std::vector<std::string>{"focus out", "inactive", "active",
                                                                  "focus in", "focus out"}));

    input.moveTo(window->id(), 10, 10);
    input.click(1);
    EXPECT_EQ(collect(Kind::kFocus, 6).back(), "focus in");
    EXPECT_EQ(inputFocus(), window->id());

    delegate.handleMouse = false;
    xcb_set_input_focus(embedder->connection(), XCB_INPUT_FOCUS_POINTER_ROOT, embedder->parent(),
                        XCB_CURRENT_TIME);
    roundTrip(embedder->connection());
    input.click(1);
    collect(Kind::kButtons, 4);
    EXPECT_EQ(inputFocus(), embedder->parent());
}

// A handled press that takes the keyboard focus is the focus coming in, also when the X focus
// stayed with the window and only the embedder's XEmbed focus had gone: the embedder's focus
// leaving afterwards is reported as such.
TEST_F(X11Input, HandledPressIsTheFocusComingIn)
{
    input.moveTo(window->id(), 10, 10);
    input.click(1);
    collect(Kind::kButtons, 2);
    ASSERT_EQ(inputFocus(), window->id());
    delegate.entries.clear();

    embedder->sendXEmbed(xembed::kFocusOut);
    collect(Kind::kFocus, 1);
    input.click(1);
    collect(Kind::kButtons, 2);
    embedder->sendXEmbed(xembed::kFocusOut);
    EXPECT_EQ(collect(Kind::kFocus, 3),
              (std::vector<std::string>{"focus out", "focus in", "focus out"}));
}

// The X focus leaving the window and coming back, of any detail, is not reported: keys reach
// the window by the pointer whatever it says (with the X focus on the host's window, or
// following the pointer). An XEmbed focus-out stays reported while the X focus comes back. Keys
// held down when the X focus left are forgotten, their releases having gone elsewhere: the next
// press is no repeat.
TEST_F(X11Input, XFocusChangesAreNotReported)
{
    xcb_connection_t* c = embedder->connection();
    const auto setInputFocus = [&](xcb_window_t focus) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, focus, XCB_CURRENT_TIME);
        roundTrip(c);
        host->pumpFor(20);
    };
    const std::string down = "keydown Right U+0000 mods=-";
    const std::string up = "keyup Right U+0000 mods=-";
    const struct
    {
        const char* name;
        xcb_window_t focus;
        bool pointerOver; // the pointer over the window while the X focus is away
        std::vector<std::string> keys;
    } cases[] = {
        // FocusOut NotifyAncestor.
        {"the host's window", embedder->parent(), false, {down, down, up}},
        {"the host's window, pointer over", embedder->parent(), true, {down, up, down, up}},
        // FocusOut NotifyNonlinear, then FocusIn NotifyPointer.
        {"PointerRoot, pointer over", kFocusPointerRoot, true, {down, up, down, up}},
        // FocusOut NotifyNonlinear.
        {"None", XCB_NONE, false, {down, down, up}},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        input.moveTo(window->id(), 10, 10);
        input.click(1); // the X focus on the window
        collect(Kind::kButtons, 2);
        ASSERT_EQ(inputFocus(), window->id());
        delegate.entries.clear();

        input.keyDown(XKB_KEY_Right);
        if (!k.pointerOver)
            input.moveTo(embedder->parent(), 390, 290);
        setInputFocus(k.focus);
        input.keyUp(XKB_KEY_Right);
        setInputFocus(window->id());
        input.key(XKB_KEY_Right);
        EXPECT_EQ(collect(Kind::kKeys, k.keys.size()), k.keys);
        EXPECT_EQ(delegate.log(Kind::kFocus), std::vector<std::string>{});
    }

    delegate.entries.clear();
    embedder->sendXEmbed(xembed::kFocusOut);
    collect(Kind::kFocus, 1);
    setInputFocus(embedder->parent());
    setInputFocus(window->id());
    input.key(XKB_KEY_Right);
    EXPECT_EQ(collect(Kind::kKeys, 2), (std::vector<std::string>{down, up}));
    EXPECT_EQ(delegate.log(Kind::kFocus), std::vector<std::string>{"focus out"});
}

// Keys an embedder forwards to the window (as GTK's XEmbed socket does, with SendEvent), and
// the server's key repeat as it arrives for the window (presses without releases in between).
TEST_F(X11Input, ForwardedKeysAndRepeat)
{
    const xcb_keycode_t right = keycodeOf(embedder->connection(), XKB_KEY_Right);
    const xcb_keycode_t a = keycodeOf(embedder->connection(), XKB_KEY_a);
    ASSERT_NE(right, 0);
    embedder->sendKey(true, right, 0);
    embedder->sendKey(true, right, 0);
    embedder->sendKey(true, right, 0);
    embedder->sendKey(false, right, 0);
    embedder->sendKey(true, a, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL);
    embedder->sendKey(false, a, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL);
    embedder->sendKey(true, right, 0);
    EXPECT_EQ(collect(Kind::kKeys, 7),
              (std::vector<std::string>{"keydown Right U+0000 mods=-",
                                        "keydown Right U+0000 mods=- repeat",
                                        "keydown Right U+0000 mods=- repeat",
                                        "keyup Right U+0000 mods=-", "keydown A U+0041 mods=SC",
                                        "keyup A U+0041 mods=SC", "keydown Right U+0000 mods=-"}));
}

} // namespace
} // namespace x11test
