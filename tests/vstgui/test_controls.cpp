// CControl (value range, listeners, nested edits, default value, dirty marking, wheel edits),
// COnOffButton, CParamDisplay and CTextLabel.

#include "testing/manualtimerservice.h"
#include "testing/pixels.h"
#include "testing/testframe.h"
#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/cgraphicspath.h"
#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/ccontrol.h"
#include "vstgui/lib/controls/ctextlabel.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace VSTGUI;
using Testing::TestFrame;

namespace {

using Log = std::vector<std::string>;

// A minimal control: drawing only clears the dirty flag, copies use the copy constructor, and each
// mouse down that reaches it is counted and handled. Protected members of CControl and
// CMouseWheelEditingSupport are made public for the tests.
class TestControl : public CControl, public CMouseWheelEditingSupport
{
public:
    using CControl::CControl;
    void draw(CDrawContext*) override { setDirty(false); }
    // The copy comes with a fresh single reference, which owned() adopts in the copy tests.
    CBaseObject* newCopy() const override { return new TestControl(*this); }
    using CControl::mapVstKeyModifier;
    using CMouseWheelEditingSupport::invalidMouseWheelEditTimer;
    using CMouseWheelEditingSupport::onMouseWheelEditing;
    // Counts only the mouse downs that the listener did not take as modifier clicks.
    int presses = 0;
    CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override
    {
        ++presses;
        return kMouseEventHandled;
    }
};

// Writes each listener call to the shared log, prefixed with its name; controlModifierClicked
// returns modifierAnswer, and a non-zero answer takes the click.
class LoggingListener : public IControlListener
{
public:
    LoggingListener(std::string listenerName, Log& sink) : name(std::move(listenerName)), log(sink)
    {
    }
    void valueChanged(CControl* c) override
    {
        // std::to_string gives six decimals, cut here to four characters: 0.5 gives "0.50" and 1.5
        // gives "1.50".
        log.push_back(name + " changed " + std::to_string(c->getValue()).substr(0, 4));
    }
    int32_t controlModifierClicked(CControl*, CButtonState) override
    {
        log.push_back(name + " modifierClicked");
        return modifierAnswer;
    }
    void controlBeginEdit(CControl*) override { log.push_back(name + " begin"); }
    void controlEndEdit(CControl*) override { log.push_back(name + " end"); }
    void controlTagWillChange(CControl* c) override
    {
        log.push_back(name + " tagWill " + std::to_string(c->getTag()));
    }
    void controlTagDidChange(CControl* c) override
    {
        log.push_back(name + " tagDid " + std::to_string(c->getTag()));
    }
    int32_t modifierAnswer = 0;

private:
    std::string name;
    Log& log;
};

// Logs the editor's begin and end calls, with the control's tag as the index.
class LoggingEditor : public VSTGUIEditorInterface
{
public:
    explicit LoggingEditor(Log& sink) : log(sink) {}
    void beginEdit(int32_t index) override
    {
        log.push_back("editor begin " + std::to_string(index));
    }
    void endEdit(int32_t index) override { log.push_back("editor end " + std::to_string(index)); }

private:
    Log& log;
};

TEST(CControl, DefaultsAndValueRange)
{
    // owned adopts the reference from new, so the control is deleted when c goes out of scope.
    auto c = owned(new TestControl(CRect(0, 0, 10, 10)));
    EXPECT_EQ(c->getValue(), 0.f);
    EXPECT_EQ(c->getMin(), 0.f);
    EXPECT_EQ(c->getMax(), 1.f);
    EXPECT_EQ(c->getDefaultValue(), 0.5f);
    EXPECT_EQ(c->getWheelInc(), 0.1f);
    EXPECT_EQ(c->getOldValue(), 1.f);
    EXPECT_EQ(c->getTag(), 0);
    EXPECT_FALSE(c->isEditing());
    EXPECT_FALSE(c->wantsFocus());

    c->setValue(2.f);
    // setValue clamps to [min, max], so 2 becomes 1.
    EXPECT_EQ(c->getValue(), 1.f);
    c->setMin(-1.f);
    c->setMax(3.f);
    // Normalized values map linearly onto [min, max]: 0.25 of the range -1 to 3 is -1 + 0.25 * 4 =
    // 0.
    c->setValueNormalized(0.25f);
    EXPECT_EQ(c->getValue(), 0.f);
    EXPECT_EQ(c->getValueNormalized(), 0.25f);
    // Normalized input outside 0 to 1 is clamped: -5 gives the minimum and 7 the maximum.
    c->setValueNormalized(-5.f);
    EXPECT_EQ(c->getValue(), -1.f);
    c->setValueNormalized(7.f);
    EXPECT_EQ(c->getValue(), 3.f);
    c->setMax(2.f); // the value follows into the new range
    EXPECT_EQ(c->getValue(), 2.f);
    // Raising min to equal max leaves a range of zero, where the normalized value is reported as
    // 0.
    c->setMin(2.f);
    EXPECT_EQ(c->getValueNormalized(), 0.f); // range 0
}

TEST(CControl, ListenersHearValueChangesMainFirst)
{
    Log log;
    LoggingListener main("main", log), sub1("sub1", log), sub2("sub2", log);
    // The listener passed to the constructor, here with tag 7, is told first; registered
    // sub-listeners follow in the order they were registered.
    auto c = owned(new TestControl(CRect(0, 0, 10, 10), &main, 7));
    c->registerControlListener(&sub1);
    c->registerControlListener(&sub2);
    c->registerControlListener(&sub1); // once only
    c->setValue(0.5f);
    c->valueChanged();
    c->unregisterControlListener(&sub1);
    c->valueChanged();
    EXPECT_EQ(log, (Log{"main changed 0.50", "sub1 changed 0.50", "sub2 changed 0.50",
                        "main changed 0.50", "sub2 changed 0.50"}));
    log.clear();
    // The will-call carries the old tag 7 and the did-call the new tag 9; sub1 is no longer
    // registered, so it hears neither.
    c->setTag(9);
    EXPECT_EQ(log, (Log{"main tagWill 7", "sub2 tagWill 7", "main tagDid 9", "sub2 tagDid 9"}));
}

TEST(CControl, OnlyTheOutermostEditIsReportedToListenersAndTheEditor)
{
    Log log;
    LoggingEditor editor(log);
    // The frame is given the editor, so edits of its controls reach the editor with the control's
    // tag.
    TestFrame tf(CRect(0, 0, 100, 100), &editor);
    LoggingListener main("main", log), sub("sub", log);
    auto* c = tf.add(new TestControl(CRect(0, 0, 10, 10), &main, 42));
    c->registerControlListener(&sub);
    c->endEdit(); // nothing open: nothing happens
    // Edits nest: only the first beginEdit and the matching last endEdit are passed on. The editor
    // hears of the begin after the listeners and of the end before them.
    c->beginEdit();
    c->beginEdit();
    EXPECT_TRUE(c->isEditing());
    c->endEdit();
    EXPECT_TRUE(c->isEditing());
    c->endEdit();
    EXPECT_FALSE(c->isEditing());
    // An endEdit with no edit open is ignored, as the first one was.
    c->endEdit();
    EXPECT_EQ(log, (Log{"main begin", "sub begin", "editor begin 42", "editor end 42", "main end",
                        "sub end"}));
}

TEST(CControl, CheckDefaultValueTakesTheLeftButtonWithAltAlone)
{
    struct Case
    {
        int32_t buttons;
        float startValue;
        bool answer;
        Log events;
    };
    // Only the left button with Alt and no other modifier or button resets to the default 0.5, and
    // the double-click flag is allowed. The reset runs as one edit with a value change, unless the
    // value is already the default.
    const Case cases[] = {
        {kLButton | kAlt, 0.2f, true, {"l begin", "l changed 0.50", "l end"}},
        {kLButton | kAlt, 0.5f, true, {}}, // already the default: taken, nothing changes
        {kLButton | kAlt | kDoubleClick, 0.2f, true, {"l begin", "l changed 0.50", "l end"}},
        {kLButton | kAlt | kShift, 0.2f, false, {}},
        {kLButton | kControl, 0.2f, false, {}},
        {kRButton | kAlt, 0.2f, false, {}},
        {kLButton | kMButton | kAlt, 0.2f, false, {}},
        {kLButton, 0.2f, false, {}},
    };
    for (const auto& tc : cases)
    {
        Log log;
        LoggingListener l("l", log);
        auto c = owned(new TestControl(CRect(0, 0, 10, 10), &l));
        c->setValue(tc.startValue);
        EXPECT_EQ(c->checkDefaultValue(tc.buttons), tc.answer) << tc.buttons;
        EXPECT_EQ(log, tc.events) << tc.buttons;
        // The value moves only when the reset was taken.
        EXPECT_EQ(c->getValue(), tc.answer ? 0.5f : tc.startValue);
        EXPECT_FALSE(c->isEditing());
    }
}

TEST(CControl, DirtyWhileTheValueDiffersFromTheLastDrawnOne)
{
    TestFrame tf;
    auto* c = tf.add(new TestControl(CRect(10, 10, 20, 20)));
    c->setDirty(false);
    EXPECT_FALSE(c->isDirty());
    // A value that differs from the last drawn one makes the control dirty.
    c->setValue(0.3f);
    EXPECT_TRUE(c->isDirty());
    c->invalid(); // clears, and asks for a repaint
    EXPECT_FALSE(c->isDirty());
    tf.platform().clear();
    // Marking the control dirty by hand invalidates its rectangle, which shows up as the
    // platform's dirty area.
    c->setDirty(true);
    EXPECT_TRUE(c->isDirty());
    EXPECT_EQ(tf.platform().dirtyArea(), CRect(10, 10, 20, 20));
    c->setMin(-1.f);
    c->setValue(-1.f); // the value equals the usual marker: another one is taken
    c->setDirty(true);
    EXPECT_TRUE(c->isDirty());
}

TEST(CControl, KeyModifiersMapToButtonBits)
{
    // Each VST key modifier maps to one button-state bit, the command modifier to kApple, and
    // combinations map bit by bit.
    EXPECT_EQ(TestControl::mapVstKeyModifier(MODIFIER_SHIFT), kShift);
    EXPECT_EQ(TestControl::mapVstKeyModifier(MODIFIER_ALTERNATE), kAlt);
    EXPECT_EQ(TestControl::mapVstKeyModifier(MODIFIER_COMMAND), kApple);
    EXPECT_EQ(TestControl::mapVstKeyModifier(MODIFIER_CONTROL), kControl);
    EXPECT_EQ(TestControl::mapVstKeyModifier(MODIFIER_SHIFT | MODIFIER_CONTROL), kShift | kControl);
    EXPECT_EQ(TestControl::mapVstKeyModifier(0), 0);
}

TEST(CControl, CopyTakesTheValuesButNotSubListenersOrEdits)
{
    Log log;
    LoggingListener main("main", log), sub("sub", log);
    auto c = owned(new TestControl(CRect(0, 0, 10, 10), &main, 3));
    c->setMin(-2.f);
    c->setMax(2.f);
    c->setValue(1.5f);
    c->setDefaultValue(0.25f);
    c->setWheelInc(0.05f);
    c->registerControlListener(&sub);
    c->beginEdit();
    // The copy carries the main listener, tag, range, value, default and wheel step, but neither
    // the open edit nor the sub-listener, so valueChanged on it reaches main only.
    auto copy = owned(static_cast<CControl*>(c->newCopy()));
    EXPECT_EQ(copy->getNbReference(), 1);
    EXPECT_EQ(copy->getListener(), &main);
    EXPECT_EQ(copy->getTag(), 3);
    EXPECT_EQ(copy->getValue(), 1.5f);
    EXPECT_EQ(copy->getMin(), -2.f);
    EXPECT_EQ(copy->getDefaultValue(), 0.25f);
    EXPECT_EQ(copy->getWheelInc(), 0.05f);
    EXPECT_FALSE(copy->isEditing());
    log.clear();
    copy->valueChanged();
    EXPECT_EQ(log, Log{"main changed 1.50"});
    // Closes the edit opened on the source above.
    c->endEdit();
}

TEST(CControl, ModifierClickAsksTheListenerFirst)
{
    Log log;
    TestFrame tf;
    LoggingListener l("l", log);
    auto* c = tf.add(new TestControl(CRect(0, 0, 10, 10), &l));
    l.modifierAnswer = 1;
    // With Alt held and a listener that answers non-zero, the click is taken there and the
    // control's onMouseDown is not called.
    EXPECT_EQ(tf.mouseDown(5, 5, kLButton | kAlt),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(c->presses, 0);
    l.modifierAnswer = 0;
    // A right click is offered to the listener as a modifier click too; with answer 0 it reaches
    // the control.
    tf.mouseDown(5, 5, kRButton);
    EXPECT_EQ(c->presses, 1);
    tf.mouseDown(5, 5, kLButton); // no modifier: the listener is not asked
    EXPECT_EQ(c->presses, 2);
    EXPECT_EQ(log, (Log{"l modifierClicked", "l modifierClicked"}));
}

TEST(CControl, FocusPathIsTheViewAndItsFocusWidthRing)
{
    TestFrame tf;
    auto* c = tf.add(new TestControl(CRect(10, 10, 20, 20)));
    auto path = makeOwned<CGraphicsPath>();
    // getFocusPath succeeds but adds nothing while the control does not want the focus.
    EXPECT_TRUE(c->getFocusPath(*path));
    EXPECT_TRUE(path->isEmpty()); // does not want the focus
    c->setWantsFocus(true);
    tf.frame()->setFocusWidth(3);
    EXPECT_TRUE(c->getFocusPath(*path));
    ASSERT_EQ(path->getElements().size(), 2u);
    EXPECT_EQ(path->getElements()[0].rect, CRect(10, 10, 20, 20));
    // The ring is the view grown by the focus width on every side: 10 - 3 = 7 and 20 + 3 = 23.
    EXPECT_EQ(path->getElements()[1].rect, CRect(7, 7, 23, 23));
}

TEST(CControl, FrameDrawsTheFocusRingWhenEnabled)
{
    TestFrame tf(CRect(0, 0, 30, 30));
    // A transparent frame paints no background, so any ink counted comes from the focus ring.
    tf.frame()->setTransparency(true);
    auto* c = tf.add(new TestControl(CRect(10, 10, 20, 20)));
    c->setWantsFocus(true);
    tf.frame()->setFocusView(c);
    tf.frame()->setFocusColor(CColor(255, 0, 0));
    {
        Testing::ImageSurface s(30, 30);
        tf.paint(s);
        EXPECT_EQ(s.countInk(CRect(0, 0, 30, 30)), 0); // focus drawing is off by default
    }
    tf.platform().clear();
    tf.frame()->setFocusDrawingEnabled(true);
    // Enabling focus drawing invalidates the ring's bounds, 3 pixels around the view.
    EXPECT_EQ(tf.platform().dirtyArea(), CRect(7, 7, 23, 23));
    Testing::ImageSurface s(30, 30);
    tf.paint(s);
    // The ink lies between the view and the ring's outer bound, 8 to 22 around the 10 to 20 view.
    EXPECT_EQ(s.inkBounds(), CRect(8, 8, 22, 22));
    // Red pixels: the 14 by 14 square from 8 to 22 minus the 10 by 10 view inside it, 196 - 100 =
    // 96.
    EXPECT_EQ(s.countColor(CRect(0, 0, 30, 30), CColor(255, 0, 0)), 14 * 14 - 100);
}

TEST(WheelEditing, OneEditClosing500msAfterTheLastWheelEvent)
{
    Log log;
    Testing::ManualTimerService clock;
    Testing::TimerServiceScope scope(clock);
    LoggingListener l("l", log);
    auto c = owned(new TestControl(CRect(0, 0, 10, 10), &l));
    // Each wheel event opens the edit if none is open and restarts the 500 ms timer that closes
    // it.
    c->onMouseWheelEditing(c);
    clock.advance(300);
    c->onMouseWheelEditing(c);
    // The second event came 300 ms after the first and restarted the timer, so 499 ms after it the
    // edit is still open; the next millisecond closes it.
    clock.advance(499);
    EXPECT_TRUE(c->isEditing());
    EXPECT_EQ(log, Log{"l begin"});
    clock.advance(1);
    EXPECT_FALSE(c->isEditing());
    EXPECT_EQ(log, (Log{"l begin", "l end"}));
    // Closing the edit also stops the timer.
    EXPECT_EQ(clock.runningCount(), 0u);

    // Invalidating closes a wheel edit at once...
    log.clear();
    c->onMouseWheelEditing(c);
    c->invalidMouseWheelEditTimer(c);
    EXPECT_FALSE(c->isEditing());
    clock.advance(1000);
    EXPECT_EQ(log, (Log{"l begin", "l end"}));
    // ...and closes one level of an edit it did not open.
    log.clear();
    c->beginEdit();
    c->invalidMouseWheelEditTimer(c);
    EXPECT_FALSE(c->isEditing());
    EXPECT_EQ(log, (Log{"l begin", "l end"}));
}

// A listener may close the frame inside a call (as a host closes the editor inside an edit),
// which ends the open edit and drops the control's last reference: the control stays whole
// until the call returns (the ASan pass), and a sub-listener hears of no beginning after the
// end. Also for the call that the wheel edit's closing timer makes.
TEST(CControl, AListenerMayCloseTheFrameInsideACall)
{
    // Which listener call closes the frame; WheelTimerEnd is the end call made by the wheel edit's
    // timer.
    enum class Inside
    {
        Begin,
        Change,
        End,
        WheelTimerEnd,
    };
    struct ClosingListener : LoggingListener
    {
        using LoggingListener::LoggingListener;
        void valueChanged(CControl* c) override
        {
            LoggingListener::valueChanged(c);
            closeIf(Inside::Change);
        }
        void controlBeginEdit(CControl* c) override
        {
            LoggingListener::controlBeginEdit(c);
            closeIf(Inside::Begin);
        }
        void controlEndEdit(CControl* c) override
        {
            LoggingListener::controlEndEdit(c);
            closeIf(Inside::End);
        }
        void closeIf(Inside now)
        {
            // std::exchange clears frame before close, so the frame is closed at most once, and
            // the cleared field afterwards shows that the close happened.
            if (now == when && frame)
                std::exchange(frame, nullptr)->close();
        }
        Inside when = Inside::Begin;
        TestFrame* frame = nullptr;
    };
    for (const Inside inside : {Inside::Begin, Inside::Change, Inside::End, Inside::WheelTimerEnd})
    {
        SCOPED_TRACE(static_cast<int>(inside));
        Log log;
        Testing::ManualTimerService clock;
        // The frame uses the manual clock as its timer service, so the wheel timer fires only on
        // clock.advance.
        TestFrame tf(CRect(0, 0, 100, 100), nullptr, &clock);
        ClosingListener main("main", log);
        LoggingListener sub("sub", log);
        // In the wheel case the close happens in controlEndEdit, which the timer reaches.
        main.when = inside == Inside::WheelTimerEnd ? Inside::End : inside;
        main.frame = &tf;
        // c points into the frame and is not used after the call that closes it.
        auto* c = tf.add(new TestControl(CRect(0, 0, 10, 10), &main, 1));
        c->registerControlListener(&sub);
        if (inside == Inside::WheelTimerEnd)
        {
            c->onMouseWheelEditing(c);
            // 500 ms with no wheel event lets the timer close the edit.
            clock.advance(500);
        }
        else
        {
            // Up to the call that closes the frame: the control may be gone after it.
            c->beginEdit();
            if (inside != Inside::Begin)
                c->valueChanged();
            if (inside == Inside::End)
                c->endEdit();
        }
        EXPECT_EQ(main.frame, nullptr) << "not closed";
        // Each listener hears exactly one end, whether it comes from the frame closing or from the
        // explicit endEdit.
        EXPECT_EQ(std::count(log.begin(), log.end(), "main end"), 1);
        EXPECT_EQ(std::count(log.begin(), log.end(), "sub end"), 1);
        const auto subEnd = std::find(log.begin(), log.end(), "sub end");
        // No begin may follow sub's end once the control has been closed.
        EXPECT_EQ(std::find(subEnd, log.end(), "sub begin"), log.end())
            << ::testing::PrintToString(log);
        // No timer outlives the closed control.
        EXPECT_EQ(clock.runningCount(), 0u);
    }
}

TEST(WheelEditing, ACopyStartsWithoutTheTimer)
{
    Testing::ManualTimerService clock;
    Testing::TimerServiceScope scope(clock);
    auto c = owned(new TestControl(CRect(0, 0, 10, 10)));
    c->onMouseWheelEditing(c);
    auto copy = owned(static_cast<TestControl*>(c->newCopy()));
    c = nullptr; // the source goes, with its timer
    // The copy got no timer, so with the source gone none is running, and advancing the clock
    // fires nothing.
    EXPECT_EQ(clock.runningCount(), 0u);
    clock.advance(1000);
}

// A 4 by 8 two-state bitmap: red off state on top, blue on state below.
SharedPointer<CBitmap> twoStateBitmap()
{
    // 4 wide and 8 tall: two 4 by 4 states stacked, off in rows 0 to 3 and on in rows 4 to 7.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 8);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 4, 4);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 0, 4, 4, 4);
    cairo_fill(cr);
    cairo_destroy(cr);
    auto bitmap = makeOwned<CBitmap>(s);
    cairo_surface_destroy(s);
    return bitmap;
}

TEST(COnOffButton, PressAndReleaseInsideFlipsWithinOneEdit)
{
    struct Case
    {
        const char* what;
        CPoint release;
        int32_t buttons;
        Log events;
        float value;
    };
    // A press and release inside flips 0 to 1 within one edit. A release outside opens and closes
    // the edit with no change. A right click goes to the listener as a modifier click and leaves
    // the value alone.
    const Case cases[] = {
        {"release inside", {12, 12}, kLButton, {"l begin", "l changed 1.00", "l end"}, 1.f},
        {"release outside", {40, 12}, kLButton, {"l begin", "l end"}, 0.f},
        {"right button", {12, 12}, kRButton, {"l modifierClicked"}, 0.f},
    };
    for (const auto& tc : cases)
    {
        Log log;
        TestFrame tf;
        LoggingListener l("l", log);
        auto* b = tf.add(new COnOffButton(CRect(10, 10, 20, 20), &l));
        // A button made without a tag has -1.
        EXPECT_EQ(b->getTag(), -1);
        tf.mouseDown(12, 12, tc.buttons);
        tf.mouseUp(tc.release.x, tc.release.y, tc.buttons);
        EXPECT_EQ(log, tc.events) << tc.what;
        EXPECT_EQ(b->getValue(), tc.value) << tc.what;
        EXPECT_FALSE(b->isEditing());
    }
}

TEST(COnOffButton, TakesTheFocusAndFlipsWithReturn)
{
    Log log;
    TestFrame tf;
    LoggingListener l("l", log);
    auto* b = tf.add(new COnOffButton(CRect(10, 10, 20, 20), &l));
    // A left press gives the button the focus.
    tf.mouseDown(12, 12);
    EXPECT_EQ(tf.frame()->getFocusView(), b);
    // Cancelling the mouse action closes the edit that the press opened.
    tf.frame()->platformOnMouseCancel();
    EXPECT_FALSE(b->isEditing());
    log.clear();
    // Return with no modifier flips the value within an edit of its own and counts as handled;
    // Return with Shift, and Space, are not taken.
    EXPECT_TRUE(tf.key(VKEY_RETURN));
    EXPECT_EQ(b->getValue(), 1.f);
    EXPECT_FALSE(tf.key(VKEY_RETURN, MODIFIER_SHIFT));
    EXPECT_FALSE(tf.key(VKEY_SPACE));
    EXPECT_TRUE(tf.key(VKEY_RETURN));
    EXPECT_EQ(b->getValue(), 0.f);
    EXPECT_EQ(log,
              (Log{"l begin", "l changed 1.00", "l end", "l begin", "l changed 0.00", "l end"}));
}

TEST(COnOffButton, DrawsTheStateOfItsValueAndNothingWithoutABitmap)
{
    TestFrame tf(CRect(0, 0, 20, 20));
    tf.frame()->setTransparency(true);
    auto bitmap = twoStateBitmap();
    auto* b = tf.add(new COnOffButton(CRect(2, 2, 20, 20), nullptr, -1, bitmap));
    // sizeToFit takes the bitmap's width and the height of one state, 4 by 4 at the view's
    // top-left corner (2, 2).
    EXPECT_TRUE(b->sizeToFit());
    EXPECT_EQ(b->getViewSize(), CRect(2, 2, 6, 6));
    // A button with no bitmap draws nothing whatever its value, so all 16 inked pixels come from
    // b.
    auto* plain = tf.add(new COnOffButton(CRect(10, 10, 14, 14)));
    plain->setValue(1.f);
    {
        Testing::ImageSurface s(20, 20);
        tf.paint(s);
        // Value 0 shows the top, red state.
        EXPECT_EQ(s.countColor(CRect(2, 2, 6, 6), CColor(255, 0, 0)), 16);
        EXPECT_EQ(s.countInk(CRect(0, 0, 20, 20)), 16);
    }
    b->setValue(1.f);
    {
        Testing::ImageSurface s(20, 20);
        tf.paint(s);
        // Value 1 shows the lower, blue state.
        EXPECT_EQ(s.countColor(CRect(2, 2, 6, 6), CColor(0, 0, 255)), 16);
    }
}

TEST(CParamDisplay, ShowsTheValueWithItsPrecisionOrAConversion)
{
    auto d = owned(new CParamDisplay(CRect(0, 0, 50, 20)));
    d->setValue(0.256f);
    // Default precision gives two decimals: 0.256 rounds to 0.26.
    EXPECT_EQ(d->getValueText(), "0.26");
    d->setPrecision(0);
    EXPECT_EQ(d->getValueText(), "0");
    // A conversion function replaces the precision: 0.256 * 100 = 25.6, truncated to 25.
    d->setValueToStringFunction2([](float v, std::string& text, CParamDisplay*) {
        text = std::to_string(static_cast<int>(v * 100.f)) + " %";
        return true;
    });
    EXPECT_EQ(d->getValueText(), "25 %");
    EXPECT_FALSE(d->onWheel(CPoint(1, 1), kMouseWheelAxisY, 1.f, 0));
}

TEST(CTextLabel, DrawsItsTextAndRepaintsOnlyOnChange)
{
    TestFrame tf(CRect(0, 0, 120, 30));
    tf.frame()->setTransparency(true);
    auto* label = tf.add(new CTextLabel(CRect(0, 0, 120, 30), "Delay"));
    label->setTransparency(true);
    label->setFontColor(kBlackCColor);
    EXPECT_EQ(label->getText(), "Delay");
    {
        Testing::ImageSurface s(120, 30);
        tf.paint(s);
        // More than 20 inked pixels shows that glyphs were drawn; the exact count depends on the
        // font.
        EXPECT_GT(s.countInk(CRect(0, 0, 120, 30)), 20);
    }
    tf.platform().clear();
    // Setting the same text again invalidates nothing.
    label->setText("Delay");
    EXPECT_TRUE(tf.platform().invalidRects.empty());
    label->setText("");
    EXPECT_FALSE(tf.platform().invalidRects.empty());
    {
        Testing::ImageSurface s(120, 30);
        tf.paint(s);
        // With empty text and a transparent label, nothing is drawn.
        EXPECT_EQ(s.countInk(CRect(0, 0, 120, 30)), 0);
    }
}

TEST(CTextLabel, OpaqueLabelFillsAndFramesUnlessTold)
{
    struct Case
    {
        int32_t style;
        int frameColorPixels;
    };
    // The frame is a one-pixel border around the 20 by 10 label: 2 * 20 + 2 * 8 = 56 pixels, each
    // corner counted once. kNoFrame leaves all 200 pixels green.
    const Case cases[] = {{0, 2 * 20 + 2 * 8}, {kNoFrame, 0}};
    for (const auto& tc : cases)
    {
        TestFrame tf(CRect(0, 0, 20, 10));
        auto* label = tf.add(new CTextLabel(CRect(0, 0, 20, 10), nullptr, nullptr, tc.style));
        label->setBackColor(CColor(0, 255, 0));
        label->setFrameColor(CColor(255, 0, 0));
        Testing::ImageSurface s(20, 10);
        tf.paint(s);
        EXPECT_EQ(s.countColor(CRect(0, 0, 20, 10), CColor(255, 0, 0)), tc.frameColorPixels);
        // Every pixel that is not frame has the back colour.
        EXPECT_EQ(s.countColor(CRect(0, 0, 20, 10), CColor(0, 255, 0)), 200 - tc.frameColorPixels);
    }
}

TEST(CTextLabel, SizeToFitTakesTheTextWidth)
{
    auto label = owned(new CTextLabel(CRect(5, 5, 6, 20), "Shift Bypass"));
    // sizeToFit keeps the left edge and takes the width from the text; the loose bounds allow for
    // different fonts.
    EXPECT_TRUE(label->sizeToFit());
    EXPECT_EQ(label->getViewSize().left, 5);
    EXPECT_GT(label->getWidth(), 40);
    EXPECT_LT(label->getWidth(), 120);
}

} // namespace
