#pragma once
// IViewCreator: makes views of one class for the view factory, applies a UI description's
// attributes to them and reports their attributes as text. ViewCreatorAdapter answers the
// optional questions with "nothing".

#include "vstgui/lib/vstguifwd.h"

#include <list>
#include <string>

namespace VSTGUI {

class IViewCreator
{
public:
    using string = std::string;
    using StringList = std::list<string>;
    using ConstStringPtrList = std::list<const string*>;

    enum AttrType
    {
        kUnknownType,
        kBooleanType,
        kIntegerType,
        kFloatType,
        kStringType,
        kColorType,
        kFontType,
        kBitmapType,
        kPointType,
        kRectType,
        kTagType,
        kListType,
        kGradientType
    };

    virtual ~IViewCreator() noexcept = default;

    // The class name views of this creator have in a description ("class"), and the class
    // whose creator applies the remaining attributes (null: none).
    virtual IdStringPtr getViewName() const = 0;
    virtual IdStringPtr getBaseViewName() const = 0;
    // A new view (one reference, the caller's); may be null for a class that is only a base.
    virtual CView* create(const UIAttributes& attributes,
                          const IUIDescription* description) const = 0;
    // Applies this creator's attributes; false stops the chain of base creators.
    virtual bool apply(CView* view, const UIAttributes& attributes,
                       const IUIDescription* description) const = 0;
    // Appends this creator's own attribute names.
    virtual bool getAttributeNames(StringList& attributeNames) const = 0;
    virtual AttrType getAttributeType(const string& attributeName) const = 0;
    virtual bool getAttributeValue(CView* view, const string& attributeName, string& stringValue,
                                   const IUIDescription* description) const = 0;
    virtual bool getPossibleListValues(const string& attributeName,
                                       ConstStringPtrList& values) const = 0;
    virtual bool getAttributeValueRange(const string& attributeName, double& minValue,
                                        double& maxValue) const = 0;
    virtual UTF8StringPtr getDisplayName() const = 0;
};

class ViewCreatorAdapter : public IViewCreator
{
public:
    bool apply(CView*, const UIAttributes&, const IUIDescription*) const override { return true; }
    bool getAttributeNames(StringList&) const override { return true; }
    AttrType getAttributeType(const string&) const override { return kUnknownType; }
    bool getAttributeValue(CView*, const string&, string&, const IUIDescription*) const override
    {
        return false;
    }
    bool getPossibleListValues(const string&, ConstStringPtrList&) const override { return false; }
    bool getAttributeValueRange(const string&, double&, double&) const override { return false; }
    UTF8StringPtr getDisplayName() const override { return getViewName(); }
};

} // namespace VSTGUI
