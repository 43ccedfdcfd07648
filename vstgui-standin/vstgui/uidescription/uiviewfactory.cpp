/*
 * Keeps one module-wide list of view creators and answers each factory question by walking a
 * chain: the creator registered under a name, then the creator registered under its base view
 * name, and so on. createView picks the first creator by the "class" attribute, records that
 * creator's name on the new view, and then applies the attributes along the chain. Every later
 * query (names, values, types, list values, ranges) starts again from the name recorded on the
 * view, so it only answers for views this factory built or tagged through
 * applyCustomViewAttributeValues. Lookups are linear, in registration order, with the built-in
 * creators first.
 */
#include "vstgui/uidescription/uiviewfactory.h"

#include "vstgui/lib/cview.h"
#include "vstgui/uidescription/uiattributes.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <vector>

namespace VSTGUI {
namespace {

// Key of the view attribute that holds the creator's name pointer; getViewName reads it back, and
// every chain query starts from it.
constexpr CViewAttributeID kViewNameAttribute = makeViewAttributeID('u', 'i', 'v', 'n');
// A chain longer than this loops (a creator naming itself as its base, directly or not).
constexpr int kMaxChainLength = 32;

// Registration refuses a name already present, so find's first match is the only creator under
// that name, apart from built-ins, which are added unchecked.
struct Registry
{
    std::vector<const IViewCreator*> creators; // in order of registration
    // A std::list, so a pointer handed out to one of its strings stays valid when more names are
    // inserted; nothing here ever erases from it.
    std::list<std::string> names;              // stable text for collectRegisteredViewNames

    // A null name, or a creator whose own name is null, never matches, so a null base name ends a
    // chain.
    const IViewCreator* find(IdStringPtr name) const
    {
        if (!name)
            return nullptr;
        for (const IViewCreator* c : creators)
            if (IdStringPtr n = c->getViewName(); n && std::strcmp(n, name) == 0)
                return c;
        return nullptr;
    }
};

// The function-local static is made once, on the first call from any path, so registering or
// looking up never depends on the order in which static objects are built.
Registry& registry()
{
    // Never destroyed: creators may unregister while the module's statics go away.
    static Registry* r = [] {
        auto* created = new Registry;
        // The built-ins go in before any creator registered from outside, so under a shared name
        // the built-in wins.
        for (const IViewCreator* c : Detail::builtinViewCreators())
            created->creators.push_back(c);
        return created;
    }();
    return *r;
}

// Calls f (creator) along the chain from the creator of name; stops when f answers false.
template <typename F>
void forEachInChain(IdStringPtr name, F&& f)
{
    const IViewCreator* creator = registry().find(name);
    // Example: "CTextLabel" visits CTextLabel, CParamDisplay, CControl and CView; CView's base is
    // null, so find gives null and the walk ends. A cycle stops after kMaxChainLength calls
    // instead of looping.
    for (int i = 0; creator && i < kMaxChainLength; ++i)
    {
        if (!f(creator))
            return;
        // The base is looked up by name on each step, so an unregistered base ends the chain
        // there.
        creator = registry().find(creator->getBaseViewName());
    }
}

// Returns the answer of the last apply called: false when the name has no creator or when some
// apply refuses (for instance a view not of that creator's type); true when every creator reached
// applied.
bool applyChain(IdStringPtr name, CView* view, const UIAttributes& attributes,
                const IUIDescription* description)
{
    bool applied = false;
    forEachInChain(name, [&](const IViewCreator* c) {
        applied = c->apply(view, attributes, description);
        return applied;
    });
    return applied;
}

} // namespace

// Only a pointer is kept, so the creator must outlive its registration; a second creator with a
// name already present is silently ignored.
void UIViewFactory::registerViewCreator(const IViewCreator& viewCreator)
{
    auto& r = registry();
    if (!r.find(viewCreator.getViewName()))
        r.creators.push_back(&viewCreator);
}

// Removes by identity, not by name, and does nothing when the creator is not listed; its name
// stays in names.
void UIViewFactory::unregisterViewCreator(const IViewCreator& viewCreator)
{
    auto& creators = registry().creators;
    for (auto it = creators.begin(); it != creators.end(); ++it)
        if (*it == &viewCreator)
        {
            creators.erase(it);
            return;
        }
}

const IViewCreator* UIViewFactory::getViewCreator(IdStringPtr viewName)
{
    return registry().find(viewName);
}

// An unknown class, or a creator that makes nothing (the CControl creator has no maker), gives
// null. applyChain's result is ignored, so the view is returned even when some apply refused.
CView* UIViewFactory::createView(const UIAttributes& attributes,
                                 const IUIDescription* description) const
{
    const std::string* className = attributes.getAttributeValue("class");
    const IViewCreator* creator =
        registry().find(className ? className->c_str() : "CViewContainer");
    if (!creator)
        return nullptr;
    CView* view = creator->create(attributes, description);
    if (!view)
        return nullptr;
    IdStringPtr name = creator->getViewName();
    // Recorded before applying, so every later query on this view can rebuild the same chain.
    view->setAttribute(kViewNameAttribute, name);
    applyChain(name, view, attributes, description);
    return view;
}

bool UIViewFactory::applyAttributeValues(CView* view, const UIAttributes& attributes,
                                         const IUIDescription* description) const
{
    // A view with no recorded name (not built by this factory) gets nothing applied and false.
    IdStringPtr name = getViewName(view);
    return name && applyChain(name, view, attributes, description);
}

bool UIViewFactory::applyCustomViewAttributeValues(CView* customView, IdStringPtr baseViewName,
                                                   const UIAttributes& attributes,
                                                   const IUIDescription* description) const
{
    // The custom view is tagged with the base creator's name so later queries treat it as that
    // class; with no such creator, or no view, nothing is recorded.
    const IViewCreator* creator = registry().find(baseViewName);
    if (!customView || !creator)
        return false;
    customView->setAttribute(kViewNameAttribute, creator->getViewName());
    return applyChain(creator->getViewName(), customView, attributes, description);
}

IdStringPtr UIViewFactory::getViewName(CView* view)
{
    IdStringPtr name = nullptr;
    if (view && view->getAttribute(kViewNameAttribute, name))
        return name;
    return nullptr;
}

bool UIViewFactory::getAttributeNamesForView(CView* view, IViewCreator::StringList& names) const
{
    bool any = false;
    // Every creator in the chain adds its names, from the view's own class down to CView; true
    // when any creator reported names.
    forEachInChain(getViewName(view), [&](const IViewCreator* c) {
        any = c->getAttributeNames(names) || any;
        return true;
    });
    return any;
}

bool UIViewFactory::getAttributeValue(CView* view, const std::string& attributeName,
                                      std::string& value, const IUIDescription* description) const
{
    bool found = false;
    // The first creator that answers wins. Example: "origin" on a CTextLabel is missed by
    // CTextLabel, CParamDisplay and CControl, then answered by CView.
    forEachInChain(getViewName(view), [&](const IViewCreator* c) {
        found = c->getAttributeValue(view, attributeName, value, description);
        return !found;
    });
    return found;
}

IViewCreator::AttrType UIViewFactory::getAttributeType(CView* view,
                                                       const std::string& attributeName) const
{
    IViewCreator::AttrType type = IViewCreator::kUnknownType;
    // The walk stops at the first creator that knows the attribute; kUnknownType comes back only
    // when none does.
    forEachInChain(getViewName(view), [&](const IViewCreator* c) {
        type = c->getAttributeType(attributeName);
        return type == IViewCreator::kUnknownType;
    });
    return type;
}

bool UIViewFactory::getPossibleAttributeListValues(CView* view, const std::string& attributeName,
                                                   IViewCreator::ConstStringPtrList& values) const
{
    bool found = false;
    forEachInChain(getViewName(view), [&](const IViewCreator* c) {
        found = c->getPossibleListValues(attributeName, values);
        return !found;
    });
    return found;
}

bool UIViewFactory::getAttributeValueRange(CView* view, const std::string& attributeName,
                                           double& minValue, double& maxValue) const
{
    bool found = false;
    forEachInChain(getViewName(view), [&](const IViewCreator* c) {
        found = c->getAttributeValueRange(attributeName, minValue, maxValue);
        return !found;
    });
    return found;
}

void UIViewFactory::collectRegisteredViewNames(StringPtrList& viewNames,
                                               IdStringPtr baseClassNameFilter) const
{
    for (const IViewCreator* c : registry().creators)
    {
        bool matches = !baseClassNameFilter;
        // A creator matches when its own name or any base along its chain equals the filter.
        // Example: filter "CControl" matches CControl, CParamDisplay, CTextLabel and COnOffButton,
        // but not CView or CViewContainer.
        forEachInChain(c->getViewName(), [&](const IViewCreator* link) {
            matches = matches || std::strcmp(link->getViewName(), baseClassNameFilter) == 0;
            return !matches;
        });
        if (!matches)
            continue;
        // Each name is stored once and reused on later calls, so repeated collections hand out the
        // same pointers.
        auto& names = registry().names;
        auto it = std::find(names.begin(), names.end(), c->getViewName());
        if (it == names.end())
            it = names.insert(names.end(), c->getViewName());
        viewNames.push_back(&*it);
    }
}

} // namespace VSTGUI
