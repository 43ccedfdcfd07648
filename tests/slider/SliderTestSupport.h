#pragma once
// Shared helpers of the slider tests: a slider that shows its protected parts, a listener that
// logs what it hears, and solid bitmaps.

#include "vstgui-ext/cslider.h"
#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/controls/icontrollistener.h"

#include <cairo.h>

#include <string>
#include <vector>

namespace SliderTest {

using namespace VSTGUI;

// A CSlider with its geometry and state readable.
class TestSlider : public CSlider
{
public:
    using CSlider::calculateHandleRect;
    using CSlider::CSlider;
    using CSlider::getControlSizePrivate;
    using CSlider::getHandleMinPosPrivate;
    using CSlider::getHandleSizePrivate;
    using CSlider::setHandleMinPosPrivate;
    using CSlider::setHandleRangePrivate;
    using CSlider::setHandleSizePrivate;

    const CSliderBase::Impl& base() const { return getSliderBaseState(); }
    const CSlider::Impl& own() const { return getSliderState(); }
    int32_t referenceCount() const { return getNbReference(); }

    // Handle limits and travel, for comparing in one go.
    std::vector<CCoord> geometry() const
    {
        return {base().minPos, base().rangeHandle, base().handleMinLimit, base().handleMaxLimit};
    }
};

// A slider as the view creator makes it: a horizontal CSlider without bitmaps, then placed.
inline TestSlider* makeSlider(const CRect& size, int32_t style = kLeft | kHorizontal)
{
    auto* s = new TestSlider(CRect(0, 0, 0, 0), nullptr, -1, 0, 0, nullptr, nullptr, CPoint(0, 0),
                             kLeft | kHorizontal);
    s->setStyle(style);
    s->setViewSize(size);
    return s;
}

// Logs begin, end and value changes ("changed 0.25").
class LoggingListener : public IControlListener
{
public:
    void valueChanged(CControl* control) override
    {
        log.push_back("changed " + std::to_string(control->getValue()).substr(0, 6));
    }
    void controlBeginEdit(CControl*) override { log.push_back("begin"); }
    void controlEndEdit(CControl*) override { log.push_back("end"); }

    size_t count(const std::string& entry) const
    {
        size_t n = 0;
        for (const auto& e : log)
            n += e == entry ? 1 : 0;
        return n;
    }
    // Every edit was one begin followed later by one end, never nested.
    bool editsArePaired() const
    {
        int open = 0;
        for (const auto& e : log)
        {
            if (e == "begin" && ++open != 1)
                return false;
            if (e == "end" && --open != 0)
                return false;
        }
        return open == 0;
    }
    std::vector<std::string> log;
};

// A bitmap of the given size filled with one colour.
inline SharedPointer<CBitmap> solidBitmap(CCoord width, CCoord height, const CColor& color)
{
    auto bitmap = makeOwned<CBitmap>(width, height);
    cairo_t* cr = cairo_create(bitmap->getPlatformBitmap());
    cairo_set_source_rgba(cr, color.normRed(), color.normGreen(), color.normBlue(),
                          color.normAlpha());
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(bitmap->getPlatformBitmap());
    return bitmap;
}

} // namespace SliderTest
