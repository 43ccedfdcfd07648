// Slider input: presses, drags and releases in every mode, the fine drag, the default value,
// cancel and Esc, the ramp on the timer clock, the wheel and the arrow keys. Events go through
// a frame, as a window delivers them.

#include "tests/slider/SliderTestSupport.h"
#include "tests/support/alloc_guard.h"
#include "testing/manualtimerservice.h"
#include "testing/testframe.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SliderTest;

namespace {

class SliderInput : public ::testing::Test
{
protected:
    // A slider at the frame's origin whose 20 x 10 handle travels 182 pixels: horizontal
    // (0, 0, 202, 10), or vertical (0, 0, 20, 192).
    TestSlider* addSlider(CSliderMode mode, float value, int32_t style = kHorizontal | kLeft)
    {
        const CRect size = (style & kHorizontal) ? CRect(0, 0, 202, 10) : CRect(0, 0, 20, 192);
        auto* s = tf.add(makeSlider(CRect(), style));
        s->setHandle(handle);
        s->setViewSize(size);
        s->setMouseableArea(size);
        s->setSliderMode(mode);
        s->setValueNormalized(value);
        s->invalid(); // drawn with this value, as the editor does when it sets one
        s->setListener(&listener);
        return s;
    }
    // Press, moves and release through the frame at points along the axis (across it: 5).
    CMouseEventResult press(CCoord x, int32_t buttons = kLButton)
    {
        return tf.mouseDown(x, 5, buttons);
    }

    Testing::ManualTimerService timers;
    LoggingListener listener;
    SharedPointer<CBitmap> handle = solidBitmap(20, 10, kRedCColor);
    Testing::TestFrame tf{CRect(0, 0, 400, 300), nullptr, &timers};
};

constexpr float at(CCoord pixel)
{
    return static_cast<float>(pixel) / 182.f;
}

TEST_F(SliderInput, EachModeTurnsPressAndDragIntoItsValues)
{
    // Value 0.25 puts the handle at x 45 to 65.
    const auto handled = kMouseEventHandled;
    const auto noMoves = kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    struct Case
    {
        CSliderMode mode;
        CCoord pressX;
        CMouseEventResult result;
        float afterPress;
        float afterMoveBy20;
    };
    const Case cases[] = {
        // The handle's centre jumps to the pointer (delta 9, near edge at 91).
        {CSliderMode::FreeClick, 100, handled, at(91), at(111)},
        {CSliderMode::FreeClick, 50, handled, at(41), at(61)},
        // On the handle the grip point stays; elsewhere as FreeClick.
        {CSliderMode::VQFreeClick, 50, handled, at(45), at(65)},
        {CSliderMode::VQFreeClick, 100, handled, at(91), at(111)},
        {CSliderMode::Touch, 50, handled, at(45), at(65)},
        {CSliderMode::Touch, 100, noMoves, 0.25f, 0.25f},
        {CSliderMode::RelativeTouch, 100, handled, at(45), at(65)},
        {CSliderMode::RelativeTouch, 50, handled, at(45), at(65)},
        {CSliderMode::Ramp, 50, handled, at(45), at(65)},
        {CSliderMode::Ramp, 150, handled, 0.25f, 0.25f}, // the ramp moves it (see below)
    };
    for (const auto& c : cases)
    {
        const std::string what = std::to_string(static_cast<int>(c.mode)) + " at " +
                                 std::to_string(static_cast<int>(c.pressX));
        listener.log.clear();
        auto* s = addSlider(c.mode, 0.25f);
        EXPECT_EQ(press(c.pressX), c.result) << what;
        EXPECT_EQ(s->getValue(), c.afterPress) << what;
        tf.mouseMoved(c.pressX + 20, 5);
        EXPECT_EQ(s->getValue(), c.afterMoveBy20) << what;
        EXPECT_EQ(s->isEditing(), c.result == handled) << what;
        tf.mouseUp(c.pressX + 20, 5);
        EXPECT_FALSE(s->isEditing()) << what;
        EXPECT_EQ(listener.count("begin"), c.result == handled ? 1u : 0u) << what;
        EXPECT_TRUE(listener.editsArePaired()) << what;
        EXPECT_EQ(timers.runningCount(), 0u) << what;
        tf.frame()->removeView(s);
    }
}

TEST_F(SliderInput, VQFreeClickKeepsTheGripPointWhereverTheHandleIs)
{
    for (int32_t style :
         {kHorizontal | kLeft, kHorizontal | kRight, kVertical | kBottom, kVertical | kTop})
    {
        auto* s = addSlider(CSliderMode::UseGlobal, 0.f, style);
        const bool horizontal = style & kHorizontal;
        for (int i = 0; i <= 400; ++i)
        {
            s->setValueNormalized(static_cast<float>(i) / 400.f);
            const CRect before = s->calculateHandleRect(s->getValueNormalized());
            const CPoint grip(before.left + 3, before.top + 4);
            ASSERT_EQ(tf.mouseDown(grip.x, grip.y), kMouseEventHandled);
            EXPECT_EQ(s->calculateHandleRect(s->getValueNormalized()), before) << style << " " << i;
            // Dragging by 5 pixels towards the middle moves the handle by the same.
            const CCoord step = (horizontal ? before.left : before.top) < 91 ? 5 : -5;
            const CPoint to(grip.x + (horizontal ? step : 0), grip.y + (horizontal ? 0 : step));
            tf.mouseMoved(to.x, to.y);
            CRect moved(before);
            moved.offset(horizontal ? step : 0, horizontal ? 0 : step);
            EXPECT_EQ(s->calculateHandleRect(s->getValueNormalized()), moved) << style << " " << i;
            tf.mouseUp(to.x, to.y);
        }
        tf.frame()->removeView(s);
    }
}

TEST_F(SliderInput, TheZoomModifierDividesTheDragAboutTheValueItFound)
{
    auto* s = addSlider(CSliderMode::VQFreeClick, 0.25f);
    // A press with Shift leaves the value until the first move, even beside the handle.
    EXPECT_EQ(press(100, kLButton | kShift), kMouseEventHandled);
    EXPECT_EQ(s->getValue(), 0.25f);
    tf.mouseMoved(191, 5, kLButton | kShift); // unzoomed: 1
    EXPECT_FLOAT_EQ(s->getValue(), 0.25f + 0.75f / 10.f);
    tf.mouseUp(191, 5);

    // Shift in the middle of a drag anchors the value of that moment; letting go of it puts the
    // value back under the pointer.
    s->setValueNormalized(0.25f);
    s->setZoomFactor(4.f);
    press(50);
    tf.mouseMoved(70, 5);
    EXPECT_EQ(s->getValue(), at(65));
    tf.mouseMoved(90, 5, kLButton | kShift);
    EXPECT_FLOAT_EQ(s->getValue(), at(65) + at(20) / 4.f);
    tf.mouseMoved(110, 5, kLButton | kShift);
    EXPECT_FLOAT_EQ(s->getValue(), at(65) + at(40) / 4.f);
    tf.mouseMoved(110, 5);
    EXPECT_EQ(s->getValue(), at(105));
    tf.mouseUp(110, 5);
    EXPECT_TRUE(listener.editsArePaired());
    EXPECT_EQ(listener.count("begin"), 2u);
}

TEST_F(SliderInput, AnAltClickSetsTheDefaultValueExceptOffTheHandleInTheTouchModes)
{
    struct Case
    {
        CSliderMode mode;
        CCoord pressX;
        bool reset;     // the value becomes the default 0.5
        bool dragStays; // a drag begins instead (RelativeTouch off the handle)
    };
    const Case cases[] = {
        {CSliderMode::Touch, 50, true, false},
        {CSliderMode::Touch, 150, false, false},
        {CSliderMode::RelativeTouch, 50, true, false},
        {CSliderMode::RelativeTouch, 150, false, true},
        {CSliderMode::FreeClick, 150, true, false},
        {CSliderMode::VQFreeClick, 50, true, false},
        {CSliderMode::VQFreeClick, 150, true, false},
        {CSliderMode::Ramp, 150, true, false},
    };
    for (const auto& c : cases)
    {
        const std::string what = std::to_string(static_cast<int>(c.mode)) + " at " +
                                 std::to_string(static_cast<int>(c.pressX));
        listener.log.clear();
        auto* s = addSlider(c.mode, 0.25f);
        const auto result = press(c.pressX, kLButton | kAlt);
        EXPECT_EQ(result, c.dragStays ? kMouseEventHandled
                                      : kMouseDownEventHandledButDontNeedMovedOrUpEvents)
            << what;
        EXPECT_EQ(s->getValue(), c.reset ? 0.5f : c.dragStays ? at(45) : 0.25f) << what;
        EXPECT_EQ(s->isEditing(), c.dragStays) << what;
        EXPECT_EQ(timers.runningCount(), 0u) << what;
        tf.mouseUp(c.pressX, 5);
        EXPECT_EQ(listener.count("begin"), c.reset || c.dragStays ? 1u : 0u) << what;
        EXPECT_TRUE(listener.editsArePaired()) << what;
        tf.frame()->removeView(s);
    }
    // At the default already: taken all the same, nothing told.
    listener.log.clear();
    auto* s = addSlider(CSliderMode::VQFreeClick, 0.5f);
    EXPECT_EQ(press(100, kLButton | kAlt), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(s->getValue(), 0.5f);
    EXPECT_TRUE(listener.log.empty());
}

TEST_F(SliderInput, EscapeAndCancelPutThePressValueBack)
{
    auto* s = addSlider(CSliderMode::VQFreeClick, 0.25f);
    EXPECT_FALSE(tf.key(VKEY_ESCAPE)); // not editing: not taken
    press(100);
    tf.mouseMoved(150, 5);
    EXPECT_TRUE(tf.key(VKEY_ESCAPE));
    EXPECT_EQ(s->getValue(), 0.25f);
    EXPECT_FALSE(s->isEditing());
    EXPECT_EQ(listener.log.back(), "end");
    EXPECT_EQ(listener.log[listener.log.size() - 2], "changed 0.2500");
    EXPECT_TRUE(listener.editsArePaired());
    EXPECT_FALSE(tf.key(VKEY_ESCAPE));

    // The frame's cancel (a lost pointer grab) does the same, and stops a ramp.
    s->setSliderMode(CSliderMode::Ramp);
    press(150);
    timers.advance(160);
    EXPECT_GT(s->getValue(), 0.25f);
    tf.frame()->platformOnMouseCancel();
    EXPECT_EQ(s->getValue(), 0.25f);
    EXPECT_EQ(timers.runningCount(), 0u);
    EXPECT_FALSE(s->isEditing());
    EXPECT_TRUE(listener.editsArePaired());

    // Esc while a wheel edit is open (the slider has the focus from the press): the wheel's
    // value stays, the edit closes.
    tf.wheel(100, 5, -1.f, kMouseWheelAxisX);
    EXPECT_FLOAT_EQ(s->getValue(), 0.35f);
    EXPECT_TRUE(tf.key(VKEY_ESCAPE));
    EXPECT_FLOAT_EQ(s->getValue(), 0.35f);
    EXPECT_FALSE(s->isEditing());
    EXPECT_EQ(timers.runningCount(), 0u);
    EXPECT_TRUE(listener.editsArePaired());
}

TEST_F(SliderInput, TheRampStepsTowardsThePointerOnTheTimerAndStopsThere)
{
    auto* s = addSlider(CSliderMode::Ramp, 0.f);
    ASSERT_EQ(press(150), kMouseEventHandled);
    EXPECT_EQ(s->getValue(), 0.f); // the press only records the pointer
    ASSERT_EQ(timers.runningCount(), 1u);
    timers.advance(15);
    EXPECT_EQ(s->getValue(), 0.f);
    timers.advance(1);
    EXPECT_FLOAT_EQ(s->getValue(), 0.01f); // wheel increment 0.1 times 0.1
    timers.advance(16 * 9);
    EXPECT_NEAR(s->getValue(), 0.1f, 1e-5f);
    tf.mouseMoved(160, 5); // moves only retarget
    EXPECT_NEAR(s->getValue(), 0.1f, 1e-5f);

    // The target: the value that centres the handle under the pointer, (160 - 9) / 182.
    timers.advance(16 * 100);
    EXPECT_EQ(s->getValue(), at(151));
    EXPECT_EQ(timers.runningCount(), 0u);
    tf.mouseMoved(170, 5); // from now on the handle follows the pointer centred
    EXPECT_EQ(s->getValue(), at(161));
    tf.mouseUp(170, 5);
    EXPECT_EQ(listener.count("begin"), 1u);
    EXPECT_TRUE(listener.editsArePaired());

    // Back down towards a pointer moved during the ramp; a release stops it where it is.
    press(30);
    timers.advance(16 * 3);
    EXPECT_NEAR(s->getValue(), at(161) - 0.03f, 1e-5f);
    tf.mouseMoved(200, 5);
    timers.advance(16);
    EXPECT_NEAR(s->getValue(), at(161) - 0.02f, 1e-5f); // turned round
    tf.mouseUp(200, 5);
    const float stopped = s->getValue();
    timers.advance(160);
    EXPECT_EQ(s->getValue(), stopped);
    EXPECT_EQ(timers.runningCount(), 0u);

    // Beyond the end of the travel: the value stops at 1, the timer ticks on until the release.
    s->setValueNormalized(0.9f);
    press(20);
    tf.mouseMoved(390, 5);
    timers.advance(16 * 20);
    EXPECT_EQ(s->getValue(), 1.f);
    EXPECT_EQ(timers.runningCount(), 1u);
    const auto told = listener.log.size();
    timers.advance(160);
    EXPECT_EQ(listener.log.size(), told); // no news without a change
    tf.mouseUp(390, 5);
    EXPECT_EQ(timers.runningCount(), 0u);
    EXPECT_TRUE(listener.editsArePaired());
}

TEST_F(SliderInput, TheRampEndsOnTheValueUnderThePointerInEveryDirection)
{
    struct Case
    {
        int32_t style;
        float start;
        CCoord pressAt; // along the axis
    };
    const Case cases[] = {
        {kHorizontal | kLeft, 0.f, 150}, {kHorizontal | kLeft, 1.f, 30},
        {kHorizontal | kRight, 0.f, 30}, {kHorizontal | kRight, 1.f, 150},
        {kVertical | kBottom, 0.f, 30},  {kVertical | kBottom, 1.f, 150},
        {kVertical | kTop, 0.f, 150},    {kVertical | kTop, 1.f, 30},
    };
    for (const auto& c : cases)
    {
        const bool horizontal = c.style & kHorizontal;
        const CPoint where(horizontal ? c.pressAt : 5, horizontal ? 5 : c.pressAt);
        // The value a FreeClick press there gives.
        auto* probe = addSlider(CSliderMode::FreeClick, c.start, c.style);
        tf.mouseDown(where.x, where.y);
        tf.mouseUp(where.x, where.y);
        const float target = probe->getValue();
        tf.frame()->removeView(probe);

        auto* s = addSlider(CSliderMode::Ramp, c.start, c.style);
        tf.mouseDown(where.x, where.y);
        timers.advance(16);
        EXPECT_NEAR(s->getValue(), c.start == 0.f ? 0.01f : 0.99f, 1e-6f) << c.style;
        timers.advance(16 * 100);
        EXPECT_EQ(s->getValue(), target) << c.style;
        EXPECT_EQ(timers.runningCount(), 0u) << c.style;
        tf.mouseUp(where.x, where.y);
        tf.frame()->removeView(s);
    }
}

TEST_F(SliderInput, TheWheelStepsTheValueAlongTheSlidersOwnAxis)
{
    struct Case
    {
        int32_t style;
        CMouseWheelAxis axis;
        float distance;
        int32_t buttons;
        bool taken;
        float value; // from 0.5
    };
    const Case cases[] = {
        {kVertical | kBottom, kMouseWheelAxisY, 1.f, 0, true, 0.6f},
        {kVertical | kBottom, kMouseWheelAxisY, 1.f, kShift, true, 0.51f},
        {kVertical | kTop, kMouseWheelAxisY, 1.f, 0, true, 0.4f},
        {kVertical | kBottom, kMouseWheelAxisX, 1.f, 0, false, 0.5f},
        {kHorizontal | kLeft, kMouseWheelAxisY, 1.f, 0, false, 0.5f},
        {kHorizontal | kLeft, kMouseWheelAxisX, 1.f, 0, true, 0.4f},
        {kHorizontal | kLeft, kMouseWheelAxisX, -2.f, 0, true, 0.7f},
        {kHorizontal | kRight, kMouseWheelAxisX, 1.f, 0, true, 0.6f},
    };
    for (const auto& c : cases)
    {
        listener.log.clear();
        auto* s = addSlider(CSliderMode::UseGlobal, 0.5f, c.style);
        EXPECT_EQ(tf.wheel(5, 5, c.distance, c.axis, c.buttons), c.taken) << c.style;
        EXPECT_FLOAT_EQ(s->getValue(), c.value) << c.style;
        EXPECT_EQ(s->isEditing(), c.taken) << c.style;
        timers.advance(500);
        EXPECT_FALSE(s->isEditing());
        EXPECT_TRUE(listener.editsArePaired());
        tf.frame()->removeView(s);
    }

    // Several wheel events make one edit, closed 500 ms after the last; a view that takes no
    // mouse input takes no wheel.
    listener.log.clear();
    auto* s = addSlider(CSliderMode::UseGlobal, 0.5f, kVertical | kBottom);
    for (int i = 0; i < 3; ++i)
    {
        tf.wheel(5, 5, 1.f);
        timers.advance(400);
    }
    EXPECT_FLOAT_EQ(s->getValue(), 0.8f);
    EXPECT_TRUE(s->isEditing());
    timers.advance(100);
    EXPECT_FALSE(s->isEditing());
    EXPECT_EQ(listener.log, (std::vector<std::string>{"begin", "changed 0.6000", "changed 0.7000",
                                                      "changed 0.8000", "end"}));
    s->setMouseEnabled(false);
    EXPECT_FALSE(s->onWheel(CPoint(5, 5), kMouseWheelAxisY, 1.f, 0));
    EXPECT_FLOAT_EQ(s->getValue(), 0.8f);
}

TEST_F(SliderInput, ArrowKeysStepTheValueEachInAnEditOfItsOwn)
{
    struct Case
    {
        int32_t style;
        unsigned char key;
        unsigned char modifier;
        float value; // from 0.5
    };
    const Case cases[] = {
        {kHorizontal | kLeft, VKEY_UP, 0, 0.6f},
        {kHorizontal | kLeft, VKEY_RIGHT, 0, 0.6f},
        {kHorizontal | kLeft, VKEY_DOWN, 0, 0.4f},
        {kHorizontal | kLeft, VKEY_LEFT, 0, 0.4f},
        {kHorizontal | kLeft, VKEY_UP, MODIFIER_SHIFT, 0.51f},
        {kHorizontal | kRight, VKEY_RIGHT, 0, 0.4f},
        {kVertical | kBottom, VKEY_UP, 0, 0.6f},
        {kVertical | kTop, VKEY_UP, 0, 0.4f},
        {kVertical | kTop, VKEY_LEFT, 0, 0.6f},
    };
    for (const auto& c : cases)
    {
        listener.log.clear();
        auto* s = addSlider(CSliderMode::UseGlobal, 0.5f, c.style);
        tf.frame()->setFocusView(s);
        EXPECT_TRUE(tf.key(c.key, c.modifier));
        EXPECT_FLOAT_EQ(s->getValue(), c.value) << c.style << " " << int(c.key);
        ASSERT_EQ(listener.log.size(), 3u);
        EXPECT_EQ(listener.log.front(), "begin");
        EXPECT_EQ(listener.log.back(), "end");
        tf.frame()->removeView(s);
    }

    listener.log.clear();
    auto* s = addSlider(CSliderMode::UseGlobal, 1.f);
    tf.frame()->setFocusView(s);
    EXPECT_TRUE(tf.key(VKEY_UP)); // taken, no change, no edit
    EXPECT_FALSE(tf.key(VKEY_SPACE));
    EXPECT_EQ(s->getValue(), 1.f);
    EXPECT_TRUE(listener.log.empty());
}

TEST_F(SliderInput, PressesWithoutTheLeftButtonAloneStartNothing)
{
    auto* s = addSlider(CSliderMode::VQFreeClick, 0.25f);
    EXPECT_EQ(press(100, kRButton), kMouseEventNotHandled);
    EXPECT_EQ(press(100, kLButton | kMButton), kMouseEventNotHandled);
    EXPECT_EQ(s->getValue(), 0.25f);
    EXPECT_FALSE(s->isEditing());
    CPoint where(100, 5);
    EXPECT_EQ(s->onMouseUp(where, kLButton), kMouseEventHandled); // no press: nothing happens
    EXPECT_EQ(s->onMouseMoved(where, kLButton), kMouseEventNotHandled);
    EXPECT_EQ(s->onMouseCancel(), kMouseEventHandled);
    EXPECT_EQ(s->getValue(), 0.25f);
    EXPECT_TRUE(listener.log.empty());

    // Another button joining a drag: the frame routes nothing more to the slider, which ends
    // its drag there, keeping the value.
    press(100);
    EXPECT_EQ(tf.mouseMoved(150, 5, kLButton | kRButton), kMouseEventNotHandled);
    EXPECT_EQ(s->getValue(), at(91));
    EXPECT_FALSE(s->isEditing());
    tf.mouseUp(150, 5);
    EXPECT_TRUE(listener.editsArePaired());
    EXPECT_EQ(listener.count("begin"), 1u);
}

TEST_F(SliderInput, ADragOverAHandleWithoutTravelKeepsTheValue)
{
    auto* s = tf.add(makeSlider(CRect(0, 0, 1, 10))); // a 1-pixel handle on 1 pixel: no travel
    s->setValueNormalized(0.3f);
    ASSERT_EQ(s->base().rangeHandle, 0.);
    EXPECT_EQ(tf.mouseDown(0, 0), kMouseEventHandled);
    tf.mouseMoved(0, 0);
    EXPECT_EQ(s->getValue(), 0.3f);
    tf.mouseUp(0, 0);
}

TEST_F(SliderInput, PressDragReleaseWheelAndKeysAllocateNothing)
{
    // The slider's own handlers, called directly (the frame's routing and the logging listener
    // allocate of their own); the test platform gets room for the repaint requests beforehand.
    auto* s = addSlider(CSliderMode::VQFreeClick, 0.25f);
    s->setListener(nullptr);
    tf.platform().invalidRects.reserve(100);
    CPoint onHandle(50, 5), beside(150, 5), moved(120, 5);
    VstKeyCode escape, up, fineLeft;
    escape.virt = VKEY_ESCAPE;
    up.virt = VKEY_UP;
    fineLeft.virt = VKEY_LEFT;
    fineLeft.modifier = MODIFIER_SHIFT;
    EXPECT_NO_ALLOCATION({
        s->onMouseDown(onHandle, kLButton);
        s->onMouseMoved(moved, kLButton | kShift);
        s->onMouseMoved(beside, kLButton);
        s->onMouseUp(beside, kLButton);
        s->onMouseDown(beside, kLButton);
        s->onMouseMoved(moved, kLButton);
        s->onKeyDown(escape);
        s->onKeyDown(up);
        s->onKeyDown(fineLeft);
    });
    EXPECT_FALSE(s->isEditing());
}

} // namespace
