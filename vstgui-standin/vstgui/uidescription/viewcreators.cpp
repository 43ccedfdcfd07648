// The editor layer's own view creators (CView, CViewContainer, CControl, CParamDisplay,
// CTextLabel, COnOffButton) and the text conversions creators share.

#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/cfont.h"
#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/ccontrol.h"
#include "vstgui/lib/controls/cparamdisplay.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/cviewcontainer.h"
#include "vstgui/uidescription/iuidescription.h"
#include "vstgui/uidescription/uiattributes.h"
#include "vstgui/uidescription/uiviewcreator.h"
#include "vstgui/uidescription/uiviewfactory.h"

#include <cstdio>
#include <functional>
#include <list>
#include <memory>
#include <type_traits>
#include <vector>

namespace VSTGUI {
namespace UIViewCreator {

// Two hex digits per byte, in either case. Example: "#FF8000" gives red 255, green 128, blue 0 and
// the default alpha 255. Any other character returns false before color is touched.
bool parseColorLiteral(const std::string& text, CColor& color)
{
    // Only the 7-character form (no alpha) and the 9-character form (with alpha) are accepted.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        return false;
    // The alpha default matters only for the 7-character form, whose loop fills bytes 0 to 2.
    uint8_t bytes[4] = {0, 0, 0, 255};
    for (size_t i = 1; i < text.size(); i += 2)
    {
        int byte = 0;
        for (size_t j = i; j < i + 2; ++j)
        {
            const char c = text[j];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return false;
            byte = byte * 16 + digit;
        }
        // i runs 1, 3, 5, 7, so (i - 1) / 2 selects bytes 0 to 3 in red, green, blue, alpha order.
        bytes[(i - 1) / 2] = static_cast<uint8_t>(byte);
    }
    color = CColor(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

// With a description, only its getColor decides and this code parses no literal; the literal form
// is parsed only when no description is given. Empty text is transparent in both cases.
bool stringToColor(const std::string* value, CColor& color, const IUIDescription* desc)
{
    if (!value)
        return false;
    if (value->empty())
    {
        color = kTransparentCColor;
        return true;
    }
    if (desc)
        return desc->getColor(value->c_str(), color);
    return parseColorLiteral(*value, color);
}

// Never fails: a colour the description cannot name is written as hex. Example: red 255, green
// 128, blue 0, alpha 255 gives "#ff8000ff" (9 characters plus the terminator fit in the buffer).
bool colorToString(const CColor& color, std::string& string, const IUIDescription* desc)
{
    if (UTF8StringPtr name = desc ? desc->lookupColorName(color) : nullptr)
    {
        string = name;
        return true;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "#%02x%02x%02x%02x", color.red, color.green, color.blue,
                  color.alpha);
    string = buffer;
    return true;
}

// Without a description any non-empty text also gives a null bitmap, yet still returns true.
bool stringToBitmap(const std::string* value, CBitmap*& bitmap, const IUIDescription* desc)
{
    if (!value)
        return false;
    bitmap = value->empty() || !desc ? nullptr : desc->getBitmap(value->c_str());
    return true;
}

// A string-typed resource without a name, or a resource of any other type, returns false and
// leaves string untouched.
bool bitmapToString(CBitmap* bitmap, std::string& string, const IUIDescription* desc)
{
    if (!bitmap)
        return false;
    if (UTF8StringPtr name = desc ? desc->lookupBitmapName(bitmap) : nullptr)
    {
        string = name;
        return true;
    }
    const CResourceDescription& res = bitmap->getResourceDescription();
    if (res.type == CResourceDescription::kStringType && res.u.name)
        string = res.u.name;
    else if (res.type == CResourceDescription::kIntegerType)
        string = std::to_string(res.u.id);
    else
        return false;
    return true;
}

// Only the exact text "true" sets the bits; "TRUE", "1" or "yes" all clear them. Example: mask 0x4
// on style 0x5 with "yes" leaves 0x1.
void applyStyleMask(const std::string* value, int32_t mask, int32_t& style)
{
    if (!value)
        return;
    if (*value == "true")
        style |= mask;
    else
        style &= ~mask;
}

} // namespace UIViewCreator

namespace {

using string = std::string;
using AttrType = IViewCreator::AttrType;

// One attribute of views of type V: how apply reads it and getAttributeValue writes it.
template <typename V>
struct CreatorAttribute
{
    using Read = std::function<void(V*, const string&, const IUIDescription*)>;
    using Write = std::function<bool(V*, string&, const IUIDescription*)>;

    // listValues holds pointers into strings that must outlive the attribute; the tables below
    // point at the file-level name arrays.
    CreatorAttribute(const char* attributeName, AttrType attributeType, Read reader, Write writer,
                     std::vector<const string*> values = std::vector<const string*>())
        : name(attributeName), type(attributeType), read(std::move(reader)),
          write(std::move(writer)), listValues(std::move(values))
    {
    }

    const char* name;
    AttrType type;
    // A null reader makes apply skip the attribute; a null writer makes getAttributeValue answer
    // false.
    Read read;
    Write write;
    std::vector<const string*> listValues;
};

// A creator described by a table of attributes.
template <typename V>
class TableViewCreator : public ViewCreatorAdapter
{
public:
    using Attribute = CreatorAttribute<V>;

    // The names are kept as pointers, so they must stay valid as long as the creator; the
    // built-ins pass string literals.
    TableViewCreator(IdStringPtr viewName, IdStringPtr baseViewName, UTF8StringPtr shownName,
                     std::function<CView*()> maker, std::vector<Attribute> table)
        : name(viewName), baseName(baseViewName), displayName(shownName), make(std::move(maker)),
          attributes(std::move(table))
    {
    }

    IdStringPtr getViewName() const override { return name; }
    IdStringPtr getBaseViewName() const override { return baseName; }
    UTF8StringPtr getDisplayName() const override { return displayName; }
    // The attributes are not used to build the view; they come in through apply afterwards.
    CView* create(const UIAttributes&, const IUIDescription*) const override
    {
        return make ? make() : nullptr;
    }
    // Returning false for a view of another type stops applyChain, so no base creator sees that
    // view.
    bool apply(CView* view, const UIAttributes& attrs,
               const IUIDescription* description) const override
    {
        auto* v = dynamic_cast<V*>(view);
        if (!v)
            return false;
        // Only attributes present in attrs are read, in table order; a reader that cannot parse
        // its text changes nothing, and apply still answers true.
        for (const auto& a : attributes)
            if (const string* text = attrs.getAttributeValue(a.name); text && a.read)
                a.read(v, *text, description);
        return true;
    }
    // Adds only this creator's own names, and answers true even for an empty table (the on/off
    // button).
    bool getAttributeNames(StringList& names) const override
    {
        for (const auto& a : attributes)
            names.emplace_back(a.name);
        return true;
    }
    AttrType getAttributeType(const string& attributeName) const override
    {
        const Attribute* a = find(attributeName);
        return a ? a->type : kUnknownType;
    }
    bool getAttributeValue(CView* view, const string& attributeName, string& value,
                           const IUIDescription* description) const override
    {
        auto* v = dynamic_cast<V*>(view);
        const Attribute* a = find(attributeName);
        // False when the view is not a V, the name is not in this table, the attribute has no
        // writer, or the writer fails.
        return v && a && a->write && a->write(v, value, description);
    }
    bool getPossibleListValues(const string& attributeName,
                               ConstStringPtrList& values) const override
    {
        // Only list-typed rows carry values; for every other attribute the walk moves on to the
        // base creator.
        const Attribute* a = find(attributeName);
        if (!a || a->listValues.empty())
            return false;
        values.insert(values.end(), a->listValues.begin(), a->listValues.end());
        return true;
    }

private:
    // Linear search by text; with duplicate names the first row wins.
    const Attribute* find(const string& attributeName) const
    {
        for (const auto& a : attributes)
            if (attributeName == a.name)
                return &a;
        return nullptr;
    }

    IdStringPtr name;
    IdStringPtr baseName;
    UTF8StringPtr displayName;
    std::function<CView*()> make;
    std::vector<Attribute> attributes;
};

template <typename V>
using Attr = CreatorAttribute<V>;

// Row builders for the common kinds of attributes.
template <typename V>
Attr<V> boolAttr(const char* name, void (V::*set)(bool), bool (V::*get)() const)
{
    // Text that stringToBool cannot read leaves the view's setting as it was.
    return {name, IViewCreator::kBooleanType,
            [set](V* v, const string& text, const IUIDescription*) {
                bool b;
                if (UIAttributes::stringToBool(text, b))
                    (v->*set)(b);
            },
            [get](V* v, string& out, const IUIDescription*) {
                out = UIAttributes::boolToString((v->*get)());
                return true;
            }};
}

template <typename V, typename A, typename R>
Attr<V> floatAttr(const char* name, void (V::*set)(A), R (V::*get)() const)
{
    // The double is converted to the setter's parameter type with const and reference removed, so
    // a setter taking const float& gets a float.
    return {name, IViewCreator::kFloatType,
            [set](V* v, const string& text, const IUIDescription*) {
                double d;
                if (UIAttributes::stringToDouble(text, d))
                    (v->*set)(static_cast<std::decay_t<A>>(d));
            },
            [get](V* v, string& out, const IUIDescription*) {
                out = UIAttributes::doubleToString((v->*get)());
                return true;
            }};
}

template <typename V, typename A, typename R>
Attr<V> pointAttr(const char* name, void (V::*set)(A), R (V::*get)() const)
{
    return {name, IViewCreator::kPointType,
            [set](V* v, const string& text, const IUIDescription*) {
                CPoint p;
                // Text that stringToPoint cannot read leaves the view unchanged; the point is
                // passed to the setter's parameter type as it stands.
                if (UIAttributes::stringToPoint(text, p))
                    (v->*set)(p);
            },
            [get](V* v, string& out, const IUIDescription*) {
                out = UIAttributes::pointToString((v->*get)());
                return true;
            }};
}

template <typename V, typename A>
Attr<V> colorAttr(const char* name, void (V::*set)(A), CColor (V::*get)() const)
{
    // With a description, the text must be one it can turn into a colour (see stringToColor);
    // otherwise the setter is not called.
    return {name, IViewCreator::kColorType,
            [set](V* v, const string& text, const IUIDescription* desc) {
                CColor c;
                if (UIViewCreator::stringToColor(&text, c, desc))
                    (v->*set)(c);
            },
            [get](V* v, string& out, const IUIDescription* desc) {
                return UIViewCreator::colorToString((v->*get)(), out, desc);
            }};
}

template <typename V>
Attr<V> styleAttr(const char* name, int32_t mask)
{
    // The style is read, changed and written back, so the other bits keep their state; any text
    // other than "true" clears this attribute's bits.
    return {name, IViewCreator::kBooleanType,
            [mask](V* v, const string& text, const IUIDescription*) {
                int32_t style = v->getStyle();
                UIViewCreator::applyStyleMask(&text, mask, style);
                v->setStyle(style);
            },
            [mask](V* v, string& out, const IUIDescription*) {
                // Reported as true when any bit of the mask is set.
                out = UIAttributes::boolToString((v->getStyle() & mask) != 0);
                return true;
            }};
}

template <typename V>
Attr<V> bitmapAttr(const char* name, void (CView::*set)(CBitmap*), CBitmap* (CView::*get)() const)
{
    // The setter is always called, so text naming no bitmap (or an empty text) clears the
    // background.
    return {name, IViewCreator::kBitmapType,
            [set](V* v, const string& text, const IUIDescription* desc) {
                CBitmap* bitmap = nullptr;
                UIViewCreator::stringToBitmap(&text, bitmap, desc);
                (v->*set)(bitmap);
            },
            [get](V* v, string& out, const IUIDescription* desc) {
                if (CBitmap* bitmap = (v->*get)())
                    UIViewCreator::bitmapToString(bitmap, out, desc);
                return true;
            }};
}

// "origin" and "size" together give one rectangle, applied once.
class ViewCreator : public TableViewCreator<CView>
{
public:
    // The two geometry rows have no reader, so the table's apply skips them, and the override
    // below applies them together.
    ViewCreator()
        : TableViewCreator<CView>(
              "CView", nullptr, "View", [] { return new CView(CRect()); },
              {
                  {"origin", kPointType, nullptr,
                   [](CView* v, string& out, const IUIDescription*) {
                       out = UIAttributes::pointToString(v->getViewSize().getTopLeft());
                       return true;
                   }},
                  {"size", kPointType, nullptr,
                   [](CView* v, string& out, const IUIDescription*) {
                       out = UIAttributes::pointToString(v->getViewSize().getSize());
                       return true;
                   }},
                  bitmapAttr<CView>("bitmap", &CView::setBackground, &CView::getBackground),
                  bitmapAttr<CView>("disabled-bitmap", &CView::setDisabledBackground,
                                    &CView::getDisabledBackground),
                  boolAttr<CView>("transparent", &CView::setTransparency, &CView::getTransparency),
                  boolAttr<CView>("mouse-enabled", &CView::setMouseEnabled,
                                  &CView::getMouseEnabled),
                  boolAttr<CView>("wants-focus", &CView::setWantsFocus, &CView::wantsFocus),
                  floatAttr<CView>("opacity", &CView::setAlphaValue, &CView::getAlphaValue),
              })
    {
    }

    bool apply(CView* view, const UIAttributes& attrs,
               const IUIDescription* description) const override
    {
        // The table rows (bitmaps, flags, opacity) are applied first; a null view returns false
        // here and ends the chain.
        if (!TableViewCreator<CView>::apply(view, attrs, description))
            return false;
        // Example: a view at (0, 0, 0, 0) with origin "10, 20" and size "100, 50" becomes (10, 20,
        // 110, 70): moveTo keeps the size and setSize keeps the top-left corner.
        CRect r = view->getViewSize();
        CPoint p;
        if (attrs.getPointAttribute("origin", p))
            r.moveTo(p);
        if (attrs.getPointAttribute("size", p))
            r.setSize(p);
        // The size and the mouseable area are set only when the rectangle changed, and both get
        // the same rectangle.
        if (r != view->getViewSize())
        {
            view->setViewSize(r, false);
            view->setMouseableArea(r);
        }
        return true;
    }
};

// The position of each name is the enum value it stands for; the readers cast the index and the
// writers index with the value, so the order must follow the enums.
const string kDrawStyleNames[] = {"stroked", "filled", "filled and stroked"};
const string kAlignmentNames[] = {"left", "center", "right"};

TableViewCreator<CViewContainer>* makeContainerCreator()
{
    using V = CViewContainer;
    return new TableViewCreator<V>(
        "CViewContainer", "CView", "View Container", [] { return new CViewContainer(CRect()); },
        {
            colorAttr<V>("background-color", &V::setBackgroundColor, &V::getBackgroundColor),
            {"background-color-draw-style",
             IViewCreator::kListType,
             [](V* v, const string& text, const IUIDescription*) {
                 // Text that matches no name leaves the draw style unchanged.
                 for (int i = 0; i < 3; ++i)
                     if (text == kDrawStyleNames[i])
                         v->setBackgroundColorDrawStyle(static_cast<CDrawStyle>(i));
             },
             [](V* v, string& out, const IUIDescription*) {
                 out = kDrawStyleNames[v->getBackgroundColorDrawStyle()];
                 return true;
             },
             {&kDrawStyleNames[0], &kDrawStyleNames[1], &kDrawStyleNames[2]}},
            pointAttr<V>("background-offset", &V::setBackgroundOffset, &V::getBackgroundOffset),
        });
}

TableViewCreator<CControl>* makeControlCreator()
{
    using V = CControl;
    // No maker, so a node of class "CControl" builds nothing; this creator serves only as a base
    // in the chains of CParamDisplay and COnOffButton.
    return new TableViewCreator<V>(
        "CControl", "CView", "Control", nullptr,
        {
            // An empty tag text: no tag and no listener. A name of the description's tags (or
            // a number): the listener the description gives for the name, then the tag.
            {"control-tag", IViewCreator::kTagType,
             [](V* v, const string& text, const IUIDescription* desc) {
                 if (text.empty())
                 {
                     v->setListener(nullptr);
                     v->setTag(-1);
                     return;
                 }
                 // A tag name is tried first, then a number. Example: "42", when the description
                 // has no tag of that name, gives tag 42; text that is neither a tag name nor a
                 // number, or the number -1, changes nothing.
                 int32_t tag = desc ? desc->getTagForName(text.c_str()) : -1;
                 if (tag == -1)
                 {
                     int32_t number;
                     if (UIAttributes::stringToInteger(text, number))
                         tag = number;
                 }
                 if (tag == -1)
                     return;
                 // The listener is asked for under the same text, so a numeric tag gets whatever
                 // the description gives for that text, possibly null.
                 v->setListener(desc ? desc->getControlListener(text.c_str()) : nullptr);
                 v->setTag(tag);
             },
             [](V* v, string& out, const IUIDescription* desc) {
                 // -1 marks no tag and writes empty text; a tag the description can name is
                 // written by name, else as a number.
                 if (v->getTag() == -1)
                     out.clear();
                 else if (UTF8StringPtr name =
                              desc ? desc->lookupControlTagName(v->getTag()) : nullptr)
                     out = name;
                 else
                     out = UIAttributes::integerToString(v->getTag());
                 return true;
             }},
            floatAttr<V>("min-value", &V::setMin, &V::getMin),
            floatAttr<V>("max-value", &V::setMax, &V::getMax),
            floatAttr<V>("default-value", &V::setDefaultValue, &V::getDefaultValue),
            floatAttr<V>("wheel-inc-value", &V::setWheelInc, &V::getWheelInc),
        });
}

TableViewCreator<CParamDisplay>* makeParamDisplayCreator()
{
    using V = CParamDisplay;
    return new TableViewCreator<V>(
        "CParamDisplay", "CControl", "Parameter Display", [] { return new CParamDisplay(CRect()); },
        {
            {"font", IViewCreator::kFontType,
             [](V* v, const string& text, const IUIDescription* desc) {
                 // A font name the description does not know leaves the current font.
                 if (CFontRef font = desc ? desc->getFont(text.c_str()) : nullptr)
                     v->setFont(font);
             },
             [](V* v, string& out, const IUIDescription* desc) {
                 UTF8StringPtr name = desc ? desc->lookupFontName(v->getFont()) : nullptr;
                 if (name)
                     out = name;
                 // False when there is no description or it has no name for the font, so the walk
                 // moves on to base creators.
                 return name != nullptr;
             }},
            colorAttr<V>("font-color", &V::setFontColor, &V::getFontColor),
            colorAttr<V>("back-color", &V::setBackColor, &V::getBackColor),
            colorAttr<V>("frame-color", &V::setFrameColor, &V::getFrameColor),
            colorAttr<V>("shadow-color", &V::setShadowColor, &V::getShadowColor),
            floatAttr<V>("frame-width", &V::setFrameWidth, &V::getFrameWidth),
            floatAttr<V>("round-rect-radius", &V::setRoundRectRadius, &V::getRoundRectRadius),
            pointAttr<V>("text-inset", &V::setTextInset, &V::getTextInset),
            {"text-alignment",
             IViewCreator::kListType,
             [](V* v, const string& text, const IUIDescription*) {
                 for (int i = 0; i < 3; ++i)
                     if (text == kAlignmentNames[i])
                         v->setHoriAlign(static_cast<CHoriTxtAlign>(i));
             },
             [](V* v, string& out, const IUIDescription*) {
                 out = kAlignmentNames[v->getHoriAlign()];
                 return true;
             },
             {&kAlignmentNames[0], &kAlignmentNames[1], &kAlignmentNames[2]}},
            {"value-precision", IViewCreator::kIntegerType,
             [](V* v, const string& text, const IUIDescription*) {
                 int32_t n;
                 // Values outside 0 to 255 are ignored so the cast to uint8_t cannot wrap.
                 if (UIAttributes::stringToInteger(text, n) && n >= 0 && n <= 255)
                     v->setPrecision(static_cast<uint8_t>(n));
             },
             [](V* v, string& out, const IUIDescription*) {
                 out = UIAttributes::integerToString(v->getPrecision());
                 return true;
             }},
            boolAttr<V>("font-antialias", &V::setAntialias, &V::getAntialias),
            styleAttr<V>("style-no-frame", kNoFrame),
            styleAttr<V>("style-no-text", kNoTextStyle),
            styleAttr<V>("style-no-draw", kNoDrawStyle),
            styleAttr<V>("style-round-rect", kRoundRectStyle),
            styleAttr<V>("style-shadow-text", kShadowText),
            styleAttr<V>("style-3D-in", k3DIn),
            styleAttr<V>("style-3D-out", k3DOut),
        });
}

TableViewCreator<CTextLabel>* makeTextLabelCreator()
{
    using V = CTextLabel;
    return new TableViewCreator<V>(
        "CTextLabel", "CParamDisplay", "Label", [] { return new CTextLabel(CRect()); },
        {
            {"title", IViewCreator::kStringType,
             [](V* v, const string& text, const IUIDescription*) { v->setText(UTF8String(text)); },
             [](V* v, string& out, const IUIDescription*) {
                 out = v->getText().getString();
                 return true;
             }},
        });
}

TableViewCreator<COnOffButton>* makeOnOffButtonCreator()
{
    // Empty table: every attribute of a button is applied by the CControl and CView creators along
    // its chain.
    return new TableViewCreator<COnOffButton>("COnOffButton", "CControl", "OnOff Button",
                                              [] { return new COnOffButton(CRect()); }, {});
}

} // namespace

namespace Detail {

const std::list<const IViewCreator*>& builtinViewCreators()
{
    // Made before the registry (which lists them when it is made) and so destroyed after it,
    // when the module's static objects go.
    struct Creators
    {
        Creators()
        {
            // Each creator is made with new and handed to owned in the same pass; list gives the
            // registry the same creators in this order.
            for (IViewCreator* c : {static_cast<IViewCreator*>(new ViewCreator()),
                                    static_cast<IViewCreator*>(makeContainerCreator()),
                                    static_cast<IViewCreator*>(makeControlCreator()),
                                    static_cast<IViewCreator*>(makeParamDisplayCreator()),
                                    static_cast<IViewCreator*>(makeTextLabelCreator()),
                                    static_cast<IViewCreator*>(makeOnOffButtonCreator())})
            {
                owned.emplace_back(c);
                list.push_back(c);
            }
        }
        // Owns the creators; the registry and the list only point at them.
        std::vector<std::unique_ptr<IViewCreator>> owned;
        std::list<const IViewCreator*> list;
    };
    // Made on the first call, which happens when the registry is first built.
    static const Creators creators;
    return creators.list;
}

} // namespace Detail
} // namespace VSTGUI
