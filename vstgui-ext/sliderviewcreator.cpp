/*
 * Turns UI-description attributes into settings of a slider view and reports them back as text.
 * Tables of attribute rows (name, type, text writer, draw-style bit) drive the reporting side:
 * findRow looks a name up, appendNames lists the names, and writeAttribute casts the view and
 * calls the row's writer. The apply methods read attributes directly. SliderCreator::apply sets
 * CSlider's own attributes and then hands over to SliderBaseCreator::apply, which sets mode before
 * orientation and orientation before reversal. The single static SliderCreator registers itself
 * with the view factory during static initialization.
 */
#include "vstgui-ext/sliderviewcreator.h"

#include "vstgui-ext/cslider.h"
#include "vstgui/uidescription/uiattributes.h"
#include "vstgui/uidescription/uiviewcreator.h"
#include "vstgui/uidescription/uiviewfactory.h"

namespace VSTGUI {

// Position i is the text for static_cast<CSliderMode>(i), both in apply and in the "mode" writer,
// so reordering the names changes which mode each text selects. The array is built on the first
// call and lives for the rest of the program.
const std::string* sliderModeNames()
{
    static const std::string names[kNumSliderModeNames] = {
        "touch", "relative touch", "free click", "VQ free click", "ramp", "use global"};
    return names;
}

namespace {

using string = std::string;

// Index 0 is horizontal and 1 is vertical. apply compares only against index 1, and the writer
// picks by the kVertical bit.
const string* orientationNames()
{
    static const string names[] = {"horizontal", "vertical"};
    return names;
}

// One attribute a creator reports: its name, its type and how its value is written as text.
template <typename V>
struct AttributeRow
{
    const char* name;
    IViewCreator::AttrType type;
    bool (*write)(V* view, string& value, const IUIDescription* description);
    // The draw-style bit the attribute stands for, 0 for none.
    int32_t drawBit;
};

// A linear search that returns the first row whose name matches, or nullptr. The pointer refers
// into a static table, so it stays valid.
template <typename V, size_t N>
const AttributeRow<V>* findRow(const AttributeRow<V> (&rows)[N], const string& name)
{
    for (const auto& row : rows)
        if (name == row.name)
            return &row;
    return nullptr;
}

// Appends in row order without clearing what the list already holds, so the derived creator can
// add its names after the base's.
template <typename V, size_t N>
void appendNames(const AttributeRow<V> (&rows)[N], IViewCreator::StringList& names)
{
    for (const auto& row : rows)
        names.emplace_back(row.name);
}

// "free-click" has no row, so it is accepted by apply but never listed, typed or written.
const AttributeRow<CSliderBase> kSliderBaseRows[] = {
    {"mode", IViewCreator::kListType,
     [](CSliderBase* s, string& value, const IUIDescription*) {
         // The cast to int32_t means a mode beyond the table, for example 6, fails the bound check
         // and leaves value untouched.
         const auto index = static_cast<int32_t>(s->getSliderMode());
         if (index < 0 || index >= kNumSliderModeNames)
             return false; // a mode no description can name
         value = sliderModeNames()[index];
         return true;
     },
     0},
    {"orientation", IViewCreator::kListType,
     [](CSliderBase* s, string& value, const IUIDescription*) {
         // A style with neither orientation bit reports "horizontal".
         value = orientationNames()[(s->getStyle() & kVertical) ? 1 : 0];
         return true;
     },
     0},
    {"reverse-orientation", IViewCreator::kBooleanType,
     [](CSliderBase* s, string& value, const IUIDescription*) {
         // Only the end bit that matches the orientation counts. For example, kVertical|kTop
         // reports "true", while kHorizontal|kTop reports "false" because kTop is ignored for
         // horizontal sliders.
         const int32_t style = s->getStyle();
         value = UIAttributes::boolToString(((style & kVertical) && (style & kTop)) ||
                                            ((style & kHorizontal) && (style & kRight)));
         return true;
     },
     0},
    {"handle-offset", IViewCreator::kPointType,
     [](CSliderBase* s, string& value, const IUIDescription*) {
         value = UIAttributes::pointToString(s->getOffsetHandle());
         return true;
     },
     0},
    {"zoom-factor", IViewCreator::kFloatType,
     [](CSliderBase* s, string& value, const IUIDescription*) {
         value = UIAttributes::doubleToString(s->getZoomFactor());
         return true;
     },
     0},
};

// The colour attributes' getters and setters, by name.
struct ColorAttribute
{
    const char* name;
    CColor (CSlider::*get)() const;
    void (CSlider::*set)(CColor);
};
// The index into this table is the template argument of writeColor, and the last three rows of
// kSliderRows take their names from it, so those rows and this order must stay in step.
const ColorAttribute kColorAttributes[] = {
    {"draw-frame-color", &CSlider::getFrameColor, &CSlider::setFrameColor},
    {"draw-back-color", &CSlider::getBackColor, &CSlider::setBackColor},
    {"draw-value-color", &CSlider::getValueColor, &CSlider::setValueColor},
};

// One instantiation per bit gives a plain function that fits the row's write pointer. The result
// is "true" when the bit is set in the draw style.
template <int32_t bit>
bool writeDrawBit(CSlider* s, string& value, const IUIDescription*)
{
    value = UIAttributes::boolToString((s->getDrawStyle() & bit) != 0);
    return true;
}

// Returns whatever colorToString reports, so a colour it cannot express makes the whole lookup
// fail.
template <size_t index>
bool writeColor(CSlider* s, string& value, const IUIDescription* description)
{
    return UIViewCreator::colorToString((s->*kColorAttributes[index].get)(), value, description);
}

// Rows with a nonzero drawBit are exactly the ones apply maps onto the draw style. A 0 marks an
// attribute that is not a draw-style flag.
const AttributeRow<CSlider> kSliderRows[] = {
    {"handle-bitmap", IViewCreator::kBitmapType,
     [](CSlider* s, string& value, const IUIDescription* description) {
         if (CBitmap* handle = s->getHandle())
             UIViewCreator::bitmapToString(handle, value, description);
         return true; // without a handle nothing is written
     },
     0},
    {"bitmap-offset", IViewCreator::kPointType,
     [](CSlider* s, string& value, const IUIDescription*) {
         value = UIAttributes::pointToString(s->getBackgroundOffset());
         return true;
     },
     0},
    {"draw-frame", IViewCreator::kBooleanType, &writeDrawBit<CSlider::kDrawFrame>,
     CSlider::kDrawFrame},
    {"draw-back", IViewCreator::kBooleanType, &writeDrawBit<CSlider::kDrawBack>,
     CSlider::kDrawBack},
    {"draw-value", IViewCreator::kBooleanType, &writeDrawBit<CSlider::kDrawValue>,
     CSlider::kDrawValue},
    {"draw-value-from-center", IViewCreator::kBooleanType,
     &writeDrawBit<CSlider::kDrawValueFromCenter>, CSlider::kDrawValueFromCenter},
    {"draw-value-inverted", IViewCreator::kBooleanType, &writeDrawBit<CSlider::kDrawInverted>,
     CSlider::kDrawInverted},
    {"frame-width", IViewCreator::kFloatType,
     [](CSlider* s, string& value, const IUIDescription*) {
         value = UIAttributes::doubleToString(s->getFrameWidth());
         return true;
     },
     0},
    {kColorAttributes[0].name, IViewCreator::kColorType, &writeColor<0>, 0},
    {kColorAttributes[1].name, IViewCreator::kColorType, &writeColor<1>, 0},
    {kColorAttributes[2].name, IViewCreator::kColorType, &writeColor<2>, 0},
};

// The attribute's value as text into value; false for a name not among the rows or a view of
// another class.
template <typename V, size_t N>
bool writeAttribute(const AttributeRow<V> (&rows)[N], CView* view, const string& name,
                    string& value, const IUIDescription* description)
{
    // Both the cast and the lookup run before either is tested. The result is false if the view is
    // not a V, the name has no row, or the writer refuses.
    auto* v = dynamic_cast<V*>(view);
    const AttributeRow<V>* row = findRow(rows, name);
    return v && row && row->write(v, value, description);
}

// Bits are set first and cleared second, so a bit in both masks ends up cleared. For example,
// kHorizontal|kLeft with set kVertical and clear kHorizontal gives kVertical|kLeft.
void setFlags(int32_t& style, int32_t set, int32_t clear)
{
    style = (style | set) & ~clear;
}

// The one slider creator of the module.
const SliderCreator theSliderCreator;

} // namespace

//------------------------------------------------------------------------------------------------
// SliderBaseCreator

bool SliderBaseCreator::apply(CView* view, const UIAttributes& attributes,
                              const IUIDescription*) const
{
    // Returns before reading anything, so a wrong view is left untouched.
    auto* slider = dynamic_cast<CSliderBase*>(view);
    if (!slider)
        return false;

    // Read before "mode", so an explicit "mode" overrides the legacy flag when both are present.
    if (const string* freeClick = attributes.getAttributeValue("free-click"))
        slider->setSliderMode(*freeClick == "true" ? CSliderMode::FreeClick : CSliderMode::Touch);
    if (const string* mode = attributes.getAttributeValue("mode"))
    {
        // A text that matches no name leaves the current mode as it is.
        for (int32_t i = 0; i < kNumSliderModeNames; ++i)
            if (*mode == sliderModeNames()[i])
            {
                slider->setSliderMode(static_cast<CSliderMode>(i));
                break;
            }
    }
    CPoint point;
    // The offset and the zoom factor are changed only when the attribute reads. The zoom factor is
    // narrowed from double to float.
    if (attributes.getPointAttribute("handle-offset", point))
        slider->setOffsetHandle(point);
    double number;
    if (attributes.getDoubleAttribute("zoom-factor", number))
        slider->setZoomFactor(static_cast<float>(number));

    if (const string* orientation = attributes.getAttributeValue("orientation"))
    {
        int32_t style = slider->getStyle();
        // Only the exact text "vertical" selects vertical. Any other text, including an empty one,
        // selects horizontal and clears kVertical.
        if (*orientation == orientationNames()[1])
            setFlags(style, kVertical, kHorizontal);
        else
            setFlags(style, kHorizontal, kVertical);
        slider->setStyle(style);
    }
    // After the orientation, so that the reversal follows the orientation set here.
    if (const string* reverse = attributes.getAttributeValue("reverse-orientation"))
    {
        // Reads the style after the orientation step, so the end bits follow the orientation just
        // set. A style with neither orientation bit is written back unchanged.
        int32_t style = slider->getStyle();
        const bool reversed = *reverse == "true";
        // For example, vertical with "true" sets kTop and clears kBottom. Any other text sets
        // kBottom and clears kTop.
        if (style & kVertical)
            setFlags(style, reversed ? kTop : kBottom, reversed ? kBottom : kTop);
        else if (style & kHorizontal)
            setFlags(style, reversed ? kRight : kLeft, reversed ? kLeft : kRight);
        slider->setStyle(style);
    }
    return true;
}

bool SliderBaseCreator::getAttributeNames(StringList& attributeNames) const
{
    appendNames(kSliderBaseRows, attributeNames);
    return true;
}

// Names outside the base rows, "free-click" included, give kUnknownType.
IViewCreator::AttrType SliderBaseCreator::getAttributeType(const string& attributeName) const
{
    const auto* row = findRow(kSliderBaseRows, attributeName);
    return row ? row->type : kUnknownType;
}

bool SliderBaseCreator::getAttributeValue(CView* view, const string& attributeName,
                                          string& stringValue,
                                          const IUIDescription* description) const
{
    return writeAttribute(kSliderBaseRows, view, attributeName, stringValue, description);
}

// The pointers added point into the static name arrays, so they stay valid. Any other attribute
// leaves values untouched and returns false.
bool SliderBaseCreator::getPossibleListValues(const string& attributeName,
                                              ConstStringPtrList& values) const
{
    const string* names = nullptr;
    int32_t count = 0;
    if (attributeName == "mode")
    {
        names = sliderModeNames();
        count = kNumSliderModeNames;
    }
    else if (attributeName == "orientation")
    {
        names = orientationNames();
        // Matches the two entries of orientationNames.
        count = 2;
    }
    for (int32_t i = 0; i < count; ++i)
        values.push_back(&names[i]);
    return count > 0;
}

//------------------------------------------------------------------------------------------------
// SliderCreator

SliderCreator::SliderCreator()
{
    // theSliderCreator is a namespace-scope constant, so this registration runs while the module's
    // static objects are constructed.
    UIViewFactory::registerViewCreator(*this);
}

IdStringPtr SliderCreator::getViewName() const
{
    return "CSlider";
}

IdStringPtr SliderCreator::getBaseViewName() const
{
    return "CControl";
}

UTF8StringPtr SliderCreator::getDisplayName() const
{
    return "Slider";
}

CView* SliderCreator::create(const UIAttributes&, const IUIDescription*) const
{
    return new CSlider(CRect(0, 0, 0, 0), nullptr, -1, 0, 0, nullptr, nullptr, CPoint(0, 0),
                       kLeft | kHorizontal);
}

bool SliderCreator::apply(CView* view, const UIAttributes& attributes,
                          const IUIDescription* description) const
{
    auto* slider = dynamic_cast<CSlider*>(view);
    if (!slider)
        return false;

    // The handle is replaced only when stringToBitmap reports success.
    CBitmap* handle = nullptr;
    if (UIViewCreator::stringToBitmap(attributes.getAttributeValue("handle-bitmap"), handle,
                                      description))
        slider->setHandle(handle);
    CPoint point;
    if (attributes.getPointAttribute("bitmap-offset", point))
        slider->setBackgroundOffset(point);

    // The draw style is read once, each flag row updates the local copy, and the result is written
    // once. Rows with drawBit 0 are skipped.
    int32_t drawStyle = slider->getDrawStyle();
    for (const auto& row : kSliderRows)
        if (row.drawBit)
            UIViewCreator::applyStyleMask(attributes.getAttributeValue(row.name), row.drawBit,
                                          drawStyle);
    slider->setDrawStyle(drawStyle);

    double number;
    if (attributes.getDoubleAttribute("frame-width", number))
        slider->setFrameWidth(number);
    // Each colour is set through its member-function pointer only when its text converts.
    for (const auto& colorAttribute : kColorAttributes)
    {
        CColor color;
        if (UIViewCreator::stringToColor(attributes.getAttributeValue(colorAttribute.name), color,
                                         description))
            (slider->*colorAttribute.set)(color);
    }
    // The base attributes come last, and their result is the method's result.
    return SliderBaseCreator::apply(view, attributes, description);
}

bool SliderCreator::getAttributeNames(StringList& attributeNames) const
{
    // The base names come first, then the slider's own.
    SliderBaseCreator::getAttributeNames(attributeNames);
    appendNames(kSliderRows, attributeNames);
    return true;
}

IViewCreator::AttrType SliderCreator::getAttributeType(const string& attributeName) const
{
    // The slider's rows are searched first, and the base rows only for names they lack.
    const auto* row = findRow(kSliderRows, attributeName);
    return row ? row->type : SliderBaseCreator::getAttributeType(attributeName);
}

bool SliderCreator::getAttributeValue(CView* view, const string& attributeName, string& stringValue,
                                      const IUIDescription* description) const
{
    // Checked first, so a view that is not a CSlider gets false even for base attributes.
    if (!dynamic_cast<CSlider*>(view))
        return false;
    // writeAttribute repeats the lookup and the cast. The lookup here only decides which table
    // applies.
    if (findRow(kSliderRows, attributeName))
        return writeAttribute(kSliderRows, view, attributeName, stringValue, description);
    return SliderBaseCreator::getAttributeValue(view, attributeName, stringValue, description);
}

} // namespace VSTGUI
