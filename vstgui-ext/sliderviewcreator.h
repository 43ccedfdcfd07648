#pragma once
// The view creator of the editor's slider: builds a CSlider for every view of class "CSlider"
// in a UI description, applies its attributes and reports them as text. SliderBaseCreator
// handles the attributes every CSliderBase has (mouse mode, orientation, handle offset, zoom
// factor), SliderCreator adds those of CSlider (handle bitmap, background offset, drawing
// style, frame width, colours). One SliderCreator registers itself with the view factory while
// the module's static objects are constructed.
//
// Attributes (texts compared exactly): "mode" (one of sliderModeNames), "orientation"
// ("vertical", anything else is horizontal), "reverse-orientation", "handle-offset",
// "zoom-factor", "handle-bitmap", "bitmap-offset", "draw-frame", "draw-back", "draw-value",
// "draw-value-from-center", "draw-value-inverted" ("true" sets, anything else clears),
// "frame-width", "draw-frame-color", "draw-back-color", "draw-value-color"; and the legacy
// "free-click" ("true": free click, anything else: touch), read before "mode", never written.
// A text that does not read leaves the slider as it is.

#include "vstgui/uidescription/iviewcreator.h"

#include <cstdint>
#include <string>

namespace VSTGUI {

// The names of the mouse modes in a UI description, indexed by CSliderMode: "touch",
// "relative touch", "free click", "VQ free click", "ramp", "use global". Points to the first
// of kNumSliderModeNames.
constexpr int32_t kNumSliderModeNames = 6;
const std::string* sliderModeNames();

class SliderBaseCreator : public ViewCreatorAdapter
{
public:
    // False, changing nothing, for a view that is no CSliderBase.
    bool apply(CView* view, const UIAttributes& attributes,
               const IUIDescription* description) const override;
    bool getAttributeNames(StringList& attributeNames) const override;
    AttrType getAttributeType(const string& attributeName) const override;
    bool getAttributeValue(CView* view, const string& attributeName, string& stringValue,
                           const IUIDescription* description) const override;
    // "mode": the six mode names; "orientation": "horizontal" and "vertical".
    bool getPossibleListValues(const string& attributeName,
                               ConstStringPtrList& values) const override;
};

class SliderCreator : public SliderBaseCreator
{
public:
    // Registers with the view factory.
    SliderCreator();

    IdStringPtr getViewName() const override;
    IdStringPtr getBaseViewName() const override;
    UTF8StringPtr getDisplayName() const override;
    // A horizontal CSlider (style kLeft | kHorizontal) of size 0 without bitmaps, listener or
    // tag (-1), in the global mode; the attributes do the rest.
    CView* create(const UIAttributes& attributes, const IUIDescription* description) const override;
    // Its own attributes, then the base's; false, changing nothing, for a view that is no CSlider.
    bool apply(CView* view, const UIAttributes& attributes,
               const IUIDescription* description) const override;
    bool getAttributeNames(StringList& attributeNames) const override;
    AttrType getAttributeType(const string& attributeName) const override;
    bool getAttributeValue(CView* view, const string& attributeName, string& stringValue,
                           const IUIDescription* description) const override;
};

} // namespace VSTGUI
