// Slider classes: construction, copies and destruction; modes, style and handle geometry.

#include "tests/slider/SliderTestSupport.h"
#include "testing/assertionrecorder.h"
#include "testing/manualtimerservice.h"
#include "testing/recordingdrawcontext.h"
#include "testing/testframe.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace SliderTest;
using Testing::AssertionRecorder;

namespace {

// Restores the global mode when a test changes it.
struct GlobalModeGuard
{
    // Puts the global mode back to VQFreeClick, which the construction test reads as the default.
    // Without it, a test that sets Touch or UseGlobal would change the effective mode of every
    // UseGlobal slider in the tests that run after it.
    ~GlobalModeGuard() { CSliderBase::setGlobalMode(CSliderMode::VQFreeClick); }
};

// These are the arguments makeSlider passes: a zero rect, no listener, tag -1, both positions 0,
// no bitmaps. The style 5 given here reads back as kLeft | kHorizontal.
TEST(SliderConstruction, TheViewCreatorsArgumentsGiveTheDefaults)
{
    AssertionRecorder recorder;
    // Even with a zero-sized rect and a zero travel, construction reports no assertion.
    auto s = owned(
        new TestSlider(CRect(0, 0, 0, 0), nullptr, -1, 0, 0, nullptr, nullptr, CPoint(0, 0), 5));
    EXPECT_TRUE(recorder.reports().empty());
    EXPECT_EQ(s->getStyle(), kLeft | kHorizontal);
    EXPECT_EQ(s->getTag(), -1);
    EXPECT_EQ(s->getSliderMode(), CSliderMode::UseGlobal);
    EXPECT_EQ(s->getEffectiveSliderMode(), CSliderMode::VQFreeClick);
    EXPECT_EQ(s->getZoomFactor(), 10.f);
    EXPECT_EQ(s->getHandleSizePrivate(), CPoint(1, 1));
    EXPECT_EQ(s->getOffsetHandle(), CPoint(0, 0));
    // The travel is empty, and the 1 x 1 default handle gives handleMaxLimit = minPos 0 + range 0
    // + handle length 1 = 1.
    EXPECT_EQ(s->geometry(), (std::vector<CCoord>{0, 0, 0, 1}));
    EXPECT_EQ(s->getBackgroundOffset(), CPoint(0, 0));
    EXPECT_EQ(s->getHandle(), nullptr);
    EXPECT_EQ(s->getBackground(), nullptr);
    EXPECT_EQ(s->getFrameWidth(), 1.);
    EXPECT_EQ(s->getDrawStyle(), 0);
    EXPECT_EQ(s->getFrameColor(), CColor(127, 127, 127, 255));
    EXPECT_EQ(s->getBackColor(), CColor(0, 0, 0, 255));
    EXPECT_EQ(s->getValueColor(), CColor(255, 255, 255, 255));
    EXPECT_TRUE(s->wantsFocus());
    EXPECT_EQ(s->base().rampTimer.get(), nullptr);
    EXPECT_EQ(CSliderBase::getGlobalMode(), CSliderMode::VQFreeClick);
    EXPECT_FALSE(CSliderBase::kAlwaysUseZoomFactor);
}

TEST(SliderConstruction, BothFormsLayOutTheHandlesTravel)
{
    auto handle20x10 = solidBitmap(20, 10, kRedCColor);
    auto handle16x12 = solidBitmap(16, 12, kRedCColor);
    struct Case
    {
        const char* name;
        SharedPointer<CSlider> slider;
        CPoint handleSize;
        std::vector<CCoord> geometry; // minPos, rangeHandle, handleMinLimit, handleMaxLimit
    };
    // handleMinLimit is minPos plus the offset along the axis, and handleMaxLimit adds the range
    // and the handle length. In the position form, minPos is taken relative to the view: (10, 0,
    // 130, 20) with positions 12 and 112 gives minPos 2 and range 100, so the maximum is 2 + 100 +
    // 1. In the handle-range form the range is 100 minus the 20-wide handle, 80, and the maximum
    // is 5 + 80 + 20. The vertical case gives 30 - 20 = 10, a range of 150, and 10 + 150 + 12 =
    // 172.
    const Case cases[] = {
        {"position form, horizontal, no bitmap",
         owned<CSlider>(new TestSlider(CRect(10, 0, 130, 20), nullptr, 0, 12, 112, nullptr, nullptr,
                                       CPoint(), kLeft | kHorizontal)),
         CPoint(1, 1),
         {2, 100, 2, 103}},
        {"handle-range form, horizontal, 20 x 10 handle, offset (5, 3)",
         owned<CSlider>(new TestSlider(CRect(0, 0, 200, 20), nullptr, 0, CPoint(5, 3), 100,
                                       handle20x10, nullptr, CPoint(), kLeft | kHorizontal)),
         CPoint(20, 10),
         {0, 80, 5, 105}},
        {"position form, vertical, 16 x 12 handle",
         owned<CSlider>(new TestSlider(CRect(0, 20, 30, 220), nullptr, 0, 30, 180, handle16x12,
                                       nullptr, CPoint(), kBottom | kVertical)),
         CPoint(16, 12),
         {10, 150, 10, 172}},
    };
    // Every case was built through the base-class pointer. The cast only reaches the helpers that
    // TestSlider exposes.
    for (const auto& c : cases)
    {
        auto* s = static_cast<TestSlider*>(c.slider.get());
        EXPECT_EQ(s->getHandleSizePrivate(), c.handleSize) << c.name;
        EXPECT_EQ(s->geometry(), c.geometry) << c.name;
    }
}

TEST(SliderConstruction, OrientationShorthandsAddTheirBitAndOrientationIsChecked)
{
    AssertionRecorder recorder;
    auto h = owned(new CHorizontalSlider(CRect(0, 0, 100, 10), nullptr, 0, 0, 100, nullptr, nullptr,
                                         CPoint(), kLeft));
    auto v = owned(new CVerticalSlider(CRect(0, 0, 10, 100), nullptr, 0, CPoint(), 100, nullptr,
                                       nullptr, CPoint(), kBottom));
    // Each shorthand adds its own orientation bit to the alignment it is given. The horizontal one
    // keeps kLeft, and the vertical one keeps kBottom.
    EXPECT_EQ(h->getStyle(), 5);
    EXPECT_EQ(v->getStyle(), 34);
    EXPECT_TRUE(recorder.reports().empty());

    // Both orientation bits: reported (without a message), stored, and horizontal wins.
    auto both = owned(new CVerticalSlider(CRect(0, 0, 100, 10), nullptr, 0, CPoint(), 100, nullptr,
                                          nullptr, CPoint(), kHorizontal | kLeft));
    // The vertical shorthand adds kVertical to a style that already has kHorizontal. The mix is
    // stored as given, reported once without a message, and read as horizontal.
    EXPECT_EQ(both->getStyle(), kHorizontal | kVertical | kLeft);
    EXPECT_TRUE(both->isStyleHorizontal());
    ASSERT_EQ(recorder.reports().size(), 1u);
    EXPECT_FALSE(recorder.reports()[0].hasMessage);
}

TEST(SliderConstruction, CopiesKeepEverySettingAndShareTheBitmaps)
{
    auto handle = solidBitmap(12, 8, kRedCColor);
    auto background = solidBitmap(200, 20, kBlueCColor);
    auto source = owned(new CHorizontalSlider(CRect(10, 10, 210, 30), nullptr, 7, CPoint(2, 3), 150,
                                              handle, background, CPoint(4, 5), kRight));
    source->setSliderMode(CSliderMode::Ramp);
    source->setZoomFactor(4.f);
    source->setDrawStyle(CSlider::kDrawFrame | CSlider::kDrawValue);
    source->setFrameWidth(2.5);
    source->setFrameColor(kRedCColor);
    source->setBackColor(kGreenCColor);
    source->setValueColor(kYellowCColor);
    source->setValue(0.3f);
    // One reference is held by the local pointer and one by the slider.
    EXPECT_EQ(handle->getNbReference(), 2);
    EXPECT_EQ(background->getNbReference(), 2);

    // newCopy of a CHorizontalSlider gives a plain CSlider, and the typeid check below pins that
    // down.
    auto copy = owned(static_cast<CSlider*>(source->newCopy()));
    const CView& copied = *copy;
    EXPECT_EQ(typeid(copied), typeid(CSlider));
    EXPECT_EQ(copy->getStyle(), kRight | kHorizontal);
    EXPECT_EQ(copy->getTag(), 7);
    EXPECT_EQ(copy->getValue(), 0.3f);
    EXPECT_EQ(copy->getSliderMode(), CSliderMode::Ramp);
    EXPECT_EQ(copy->getZoomFactor(), 4.f);
    EXPECT_EQ(copy->getOffsetHandle(), CPoint(2, 3));
    EXPECT_EQ(copy->getBackgroundOffset(), CPoint(4, 5));
    EXPECT_EQ(copy->getDrawStyle(), CSlider::kDrawFrame | CSlider::kDrawValue);
    EXPECT_EQ(copy->getFrameWidth(), 2.5);
    EXPECT_EQ(copy->getFrameColor(), kRedCColor);
    EXPECT_EQ(copy->getBackColor(), kGreenCColor);
    EXPECT_EQ(copy->getValueColor(), kYellowCColor);
    EXPECT_TRUE(copy->wantsFocus());
    // The same handle geometry: the handle is drawn in the same places.
    for (float v : {0.f, 0.37f, 1.f})
    {
        Testing::RecordingDrawContext fromSource, fromCopy;
        source->setValue(v);
        copy->setValue(v);
        source->draw(&fromSource);
        copy->draw(&fromCopy);
        // The background is drawn first, so the second drawBitmap is the handle, whose rect shows
        // the handle geometry.
        ASSERT_EQ(fromCopy.count("drawBitmap"), 2u);
        EXPECT_EQ(fromCopy.callsNamed("drawBitmap")[1].rect,
                  fromSource.callsNamed("drawBitmap")[1].rect);
    }
    EXPECT_EQ(copy->getHandle(), handle.get());
    EXPECT_EQ(copy->getBackground(), background.get());
    // Each bitmap is now shared by the local pointer, the source and the copy.
    EXPECT_EQ(handle->getNbReference(), 3);
    EXPECT_EQ(background->getNbReference(), 3);

    // Releasing the source drops only its own reference, so the copy's handle stays usable.
    source = nullptr; // the copy keeps its bitmaps
    EXPECT_EQ(handle->getNbReference(), 2);
    EXPECT_EQ(copy->getHandle()->getWidth(), 12.);
    copy = nullptr;
    // Only the local pointers are left, so neither slider still holds a bitmap.
    EXPECT_EQ(handle->getNbReference(), 1);
    EXPECT_EQ(background->getNbReference(), 1);
}

TEST(SliderConstruction, ACopyFollowsTheGlobalModeAndTakesNoRunningRamp)
{
    Testing::ManualTimerService timers;
    Testing::TestFrame tf(CRect(0, 0, 300, 100), nullptr, &timers);
    auto* s = tf.add(makeSlider(CRect(0, 0, 200, 20)));
    // The source's mode is UseGlobal, so the copy is too, and its effective mode comes from the
    // global one.
    auto copy = owned(static_cast<CSlider*>(s->newCopy()));
    EXPECT_EQ(copy->getSliderMode(), CSliderMode::UseGlobal);
    EXPECT_EQ(copy->getEffectiveSliderMode(), CSliderMode::VQFreeClick);

    s->setSliderMode(CSliderMode::Ramp);
    // The value is 0, so the handle sits at the left end, and a press at 190 of 200 is far from
    // it. In Ramp mode this starts the source's ramp timer.
    tf.mouseDown(190, 5); // far beside the handle: a ramp runs
    ASSERT_TRUE(s->base().rampTimer);
    auto rampCopy = owned(static_cast<CSlider*>(s->newCopy()));
    // The copy starts no timer, so only the source's ramp is counted.
    EXPECT_EQ(timers.runningCount(), 1u); // the copy brings no timer of its own
    timers.advance(16);
    EXPECT_GT(s->getValue(), 0.f); // the source's ramp goes on, the copy stays
    EXPECT_EQ(rampCopy->getValue(), 0.f);
    tf.mouseUp(190, 5);
    // Releasing the mouse stops the source's ramp. The copy was never edited and has no edit open.
    EXPECT_EQ(timers.runningCount(), 0u);
    EXPECT_FALSE(rampCopy->isEditing());
}

TEST(SliderModes, TheEffectiveModeFollowsTheGlobalModeOnlyForUseGlobal)
{
    GlobalModeGuard guard;
    auto s = owned(makeSlider(CRect(0, 0, 100, 10)));
    s->setSliderMode(CSliderMode::Ramp);
    EXPECT_EQ(s->getEffectiveSliderMode(), CSliderMode::Ramp);
    s->setSliderMode(CSliderMode::UseGlobal);
    EXPECT_EQ(s->getSliderMode(), CSliderMode::UseGlobal);
    EXPECT_EQ(s->getEffectiveSliderMode(), CSliderMode::VQFreeClick);

    auto own = owned(makeSlider(CRect(0, 0, 100, 10)));
    own->setSliderMode(CSliderMode::FreeClick);
    // Only the slider left at UseGlobal follows the new global mode. The one set to FreeClick
    // keeps its own.
    CSliderBase::setGlobalMode(CSliderMode::Touch);
    EXPECT_EQ(CSliderBase::getGlobalMode(), CSliderMode::Touch);
    EXPECT_EQ(s->getEffectiveSliderMode(), CSliderMode::Touch);
    EXPECT_EQ(own->getEffectiveSliderMode(), CSliderMode::FreeClick);

    // The next press acts in the new global mode: Touch off the handle takes nothing.
    CPoint where(80, 5);
    // In Touch mode, a press off the handle changes nothing and asks for no further mouse events.
    EXPECT_EQ(s->onMouseDown(where, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(s->getValue(), 0.f);
    // FreeClick jumps to the press: 80 on a 100-wide slider puts the value above 0.5.
    EXPECT_EQ(own->onMouseDown(where, kLButton), kMouseEventHandled);
    EXPECT_GT(own->getValue(), 0.5f);

    AssertionRecorder recorder;
    // The global mode is stored even though this is reported, so a UseGlobal slider now has
    // UseGlobal as its effective mode. The guard restores the default afterwards.
    CSliderBase::setGlobalMode(CSliderMode::UseGlobal); // reported, stored anyway
    ASSERT_EQ(recorder.reports().size(), 1u);
    EXPECT_EQ(recorder.reports()[0].message, "do not set the global mode to use global");
    EXPECT_EQ(s->getEffectiveSliderMode(), CSliderMode::UseGlobal);
}

TEST(SliderProperties, HandleLimitsFollowEveryGeometrySetter)
{
    for (int32_t style : {kHorizontal | kLeft, kVertical | kBottom})
    {
        const bool horizontal = style & kHorizontal;
        auto s = owned(makeSlider(CRect(0, 0, 0, 0), style));
        s->setHandleSizePrivate(10, 20);
        s->setHandleRangePrivate(100);
        s->setOffsetHandle(CPoint(2, 3));
        // With a 10 x 20 handle, range 100 and offset (2, 3), the horizontal maximum is 2 + 100 +
        // 10 = 112 and the vertical one 3 + 100 + 20 = 123. Each setter recomputes the limits, so
        // the 30 x 8 handle gives 132 and 111.
        EXPECT_EQ(s->geometry(), horizontal ? (std::vector<CCoord>{0, 100, 2, 112})
                                            : (std::vector<CCoord>{0, 100, 3, 123}));
        s->setHandleSizePrivate(30, 8);
        EXPECT_EQ(s->geometry(), horizontal ? (std::vector<CCoord>{0, 100, 2, 132})
                                            : (std::vector<CCoord>{0, 100, 3, 111}));
        // The minimum limit is minPos plus the offset along the axis: 5 + 2 horizontal, 5 + 3
        // vertical.
        s->setHandleMinPosPrivate(5);
        EXPECT_EQ(s->getHandleMinPosPrivate(), 5.);
        EXPECT_EQ(s->base().handleMinLimit, horizontal ? 7. : 8.);
    }
}

TEST(SliderProperties, AStyleChangeAloneLeavesTheLimitsUntilTheNextUpdate)
{
    AssertionRecorder recorder;
    auto s = owned(makeSlider(CRect(0, 0, 0, 0)));
    s->setHandleSizePrivate(10, 20);
    s->setHandleRangePrivate(100);
    s->setOffsetHandle(CPoint(2, 3));
    // setStyle does not recompute the limits, so they keep the horizontal values until the next
    // geometry setter.
    s->setStyle(kVertical | kBottom);
    EXPECT_EQ(s->geometry(), (std::vector<CCoord>{0, 100, 2, 112}));
    s->setHandleRangePrivate(100);
    // The range setter now lays the limits out vertically: offset y 3, plus 100, plus handle
    // height 20.
    EXPECT_EQ(s->geometry(), (std::vector<CCoord>{0, 100, 3, 123}));
    EXPECT_TRUE(recorder.reports().empty());

    // Neither or both orientation bits: reported, stored; neither counts as vertical.
    s->setStyle(0);
    s->setHandleRangePrivate(100);
    EXPECT_EQ(s->getStyle(), 0);
    EXPECT_EQ(s->base().handleMaxLimit, 123.);
    s->setStyle(kHorizontal | kVertical);
    s->setHandleRangePrivate(100);
    EXPECT_EQ(s->getStyle(), 3);
    EXPECT_EQ(s->base().handleMaxLimit, 112.);
    EXPECT_EQ(recorder.reports().size(), 2u);
}

TEST(SliderProperties, StyleQuestions)
{
    struct Case
    {
        int32_t style;
        bool horizontal, right, bottom, inverse;
    };
    // kRight makes a horizontal slider right-aligned and inverse, and kTop makes a vertical one
    // inverse. The alignment bit of the other orientation changes none of the four answers.
    const Case cases[] = {
        {kHorizontal | kLeft, true, false, false, false},
        {kHorizontal | kRight, true, true, false, true},
        {kVertical | kBottom, false, false, true, false},
        {kVertical | kTop, false, false, false, true},
        {kVertical, false, false, false, false},
        {kVertical | kRight, false, true, false, false}, // kRight says nothing to a vertical one
    };
    auto s = owned(makeSlider(CRect(0, 0, 10, 10)));
    for (const auto& c : cases)
    {
        s->setStyle(c.style);
        EXPECT_EQ(s->isStyleHorizontal(), c.horizontal) << c.style;
        EXPECT_EQ(s->isStyleRight(), c.right) << c.style;
        EXPECT_EQ(s->isStyleBottom(), c.bottom) << c.style;
        EXPECT_EQ(s->isInverseStyle(), c.inverse) << c.style;
    }
}

} // namespace
