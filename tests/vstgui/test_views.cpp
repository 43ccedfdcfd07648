// Views, containers and the frame without a window: sizes and invalidation, mouse routing,
// focus and keys, the wheel, hover, removal and deletion order, painting through the frame.

#include "testing/pixels.h"
#include "testing/testframe.h"
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/iviewlistener.h"
#include "vstgui/lib/platform/cairo/cairoframe.h"
#include "vstgui/uidescription/icontroller.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace VSTGUI;
using Testing::TestFrame;

namespace {

using Log = std::vector<std::string>;

std::string pointText(const CPoint& p)
{
    return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
}

// A view that logs its events as "<name> <event> <x>,<y>" and answers as configured.
class RecordingView : public CView
{
public:
    // The view keeps a reference to the log, so the log must outlive it. Each test declares its
    // log before the TestFrame, so the frame and its views are destroyed first.
    RecordingView(const CRect& size_, std::string viewName, Log& sink)
        : CView(size_), name(std::move(viewName)), log(sink)
    {
    }

    // The answers are public fields so that each test case can change them after construction. By
    // default, every mouse event and wheel turn is handled and keys are refused.
    CMouseEventResult downResult = kMouseEventHandled;
    CMouseEventResult moveResult = kMouseEventHandled;
    bool wheelResult = true;
    // -1 is the refusal: the Keys test expects tf.key to return false while the focus view answers
    // -1, and true once it answers 1.
    int32_t keyResult = -1;
    // Hover logging is off by default so that entered and exited events don't turn up in tests
    // that only expect presses, moves and releases.
    bool logHover = false;

    // The point arrives in the parent container's coordinates. In MouseRouting, a press at frame
    // 115,125 inside a container at 100,100 logs "top down 15,25".
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState&) override
    {
        log.push_back(name + " down " + pointText(where));
        return downResult;
    }
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState&) override
    {
        log.push_back(name + " moved " + pointText(where));
        return moveResult;
    }
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState&) override
    {
        log.push_back(name + " up " + pointText(where));
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseCancel() override
    {
        log.push_back(name + " cancel");
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseEntered(CPoint& where, const CButtonState&) override
    {
        if (logHover)
            log.push_back(name + " entered " + pointText(where));
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseExited(CPoint&, const CButtonState&) override
    {
        if (logHover)
            log.push_back(name + " exited");
        return kMouseEventHandled;
    }
    // The distance is cast to int, so a turn of 2 logs as "2".
    bool onWheel(const CPoint& where, const CMouseWheelAxis&, const float& distance,
                 const CButtonState&) override
    {
        log.push_back(name + " wheel " + pointText(where) + " " +
                      std::to_string(static_cast<int>(distance)));
        return wheelResult;
    }
    // The virtual key code is logged as a number. In the Keys test, VKEY_LEFT and then VKEY_UP
    // show up as "a key 11" and "a key 12".
    int32_t onKeyDown(VstKeyCode& key) override
    {
        log.push_back(name + " key " + std::to_string(key.virt));
        return keyResult;
    }

private:
    std::string name;
    Log& log;
};

// Logs the view notifications it gets.
class LoggingListener : public IViewListener
{
public:
    LoggingListener(std::string listenerName, Log& sink) : name(std::move(listenerName)), log(sink)
    {
    }
    // Only the old top-left is logged, which is enough to tell that a view was moved away from
    // where it was.
    void viewSizeChanged(CView*, const CRect& old) override
    {
        log.push_back(name + " sizeChanged from " + pointText(old.getTopLeft()));
    }
    void viewAttached(CView*) override { log.push_back(name + " attached"); }
    void viewRemoved(CView*) override { log.push_back(name + " removed"); }
    void viewLostFocus(CView*) override { log.push_back(name + " lostFocus"); }
    void viewTookFocus(CView*) override { log.push_back(name + " tookFocus"); }
    // Deletion tests build the expected order of deletion from these entries.
    void viewWillDelete(CView* view) override
    {
        log.push_back(name + " willDelete");
        view->unregisterViewListener(this); // allowed inside the notification
    }

private:
    std::string name;
    Log& log;
};

// The destructor's log entry shows when the container that carries this controller as an attribute
// deletes it.
class LoggingController : public IController
{
public:
    explicit LoggingController(Log& sink) : log(sink) {}
    ~LoggingController() override { log.push_back("controller deleted"); }
    void valueChanged(CControl*) override {}

private:
    Log& log;
};

// Additions are only counted. Removals are logged by top-left because each view in the Removal
// test starts at a different corner.
class LoggingObserver : public IViewAddedRemovedObserver
{
public:
    explicit LoggingObserver(Log& sink) : log(sink) {}
    void onViewAdded(CFrame*, CView*) override { ++added; }
    void onViewRemoved(CFrame*, CView* view) override
    {
        log.push_back("removed " + pointText(view->getViewSize().getTopLeft()));
    }
    int added = 0;

private:
    Log& log;
};

TEST(CView, SetViewSizeDoesNothingForTheSameRectangle)
{
    Log log;
    TestFrame tf;
    auto* view = tf.add(new CView(CRect(10, 10, 30, 20)));
    LoggingListener listener("v", log);
    view->registerViewListener(&listener);
    // Invalidations caused by adding the view are dropped, so only the calls below are counted.
    tf.platform().clear();

    // An identical rectangle must produce neither a listener call nor an invalidation.
    view->setViewSize(CRect(10, 10, 30, 20));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(tf.platform().invalidRects.empty());

    view->setViewSize(CRect(50, 10, 70, 20));
    EXPECT_EQ(log, Log{"v sizeChanged from 10,10"});
    // The dirty area is the union of the old rectangle (10..30) and the new one (50..70), which
    // gives 10,10,70,20.
    EXPECT_EQ(tf.platform().dirtyArea(), CRect(10, 10, 70, 20)); // old and new area
    tf.platform().clear();
    // With false as the second argument, the size changes without any invalidation.
    view->setViewSize(CRect(0, 0, 5, 5), false);
    EXPECT_TRUE(tf.platform().invalidRects.empty());
    EXPECT_EQ(view->getMouseableArea(), CRect(0, 0, 5, 5)); // follows the size until set
    // The listener is declared after tf, so it is destroyed before the frame deletes the view. It
    // has to be unregistered here first.
    view->unregisterViewListener(&listener);
}

TEST(CView, InvalidReportsFrameCoordinatesOnlyWhileAttached)
{
    TestFrame tf;
    auto* container = tf.add(new CViewContainer(CRect(100, 50, 200, 150)));
    auto* view = new CView(CRect(10, 20, 30, 40));
    // A view without a parent has no frame to report to, so this call must do nothing.
    view->invalid(); // detached: nothing to tell
    container->addView(view);
    tf.platform().clear();
    // On an attached view, setDirty(true) is expected to invalidate at once rather than leave the
    // flag set. That invalidation is the first of the two entries below.
    view->setDirty(true);
    EXPECT_FALSE(view->isDirty());
    view->invalid();
    ASSERT_EQ(tf.platform().invalidRects.size(), 2u);
    // The second entry comes from invalid(): the local 10,20,30,40 plus the container's offset
    // 100,50 gives 110,70,130,90.
    EXPECT_EQ(tf.platform().invalidRects[1], CRect(110, 70, 130, 90));
    // Parts outside the container are cut away.
    tf.platform().clear();
    // In frame coordinates this is 190..220 by 140..170. The container ends at 200,150, so only
    // 190,140,200,150 remains.
    view->invalidRect(CRect(90, 90, 120, 120));
    EXPECT_EQ(tf.platform().dirtyArea(), CRect(190, 140, 200, 150));
    view->setVisible(false);
    tf.platform().clear();
    view->invalid();
    EXPECT_TRUE(tf.platform().invalidRects.empty());
}

// The press goes to the view under the point; what follows depends on the press's answer.
TEST(MouseRouting, PressAnswerDecidesWhatFollows)
{
    // topDown and topMove are the top view's answers to the press and to moves. topTransparent
    // lets an unhandled press fall through to the view underneath.
    struct Case
    {
        const char* what;
        CMouseEventResult topDown;
        bool topTransparent;
        CMouseEventResult topMove;
        Log expected;
    };
    const Case cases[] = {
        {"handled: moves and release follow",
         kMouseEventHandled,
         false,
         kMouseEventHandled,
         {"top down 15,25", "top moved 16,26", "top moved 17,27", "top up 17,27"}},
        {"handled but no moves or release wanted",
         kMouseDownEventHandledButDontNeedMovedOrUpEvents,
         false,
         kMouseEventHandled,
         {"top down 15,25"}},
        {"not handled by an opaque view: nobody else",
         kMouseEventNotHandled,
         false,
         kMouseEventHandled,
         {"top down 15,25"}},
        {"not handled by a transparent view: the view below",
         kMouseEventNotHandled,
         true,
         kMouseEventHandled,
         {"top down 15,25", "below down 15,25", "below moved 16,26", "below moved 17,27",
          "below up 17,27"}},
        {"a move not handled ends the routing",
         kMouseEventHandled,
         false,
         kMouseEventNotHandled,
         {"top down 15,25", "top moved 16,26"}},
    };
    // Every case gets a new log and frame, so no press or focus state carries over from one case
    // to the next.
    for (const auto& c : cases)
    {
        Log log;
        TestFrame tf;
        // Both inside a container at (100, 100): points arrive in the container's coordinates.
        auto* container = tf.add(new CViewContainer(CRect(100, 100, 200, 200)));
        auto* below = new RecordingView(CRect(0, 0, 50, 50), "below", log);
        auto* top = new RecordingView(CRect(10, 20, 40, 40), "top", log);
        container->addView(below);
        // top is added after below, so it is the one hit first where the two overlap.
        container->addView(top);
        top->downResult = c.topDown;
        top->moveResult = c.topMove;
        top->setTransparency(c.topTransparent);
        // Press at local 15,25, which lies inside both views. The two moves follow, and the
        // release is expected at the last point, 17,27.
        tf.drag(115, 125, {CPoint(116, 126), CPoint(117, 127)});
        EXPECT_EQ(log, c.expected) << c.what;
    }
}

TEST(MouseRouting, PressOutsideEveryViewAndHiddenOrDisabledViews)
{
    Log log;
    TestFrame tf;
    auto* a = tf.add(new RecordingView(CRect(0, 0, 10, 10), "a", log));
    auto* b = tf.add(new RecordingView(CRect(20, 0, 30, 10), "b", log));
    // No view lies under 50,50, so the frame reports the press as not handled.
    EXPECT_EQ(tf.mouseDown(50, 50), kMouseEventNotHandled);
    a->setVisible(false);
    b->setMouseEnabled(false);
    // A hidden view is skipped even though the point is inside it.
    EXPECT_EQ(tf.mouseDown(5, 5), kMouseEventNotHandled);
    EXPECT_EQ(tf.mouseDown(25, 5), kMouseEventNotHandled);
    b->setMouseEnabled(true);
    // The mouseable area is narrowed to 20..25 while the view size still reaches 30.
    b->setMouseableArea(CRect(20, 0, 25, 10));
    // 27 is inside the view size but outside the mouseable area, so the press misses.
    EXPECT_EQ(tf.mouseDown(27, 5), kMouseEventNotHandled);
    EXPECT_EQ(tf.mouseDown(22, 5), kMouseEventHandled);
    // Only the press at 22,5 reaches a view.
    EXPECT_EQ(log, Log{"b down 22,5"});
}

TEST(MouseRouting, CancelReachesTheMouseDownView)
{
    Log log;
    TestFrame tf;
    tf.add(new RecordingView(CRect(0, 0, 10, 10), "v", log));
    tf.mouseDown(5, 5);
    tf.frame()->platformOnMouseCancel();
    // After the cancel, the release is expected to reach nobody, so the log ends with "v cancel".
    tf.mouseUp(5, 5);
    EXPECT_EQ(log, (Log{"v down 5,5", "v cancel"}));
}

TEST(Focus, HandledPressFocusesAWantsFocusViewAndAsksThePlatform)
{
    Log log;
    TestFrame tf;
    auto* a = tf.add(new RecordingView(CRect(0, 0, 10, 10), "a", log));
    auto* b = tf.add(new RecordingView(CRect(20, 0, 30, 10), "b", log));
    auto* c = tf.add(new RecordingView(CRect(40, 0, 50, 10), "c", log));
    a->setWantsFocus(true);
    b->setWantsFocus(true);
    b->downResult = kMouseEventNotHandled;
    LoggingListener la("a", log), lb("b", log);
    a->registerViewListener(&la);
    b->registerViewListener(&lb);

    tf.mouseDown(5, 5);
    EXPECT_EQ(tf.frame()->getFocusView(), a);
    // Focusing the view also sends exactly one focus request to the platform.
    EXPECT_EQ(tf.platform().focusRequests, 1);
    tf.mouseDown(25, 5); // not handled: the focus stays
    EXPECT_EQ(tf.frame()->getFocusView(), a);
    tf.mouseDown(45, 5); // does not want the focus
    EXPECT_EQ(tf.frame()->getFocusView(), a);
    (void)c;
    // Setting the focus from code makes the old view lose it before the new one takes it, as the
    // expected log order shows.
    tf.frame()->setFocusView(b);
    EXPECT_EQ(log, (Log{"a down 5,5", "a tookFocus", "b down 25,5", "c down 45,5", "a lostFocus",
                        "b tookFocus"}));
    // A deactivation clears the focus view, and a later activation brings back the one that was
    // set aside.
    tf.frame()->platformOnActivate(false);
    EXPECT_EQ(tf.frame()->getFocusView(), nullptr);
    tf.frame()->platformOnActivate(true);
    EXPECT_EQ(tf.frame()->getFocusView(), b);
    a->unregisterViewListener(&la);
    b->unregisterViewListener(&lb);
}

// A deactivation puts the focus view aside and the activation gives it back, unless a focus was
// chosen in between (a press, Tab, the program): that one stays. Views a and b want the focus,
// c does not; a has it before the window loses the focus.
TEST(Focus, FocusChosenWhileInactiveOutlastsTheActivation)
{
    // Each case runs its action between a deactivation and an activation, then checks which view
    // holds the focus afterwards.
    const struct
    {
        const char* name;
        std::function<void(TestFrame&)> whileInactive;
        const char* expected; // the focus view's name after the activation, "" for none
    } cases[] = {
        {"nothing", [](TestFrame&) {}, "a"},
        {"press on b", [](TestFrame& tf) { tf.mouseDown(25, 5); }, "b"},
        {"press on c, which does not take the focus", [](TestFrame& tf) { tf.mouseDown(45, 5); },
         "a"},
        {"Tab", [](TestFrame& tf) { tf.key(VKEY_TAB, MODIFIER_SHIFT); }, "b"},
        {"set by the program", [](TestFrame& tf) { tf.frame()->setFocusView(nullptr); }, ""},
        {"press on b, deactivated again",
         [](TestFrame& tf) {
             tf.mouseDown(25, 5);
             tf.frame()->platformOnActivate(false);
         },
         "b"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Log log;
        TestFrame tf;
        auto* a = tf.add(new RecordingView(CRect(0, 0, 10, 10), "a", log));
        auto* b = tf.add(new RecordingView(CRect(20, 0, 30, 10), "b", log));
        auto* v = tf.add(new RecordingView(CRect(40, 0, 50, 10), "c", log));
        a->setWantsFocus(true);
        b->setWantsFocus(true);
        tf.mouseDown(5, 5);
        tf.frame()->platformOnActivate(false);
        EXPECT_EQ(tf.frame()->getFocusView(), nullptr);
        c.whileInactive(tf);
        tf.frame()->platformOnActivate(true);
        // nullptr is in the map so that at() also works when no view has the focus. at() throws on
        // any view missing from the map.
        const std::map<const CView*, std::string> names{
            {nullptr, ""}, {a, "a"}, {b, "b"}, {v, "c"}};
        EXPECT_EQ(names.at(tf.frame()->getFocusView()), c.expected);
    }
}

TEST(Keys, GoToTheFocusViewThenItsParentsAndTabMovesTheFocus)
{
    Log log;
    TestFrame tf;
    auto* outer = tf.add(new CViewContainer(CRect(0, 0, 100, 100)));
    auto* inner = new CViewContainer(CRect(0, 0, 100, 100));
    outer->addView(inner);
    auto* a = new RecordingView(CRect(0, 0, 10, 10), "a", log);
    auto* b = new RecordingView(CRect(20, 0, 30, 10), "b", log);
    auto* c = new RecordingView(CRect(40, 0, 50, 10), "c", log);
    inner->addView(a);
    inner->addView(b);
    outer->addView(c);
    a->setWantsFocus(true);
    c->setWantsFocus(true);

    // With no focus view, no view receives the key and the frame reports it as not taken.
    EXPECT_FALSE(tf.key(VKEY_LEFT)); // no focus view
    tf.frame()->setFocusView(a);
    // The focus view answers -1 and its parents don't take the key either, so false is returned.
    EXPECT_FALSE(tf.key(VKEY_LEFT));
    a->keyResult = 1;
    EXPECT_TRUE(tf.key(VKEY_UP));
    // Because of this, only two key entries end up in the log.
    a->setMouseEnabled(false); // a disabled focus view does not get keys
    EXPECT_FALSE(tf.key(VKEY_DOWN));
    a->setMouseEnabled(true);
    EXPECT_EQ(log, (Log{"a key 11", "a key 12"}));

    a->keyResult = -1;
    // Tab skips b, which doesn't want the focus, and moves from a in the inner container to c in
    // the outer one.
    EXPECT_TRUE(tf.key(VKEY_TAB));
    EXPECT_EQ(tf.frame()->getFocusView(), c);
    EXPECT_TRUE(tf.key(VKEY_TAB)); // wraps around
    EXPECT_EQ(tf.frame()->getFocusView(), a);
    // Shift-Tab goes backwards from a and wraps to c.
    EXPECT_TRUE(tf.key(VKEY_TAB, MODIFIER_SHIFT));
    EXPECT_EQ(tf.frame()->getFocusView(), c);
    // Tab with Control is not used to move the focus, and nothing takes it.
    EXPECT_FALSE(tf.key(VKEY_TAB, MODIFIER_CONTROL));
}

TEST(Wheel, ReachesTheViewUnderThePointerButNotDuringADrag)
{
    Log log;
    TestFrame tf;
    auto* a = tf.add(new RecordingView(CRect(10, 10, 50, 50), "a", log));
    tf.add(new RecordingView(CRect(60, 10, 90, 50), "b", log));
    EXPECT_TRUE(tf.wheel(20, 20, 1));
    a->wheelResult = false;
    // The frame passes on the view's answer: false once the view refuses the turn.
    EXPECT_FALSE(tf.wheel(20, 20, 2));
    // At 5,5 no view is under the pointer, so the turn is refused.
    EXPECT_FALSE(tf.wheel(5, 5, 1)); // nobody there
    tf.mouseDown(70, 20);
    // While b holds the press, a turn over a is neither delivered nor logged.
    EXPECT_FALSE(tf.wheel(20, 20, 3)); // ignored while b is dragged
    tf.mouseUp(70, 20);
    EXPECT_EQ(log, (Log{"a wheel 20,20 1", "a wheel 20,20 2", "b down 70,20", "b up 70,20"}));
}

TEST(Hover, EnteredAndExitedFollowThePointer)
{
    Log log;
    TestFrame tf;
    auto* container = tf.add(new CViewContainer(CRect(100, 0, 200, 100)));
    auto* a = new RecordingView(CRect(0, 0, 10, 10), "a", log);
    a->logHover = true;
    container->addView(a);
    // Frame 105,5 is 5,5 in the container, which is inside a, so a is entered.
    tf.mouseMoved(105, 5, 0);
    // The pointer is still inside a, so no second "entered" is logged.
    tf.mouseMoved(106, 6, 0);
    // 150,50 lies outside a, so a gets "exited".
    tf.mouseMoved(150, 50, 0);
    EXPECT_EQ(log, (Log{"a entered 5,5", "a exited"}));
}

TEST(Removal, ChildrenAreReportedBeforeTheirContainer)
{
    Log log;
    LoggingObserver observer(log);
    TestFrame tf;
    tf.frame()->setViewAddedRemovedObserver(&observer);
    auto* container = new CViewContainer(CRect(1, 1, 100, 100));
    container->addView(new CView(CRect(2, 2, 10, 10)));
    container->addView(new CView(CRect(3, 3, 10, 10)));
    tf.add(container);
    // The children are added before the container is attached, but attaching reports all three
    // views.
    EXPECT_EQ(observer.added, 3);
    // Closing reports each child before its container, in the order the children were added.
    tf.close();
    EXPECT_EQ(log, (Log{"removed 2,2", "removed 3,3", "removed 1,1"}));
}

TEST(Removal, RemovingTheFocusOrMouseDownViewLeavesNoDanglingState)
{
    Log log;
    TestFrame tf;
    auto* v = tf.add(new RecordingView(CRect(0, 0, 10, 10), "v", log));
    v->setWantsFocus(true);
    tf.mouseDown(5, 5);
    ASSERT_EQ(tf.frame()->getFocusView(), v);
    // Removing the view clears both the focus and the view that took the press. The moves and the
    // release that follow reach nobody.
    tf.frame()->removeView(v);
    EXPECT_EQ(tf.frame()->getFocusView(), nullptr);
    EXPECT_EQ(tf.mouseMoved(6, 6), kMouseEventNotHandled);
    EXPECT_EQ(tf.mouseUp(6, 6), kMouseEventNotHandled);
}

TEST(Deletion, ChildrenGoFirstThenListenersThenTheCarriedController)
{
    Log log;
    auto* container = new CViewContainer(CRect(0, 0, 100, 100));
    auto* child = new CView(CRect(0, 0, 10, 10));
    container->addView(child);
    LoggingListener childListener("child", log), containerListener("container", log);
    child->registerViewListener(&childListener);
    container->registerViewListener(&containerListener);
    IController* controller = new LoggingController(log);
    // The container carries the controller as an attribute and deletes it on its own deletion,
    // after the listeners have been told.
    container->setAttribute(kCViewControllerAttribute, controller);
    EXPECT_EQ(getViewController(container), controller);
    // With true, the search continues through the parents and finds the container's controller.
    // Without it, only the child itself is looked at, which gives nullptr.
    EXPECT_EQ(getViewController(child, true), controller);
    EXPECT_EQ(getViewController(child), nullptr);
    // Dropping the last reference deletes the child first, then the container, then the
    // controller.
    container->forget();
    EXPECT_EQ(log, (Log{"child willDelete", "container willDelete", "controller deleted"}));
}

TEST(Deletion, RemovedViewSurvivesWhenNotForgotten)
{
    auto* container = new CViewContainer(CRect(0, 0, 100, 100));
    auto* child = new CView(CRect(0, 0, 10, 10));
    container->addView(child);
    // A view that already has a parent is refused.
    EXPECT_FALSE(container->addView(child)); // it has a parent already
    // With false, the child is taken out without being forgotten, so it keeps one reference.
    EXPECT_TRUE(container->removeView(child, false));
    EXPECT_EQ(child->getNbReference(), 1);
    // Deleting the old container leaves the removed child alive, and it can then join another
    // container.
    container->forget();
    auto* other = new CViewContainer(CRect(0, 0, 100, 100));
    EXPECT_TRUE(other->addView(child));
    other->forget();
}

TEST(Geometry, ViewAtVisibleSizeAndCoordinateConversion)
{
    TestFrame tf;
    auto* container = tf.add(new CViewContainer(CRect(100, 100, 150, 150)));
    auto* view = new CView(CRect(40, 40, 80, 80)); // partly outside its container
    container->addView(view);
    // The container is 50 by 50, so the view's visible part is cut to 40..50 on both axes.
    EXPECT_EQ(view->getVisibleViewSize(), CRect(40, 40, 50, 50));
    // Without deep(), the frame looks only at its direct children. Its only child here is a
    // container, and containers are skipped.
    EXPECT_EQ(tf.frame()->getViewAt(CPoint(145, 145)), nullptr); // containers are skipped
    EXPECT_EQ(tf.frame()->getViewAt(CPoint(145, 145), GetViewOptions().deep()), view);
    // 105,105 is 5,5 in the container, and no view lies there.
    EXPECT_EQ(tf.frame()->getViewAt(CPoint(105, 105), GetViewOptions().deep()), nullptr);
    EXPECT_EQ(
        tf.frame()->getViewAt(CPoint(105, 105), GetViewOptions().deep().includeViewContainer()),
        container);
    CPoint p(145, 146);
    // Subtracting the container's offset of 100 gives 45,46. localToFrame adds it back.
    view->frameToLocal(p);
    EXPECT_EQ(p, CPoint(45, 46));
    view->localToFrame(p);
    EXPECT_EQ(p, CPoint(145, 146));
}

// A view that fills its size with one colour.
class FilledView : public CView
{
public:
    FilledView(const CRect& size_, CColor fill) : CView(size_), color(fill) {}
    void draw(CDrawContext* context) override
    {
        context->setFillColor(color);
        // Deliberately larger than the view: the container clips it.
        context->drawRect(CRect(getViewSize()).extend(5, 5), kDrawFilled);
        // The dirty flag is cleared after drawing so that the frame doesn't see the view as still
        // needing a paint.
        setDirty(false);
    }

private:
    CColor color;
};

TEST(Painting, ContainersTranslateAndClipTheirChildren)
{
    TestFrame tf(CRect(0, 0, 40, 40));
    tf.frame()->setBackgroundColor(CColor(0, 0, 0, 255));
    auto* container = tf.add(new CViewContainer(CRect(10, 10, 30, 30)));
    container->setBackgroundColor(CColor(0, 255, 0));
    // The red view covers frame 15..20 on both axes: 5 by 5 gives 25 pixels.
    container->addView(new FilledView(CRect(5, 5, 10, 10), CColor(255, 0, 0)));
    // The blue view covers the whole container but is hidden. That leaves the container's 400
    // pixels as 375 green and 25 red.
    auto* hidden = new FilledView(CRect(0, 0, 20, 20), CColor(0, 0, 255));
    hidden->setVisible(false);
    container->addView(hidden);
    Testing::ImageSurface s(40, 40);
    tf.paint(s);
    EXPECT_EQ(s.countColor(CRect(15, 15, 20, 20), CColor(255, 0, 0)), 25);
    // The whole frame has just those 25 red pixels, so nothing is drawn outside the view's size
    // despite the enlarged rectangle.
    EXPECT_EQ(s.countColor(CRect(0, 0, 40, 40), CColor(255, 0, 0)), 25);
    EXPECT_EQ(s.countColor(CRect(10, 10, 30, 30), CColor(0, 255, 0)), 400 - 25);
    // Outside the container, 1600 − 400 pixels show the frame's black background.
    EXPECT_EQ(s.countColor(CRect(0, 0, 40, 40), CColor(0, 0, 0)), 1600 - 400);

    // Painting a part touches only that part.
    Testing::ImageSurface part(40, 40);
    // Only the asked part is painted, so nothing is drawn beyond 12,12.
    tf.paint(part, CRect(0, 0, 12, 12));
    EXPECT_EQ(part.inkBounds(), CRect(0, 0, 12, 12));
}

TEST(Painting, AWindowLayerPaintsThroughItsOwnCairoContext)
{
    TestFrame tf(CRect(0, 0, 20, 20));
    tf.frame()->setBackgroundColor(CColor(0, 0, 255));
    tf.add(new FilledView(CRect(12, 12, 15, 15), CColor(255, 0, 0)));
    // A back buffer for the frame's lower-right quarter only: the layer shifts the user space.
    Testing::ImageSurface buffer(10, 10);
    cairo_t* cr = cairo_create(buffer.surface());
    // The translation maps frame 10,10 onto the buffer's 0,0.
    cairo_translate(cr, -10, -10);
    paintFrame(*tf.frame(), cr, CRect(10, 10, 20, 20));
    // This part maps to negative device coordinates, so it leaves the buffer untouched.
    paintFrame(*tf.frame(), cr, CRect(0, 0, 10, 10)); // outside the buffer: nothing
    double x = 10, y = 10;
    cairo_user_to_device(cr, &x, &y);
    // Frame 10 still maps to device 0, so paintFrame restored the transformation it was given.
    EXPECT_EQ(x, 0.); // the layer's transformation is left as it was
    cairo_destroy(cr);
    // The red view at frame 12..15 lands at 2..5 in the buffer: 3 by 3 gives 9 pixels.
    EXPECT_EQ(buffer.countColor(CRect(2, 2, 5, 5), CColor(255, 0, 0)), 9);
    // The other 91 of the buffer's 100 pixels show the frame's blue background.
    EXPECT_EQ(buffer.countColor(CRect(0, 0, 10, 10), CColor(0, 0, 255)), 100 - 9);
}

} // namespace
