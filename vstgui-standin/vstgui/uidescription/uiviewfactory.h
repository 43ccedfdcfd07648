#pragma once
// UIViewFactory: the module-wide registry of view creators, keyed by their view names (the
// first creator registered under a name wins), and the view factory that uses it.
//
// Building a view: the creator of the "class" attribute (none: "CViewContainer") creates it, its
// view name is recorded on the view, then that creator applies the attributes, then the creator
// of its base view name, and so on, until an apply answers false or a creator has no base.
// The editor layer's own creators (CView, CViewContainer, CControl, CParamDisplay, CTextLabel,
// COnOffButton) are registered the first time the registry is used, so they never depend on
// the order of static construction.

#include "vstgui/uidescription/iviewcreator.h"
#include "vstgui/uidescription/iviewfactory.h"

#include <list>
#include <string>

namespace VSTGUI {

class UIViewFactory : public IViewFactory
{
public:
    using StringPtrList = std::list<const std::string*>;

    UIViewFactory() = default;

    static void registerViewCreator(const IViewCreator& viewCreator);
    static void unregisterViewCreator(const IViewCreator& viewCreator);

    CView* createView(const UIAttributes& attributes,
                      const IUIDescription* description) const override;
    bool applyAttributeValues(CView* view, const UIAttributes& attributes,
                              const IUIDescription* description) const override;
    bool applyCustomViewAttributeValues(CView* customView, IdStringPtr baseViewName,
                                        const UIAttributes& attributes,
                                        const IUIDescription* description) const override;

    // The class name recorded on a view the factory built; null for others.
    static IdStringPtr getViewName(CView* view);
    // Questions answered along the view's chain of creators.
    bool getAttributeNamesForView(CView* view, IViewCreator::StringList& names) const;
    bool getAttributeValue(CView* view, const std::string& attributeName, std::string& value,
                           const IUIDescription* description) const;
    IViewCreator::AttrType getAttributeType(CView* view, const std::string& attributeName) const;
    bool getPossibleAttributeListValues(CView* view, const std::string& attributeName,
                                        IViewCreator::ConstStringPtrList& values) const;
    bool getAttributeValueRange(CView* view, const std::string& attributeName, double& minValue,
                                double& maxValue) const;
    // The registered view names (with a filter: only those whose chain holds that name).
    void collectRegisteredViewNames(StringPtrList& viewNames,
                                    IdStringPtr baseClassNameFilter = nullptr) const;
    // The creator registered under a name, or null.
    static const IViewCreator* getViewCreator(IdStringPtr viewName);
};

namespace Detail {
// The editor layer's own creators, in registration order.
const std::list<const IViewCreator*>& builtinViewCreators();
} // namespace Detail

} // namespace VSTGUI
