/*
 * Holds a parsed UI description and builds view trees from its templates. parse or parseText first
 * clears everything, then Impl::read turns the JSON into tables of bitmaps, fonts, colours,
 * control tags, variables and templates. It drops the whole template set when a size or nesting
 * check fails, and records other problems in a diagnostics list instead of stopping. createView
 * walks a template's node tree through buildNode, which asks the controller and then the view
 * factory for each view, nests the children, gives sub-controllers to their views, and caps both
 * template nesting and views per build. Name lookups search the file's entries before the built-in
 * colours and fonts.
 */
#include "vstgui/uidescription/uidescription.h"

#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/cfont.h"
#include "vstgui/lib/cview.h"
#include "vstgui/lib/cviewcontainer.h"
#include "vstgui/lib/iviewlistener.h"
#include "vstgui/lib/vstguiinit.h"
#include "vstgui/uidescription/detail/uijsonreader.h"
#include "vstgui/uidescription/icontroller.h"
#include "vstgui/uidescription/uiviewcreator.h"
#include "vstgui/uidescription/uiviewfactory.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace VSTGUI {

// A node carrying an attribute of this name makes buildNode ask the controller for the view before
// the factory.
IdStringPtr IUIDescription::kCustomViewName = "custom-view-name";

namespace {

using Detail::UIJsonNode;

// A view's attributes together with its child nodes, held by value so that each template is one
// self-contained tree.
struct ViewNode
{
    UIAttributes attributes;
    std::vector<ViewNode> children;
};

struct Template
{
    std::string name;
    ViewNode node;
};

struct BitmapEntry
{
    std::string name;
    std::string path;
    SharedPointer<CBitmap> bitmap; // made on first use
    // Set once loading fails, so getBitmap tries each file at most once and notes that failure
    // only once.
    bool failed = false;
};

struct ColorEntry
{
    std::string name;
    CColor color;
};

// Searched after the file's colours, so a file colour of the same name wins in both getColor and
// lookupColorName.
const ColorEntry kBuiltinColors[] = {
    {"~ BlackCColor", kBlackCColor},     {"~ WhiteCColor", kWhiteCColor},
    {"~ GreyCColor", kGreyCColor},       {"~ RedCColor", kRedCColor},
    {"~ GreenCColor", kGreenCColor},     {"~ BlueCColor", kBlueCColor},
    {"~ YellowCColor", kYellowCColor},   {"~ CyanCColor", kCyanCColor},
    {"~ MagentaCColor", kMagentaCColor}, {"~ TransparentCColor", kTransparentCColor},
};

struct BuiltinFont
{
    std::string name;
    CFontRef font;
};

const BuiltinFont kBuiltinFonts[] = {
    {"~ SystemFont", kSystemFont},
    {"~ NormalFontVeryBig", kNormalFontVeryBig},
    {"~ NormalFontBig", kNormalFontBig},
    {"~ NormalFont", kNormalFont},
    {"~ NormalFontSmall", kNormalFontSmall},
    {"~ NormalFontSmaller", kNormalFontSmaller},
    {"~ NormalFontVerySmall", kNormalFontVerySmall},
    {"~ SymbolFont", kSymbolFont},
};

// Appends pointers into the given table; for the description's own tables they stay valid only
// until the next parse clears them.
template <typename Entries, typename NameOf>
void appendNames(std::list<const std::string*>& names, const Entries& entries, NameOf nameOf)
{
    for (const auto& e : entries)
        names.push_back(nameOf(e));
}

} // namespace

struct UIDescription::Impl
{
    CResourceDescription file;
    std::string filePath;
    // Takes the place of ownFactory whenever it is non-null.
    IViewFactory* externalFactory = nullptr;
    UIViewFactory ownFactory;
    bool parsed = false;

    std::vector<Template> templates;
    std::unordered_map<std::string, size_t> templateIndex; // the first template of each name
    std::vector<BitmapEntry> bitmaps;
    std::vector<std::pair<std::string, SharedPointer<CFontDesc>>> fonts;
    std::vector<ColorEntry> colors;
    std::vector<std::pair<std::string, int32_t>> controlTags;
    std::vector<std::pair<std::string, std::string>> variables;

    // Mutable so that const lookups and builds can record problems; only a new parse clears it.
    mutable std::vector<std::string> diagnostics;
    // The controller of the build under way; buildNode swaps in a node's sub-controller for that
    // node's descendants and restores the outer one afterwards.
    mutable IController* controller = nullptr;
    // Names of the templates currently being built, outermost first, used both to detect
    // self-inclusion and to limit depth.
    mutable std::vector<std::string> templatesInProgress;
    mutable size_t viewsBuilt = 0; // nodes, in the build under way

    const IViewFactory* factory() const { return externalFactory ? externalFactory : &ownFactory; }
    void note(std::string message) const { diagnostics.push_back(std::move(message)); }

    // Leaves file, filePath and the factories alone, so the same description can be parsed again.
    void clear()
    {
        parsed = false;
        templates.clear();
        templateIndex.clear();
        bitmaps.clear();
        fonts.clear();
        colors.clear();
        controlTags.clear();
        variables.clear();
        diagnostics.clear();
    }

    bool read(const std::string& text);
    void readViewNode(const UIJsonNode& json, ViewNode& node, const std::string& where);
    bool checkTemplateSizes() const;
    bool checkTemplateNesting() const;
    const Template* findTemplate(const std::string& name) const;
    // ownSubController false: the view built takes no sub-controller of its own (the including
    // node has one).
    CView* buildTemplate(const std::string& name, const UIDescription* desc,
                         bool ownSubController = true) const;
    CView* buildNode(const ViewNode& node, const UIDescription* desc,
                     bool ownSubController = true) const;
    // Gives the view its sub-controller, which it owns from then on.
    static void storeSubController(CView* view, IController* subController);
};

// A bad single entry is noted and skipped. Only unreadable JSON, a missing top-level object or a
// failed template check make the read fail, and in the last case the other tables stay filled even
// though parse then reports false.
bool UIDescription::Impl::read(const std::string& text)
{
    UIJsonNode root;
    std::string error;
    if (!Detail::readUIJson(text, root, error))
    {
        note("\"" + filePath + "\" is not valid: " + error);
        return false;
    }
    const UIJsonNode* desc = root.child("vstgui-ui-description");
    if (!desc || desc->isArray)
    {
        note("\"" + filePath + "\" holds no \"vstgui-ui-description\" object");
        return false;
    }
    if (const UIJsonNode* node = desc->child("bitmaps"))
    {
        for (const auto& b : node->children)
        {
            const auto path = std::find_if(b.values.begin(), b.values.end(),
                                           [](const auto& v) { return v.first == "path"; });
            // A missing or empty path skips the bitmap; plain values directly under "bitmaps" are
            // noted as well.
            if (path == b.values.end() || path->second.empty())
                note("bitmap \"" + b.name + "\" has no \"path\"");
            else
                bitmaps.push_back({b.name, path->second, nullptr, false});
        }
        for (const auto& v : node->values)
            note("bitmap \"" + v.first + "\" is not an object with a \"path\"");
    }
    if (const UIJsonNode* node = desc->child("fonts"))
    {
        for (const auto& f : node->children)
        {
            UIAttributes a;
            for (const auto& v : f.values)
                a.setAttribute(v.first, v.second);
            const std::string* family = a.getAttributeValue("font-name");
            double size = 12.;
            // The size stays 12 when it is absent or unreadable, because getDoubleAttribute leaves
            // it untouched. A style flag counts only when its text is exactly "true": "bold":
            // "yes" adds nothing and is not noted.
            if (a.hasAttribute("size") && !a.getDoubleAttribute("size", size))
                note("font \"" + f.name + "\" has an unreadable \"size\"");
            int32_t style = 0;
            bool on = false;
            style |= a.getBooleanAttribute("bold", on) && on ? kBoldFace : 0;
            style |= a.getBooleanAttribute("italic", on) && on ? kItalicFace : 0;
            style |= a.getBooleanAttribute("underline", on) && on ? kUnderlineFace : 0;
            style |= a.getBooleanAttribute("strike-through", on) && on ? kStrikethroughFace : 0;
            fonts.emplace_back(
                f.name,
                makeOwned<CFontDesc>(family ? UTF8String(*family) : UTF8String(), size, style));
        }
    }
    if (const UIJsonNode* node = desc->child("colors"))
    {
        for (const auto& v : node->values)
        {
            CColor color;
            if (UIViewCreator::parseColorLiteral(v.second, color))
                colors.push_back({v.first, color});
            else
                note("colour \"" + v.first + "\" is not \"#rrggbb\" or \"#rrggbbaa\": \"" +
                     v.second + "\"");
        }
    }
    if (const UIJsonNode* node = desc->child("control-tags"))
    {
        for (const auto& v : node->values)
        {
            int32_t tag;
            // Blanks around the digits are allowed, so " 7" gives 7, while "7.0" or "0x7" is noted
            // and left out.
            if (UIAttributes::stringToInteger(v.second, tag))
                controlTags.emplace_back(v.first, tag);
            else
                note("control tag \"" + v.first + "\" is not a number: \"" + v.second + "\"");
        }
    }
    if (const UIJsonNode* node = desc->child("variables"))
        variables = node->values;
    if (const UIJsonNode* node = desc->child("templates"))
    {
        for (const auto& t : node->children)
        {
            // emplace keeps an existing key, so of two templates with one name only the first is
            // found by name, while both are stored and listed.
            templateIndex.emplace(t.name, templates.size());
            templates.push_back({t.name, {}});
            readViewNode(t, templates.back().node, "template \"" + t.name + "\"");
        }
    }
    // On failure every template is dropped, so none can be built from a description that failed
    // the checks.
    if (!checkTemplateSizes() || !checkTemplateNesting())
    {
        templates.clear();
        templateIndex.clear();
        return false;
    }
    return true;
}

// Each template's "size" is a window's size, as two numbers (checked here before anything
// converts them to integers).
bool UIDescription::Impl::checkTemplateSizes() const
{
    for (const auto& t : templates)
    {
        CPoint size;
        if (!t.node.attributes.getPointAttribute("size", size))
            continue; // none or unreadable: the default size
        const auto fits = [](double extent) {
            return extent >= 0. && extent <= kMaxTemplateExtent; // false for NaN
        };
        if (!fits(size.x) || !fits(size.y))
        {
            note("template \"" + t.name + "\": \"size\" \"" +
                 *t.node.attributes.getAttributeValue("size") + "\" is no window size (0 to " +
                 UIAttributes::doubleToString(kMaxTemplateExtent) + " each way)");
            return false;
        }
    }
    return true;
}

// The longest chain of templates built one inside the other, found without recursion. An
// inclusion that comes back to a template of the chain is cut where it is built, so it adds
// nothing here.
bool UIDescription::Impl::checkTemplateNesting() const
{
    // Works in two passes: it first gathers each template's direct inclusions, then runs a
    // depth-first search over them with an explicit stack.
    const size_t count = templates.size();
    // The templates each one includes (a node naming a template is that template's view; its
    // own children are not built).
    std::vector<std::vector<size_t>> includes(count);
    std::vector<const ViewNode*> pending;
    for (size_t i = 0; i < count; ++i)
    {
        pending.assign(1, &templates[i].node);
        while (!pending.empty())
        {
            const ViewNode* node = pending.back();
            pending.pop_back();
            if (const std::string* name = node->attributes.getAttributeValue("template"))
            {
                // An inclusion of an unknown name is ignored here; buildTemplate notes it when a
                // build reaches it.
                if (const auto found = templateIndex.find(*name); found != templateIndex.end())
                    includes[i].push_back(found->second);
                continue;
            }
            for (const auto& child : node->children)
                pending.push_back(&child);
        }
    }

    // Meeting a kOnChain template again means a cycle; it is skipped, since buildTemplate cuts
    // such a chain where it comes back.
    enum : uint8_t
    {
        kUnseen,
        kOnChain,
        kMeasured
    };
    std::vector<uint8_t> state(count, kUnseen);
    // The number of templates in the longest chain from this one down, itself included: if A
    // includes B and B includes C, then C is 1, B is 2 and A is 3.
    std::vector<size_t> depth(count, 1);
    std::vector<std::pair<size_t, size_t>> chain; // a template and its next inclusion to visit
    for (size_t start = 0; start < count; ++start)
    {
        if (state[start] != kUnseen)
            continue;
        state[start] = kOnChain;
        chain.emplace_back(start, 0);
        while (!chain.empty())
        {
            const size_t t = chain.back().first;
            if (chain.back().second < includes[t].size())
            {
                // The post-increment moves the frame on before descending, so when this frame is
                // on top again it resumes at the next inclusion.
                const size_t inner = includes[t][chain.back().second++];
                if (state[inner] == kUnseen)
                {
                    state[inner] = kOnChain;
                    chain.emplace_back(inner, 0);
                }
                else if (state[inner] == kMeasured)
                    depth[t] = std::max(depth[t], depth[inner] + 1);
                continue;
            }
            // All of this template's inclusions are done, so its depth is final; it is checked
            // against the limit and then passed up to the template that included it.
            state[t] = kMeasured;
            chain.pop_back();
            if (depth[t] > kMaxTemplateNesting)
            {
                note("template \"" + templates[t].name + "\" includes templates nested more than " +
                     std::to_string(kMaxTemplateNesting) + " deep");
                return false;
            }
            if (!chain.empty())
                depth[chain.back().first] = std::max(depth[chain.back().first], depth[t] + 1);
        }
    }
    return true;
}

// where only labels notes and is passed unchanged to descendants. A repeated attribute name keeps
// its last value at the position where it first appeared.
void UIDescription::Impl::readViewNode(const UIJsonNode& json, ViewNode& node,
                                       const std::string& where)
{
    if (const UIJsonNode* attributes = json.child("attributes"))
        for (const auto& v : attributes->values)
            node.attributes.setAttribute(v.first, v.second);
    if (const UIJsonNode* children = json.child("children"))
    {
        for (const auto& c : children->children)
        {
            node.children.emplace_back();
            readViewNode(c, node.children.back(), where);
        }
        if (!children->values.empty())
            note(where + ": a child that is a string, not a view, is left out");
    }
}

const Template* UIDescription::Impl::findTemplate(const std::string& name) const
{
    const auto found = templateIndex.find(name);
    return found != templateIndex.end() ? &templates[found->second] : nullptr;
}

CView* UIDescription::Impl::buildTemplate(const std::string& name, const UIDescription* desc,
                                          bool ownSubController) const
{
    // Refuses, with a note and a null result, an unknown name, a template already being built, or
    // a stack already at kMaxTemplateNesting. Otherwise the name is pushed and popped around
    // buildNode, so the stack mirrors the recursion.
    const Template* t = findTemplate(name);
    if (!t)
    {
        note("there is no template \"" + name + "\"");
        return nullptr;
    }
    if (std::find(templatesInProgress.begin(), templatesInProgress.end(), name) !=
        templatesInProgress.end())
    {
        note("template \"" + name + "\" includes itself");
        return nullptr;
    }
    if (templatesInProgress.size() >= kMaxTemplateNesting)
    {
        // Past the check at reading, only a chain that comes back on itself (or a controller
        // building views of its own inside a build) gets here.
        note("template \"" + name + "\" is nested more than " +
             std::to_string(kMaxTemplateNesting) + " deep: left out");
        return nullptr;
    }
    templatesInProgress.push_back(name);
    CView* view = buildNode(t->node, desc, ownSubController);
    templatesInProgress.pop_back();
    return view;
}

CView* UIDescription::Impl::buildNode(const ViewNode& node, const UIDescription* desc,
                                      bool ownSubController) const
{
    // Only the call that finds the count exactly at the limit writes the note; the post-increment
    // keeps counting, so later calls stay quiet.
    if (viewsBuilt >= kMaxViewsBuilt)
    {
        if (viewsBuilt++ == kMaxViewsBuilt)
            note("more than " + std::to_string(kMaxViewsBuilt) +
                 " views in one build: the rest are left out");
        return nullptr;
    }
    ++viewsBuilt;
    const UIAttributes& attributes = node.attributes;
    IController* subController = nullptr;
    IController* outerController = controller;
    const std::string* name = attributes.getAttributeValue("sub-controller");
    // A sub-controller is made only when the node names one, the node may have its own and a
    // controller exists; a null result leaves the outer controller in charge.
    if (name && ownSubController)
    {
        if (controller)
            subController = controller->createSubController(name->c_str(), desc);
        if (subController)
            controller = subController;
    }

    CView* view = nullptr;
    // A node naming a template becomes that template's view with this node's attributes applied on
    // top; the node's own children are not built.
    if (const std::string* templateName = attributes.getAttributeValue("template"))
    {
        // The template's root takes none of its own when this node or one that included it has
        // one, however many inclusions lead to the root that names it.
        view = buildTemplate(*templateName, desc, ownSubController && subController == nullptr);
        if (view)
            factory()->applyAttributeValues(view, attributes, desc);
    }
    else
    {
        // The controller may make the view only when the node carries the custom view name; the
        // factory then applies the attributes through the chain of the node's class, or "CView"
        // when none is given.
        if (controller && attributes.hasAttribute(kCustomViewName))
        {
            view = controller->createView(attributes, desc);
            if (view)
            {
                const std::string* className = attributes.getAttributeValue("class");
                factory()->applyCustomViewAttributeValues(
                    view, className ? className->c_str() : "CView", attributes, desc);
            }
        }
        // Reached when there is no controller, no custom name, or the controller made no view.
        if (!view)
            view = factory()->createView(attributes, desc);
        if (!view)
        {
            const std::string* className = attributes.getAttributeValue("class");
            note("no view of class \"" + (className ? *className : std::string()) +
                 "\" can be made: an empty container takes its place");
            // A copy with only the class replaced, so the node's other attributes still reach the
            // container.
            UIAttributes fallback(attributes);
            fallback.setAttribute("class", "CViewContainer");
            view = factory()->createView(fallback, desc);
        }
        if (view)
        {
            CViewContainer* container = view->asViewContainer();
            for (const auto& childNode : node.children)
            {
                // Children are built with ownSubController true again, because the suppression
                // covers only the root of an included template.
                CView* child = buildNode(childNode, desc);
                if (!child)
                    continue;
                if (container)
                    container->addView(child);
                else
                {
                    note("a view that is not a container cannot hold children: one is left out");
                    // Releases the child made for this node, since no container takes it.
                    child->forget();
                }
            }
            if (controller)
                view = controller->verifyView(view, attributes, desc);
        }
    }

    if (subController)
    {
        // The outer controller comes back before returning; with no view to own the
        // sub-controller, it is deleted here.
        controller = outerController;
        if (view)
            storeSubController(view, subController);
        else
            deleteController(subController);
    }
    return view;
}

namespace {

// Owns a controller until the view it listens to is deleted.
class ControllerKeeper final : public ViewListenerAdapter
{
public:
    explicit ControllerKeeper(IController* owned) : controller(owned) {}
    // Unregisters before deleting itself, so the view keeps no pointer to the freed listener.
    void viewWillDelete(CView* view) override
    {
        view->unregisterViewListener(this);
        deleteController(controller);
        delete this;
    }

private:
    IController* controller;
};

} // namespace

void UIDescription::Impl::storeSubController(CView* view, IController* subController)
{
    // A view may already carry one that the node's does not know of: one that a controller's
    // createView or verifyView built through a description of its own. The node's takes the
    // slot; the other may already listen to views inside, so it lives on until the view goes.
    IController* previous = getViewController(view);
    if (previous && previous != subController)
        view->registerViewListener(new ControllerKeeper(previous));
    view->setAttribute(kCViewControllerAttribute, subController);
}

UIDescription::UIDescription(const CResourceDescription& uidescFile, IViewFactory* viewFactory)
    : impl(std::make_unique<Impl>())
{
    impl->file = uidescFile;
    impl->externalFactory = viewFactory;
}

UIDescription::~UIDescription() noexcept = default;

bool UIDescription::parse()
{
    // Clearing first means a failed parse leaves an empty description; an empty resolved path
    // counts as unreadable, and the file is read whole as bytes.
    impl->clear();
    impl->filePath = getResourceFilePath(impl->file);
    std::ifstream in(impl->filePath, std::ios::binary);
    if (impl->filePath.empty() || !in)
    {
        impl->note("\"" + impl->filePath + "\" cannot be read");
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    impl->parsed = impl->read(content.str());
    return impl->parsed;
}

bool UIDescription::parseText(const std::string& text)
{
    impl->clear();
    // "(text)" labels notes in place of a file path.
    impl->filePath = "(text)";
    impl->parsed = impl->read(text);
    return impl->parsed;
}

bool UIDescription::isParsed() const
{
    return impl->parsed;
}

const std::vector<std::string>& UIDescription::getDiagnostics() const
{
    return impl->diagnostics;
}

const std::string& UIDescription::getFilePath() const
{
    return impl->filePath;
}

const UIAttributes* UIDescription::getTemplateAttributes(UTF8StringPtr name) const
{
    const Template* t = name ? impl->findTemplate(name) : nullptr;
    return t ? &t->node.attributes : nullptr;
}

void UIDescription::setController(IController* controller)
{
    impl->controller = controller;
}

CView* UIDescription::createView(UTF8StringPtr name, IController* controller) const
{
    if (!name)
        return nullptr;
    // The given controller replaces the one set with setController for this build only. Only an
    // outermost build resets the view count; a nested call made by a controller during a build
    // keeps counting against the same budget.
    IController* previous = impl->controller;
    impl->controller = controller;
    if (impl->templatesInProgress.empty()) // a controller's own createView shares the budget
        impl->viewsBuilt = 0;
    CView* view = impl->buildTemplate(name, this);
    impl->controller = previous;
    return view;
}

CBitmap* UIDescription::getBitmap(UTF8StringPtr name) const
{
    if (!name)
        return nullptr;
    for (auto& b : impl->bitmaps)
    {
        if (b.name != name)
            continue;
        // Loaded on first request; later calls reuse the result.
        if (!b.bitmap && !b.failed)
        {
            auto bitmap = makeOwned<CBitmap>(CResourceDescription(b.path));
            if (bitmap->isLoaded())
                b.bitmap = bitmap;
            else
            {
                b.failed = true;
                impl->note("bitmap \"" + b.name + "\": \"" +
                           getResourceFilePath(CResourceDescription(b.path)) +
                           "\" cannot be read as a PNG image");
            }
        }
        // Null after a failed load, without a new note.
        return b.bitmap;
    }
    // An unknown name is noted on every call.
    impl->note(std::string("there is no bitmap \"") + name + "\"");
    return nullptr;
}

CFontRef UIDescription::getFont(UTF8StringPtr name) const
{
    if (!name)
        return nullptr;
    // File fonts come before the built-in ones; an unknown name answers null without a note.
    for (const auto& f : impl->fonts)
        if (f.first == name)
            return f.second;
    for (const auto& f : kBuiltinFonts)
        if (f.name == name)
            return f.font;
    return nullptr;
}

bool UIDescription::getColor(UTF8StringPtr name, CColor& color) const
{
    if (!name)
        return false;
    for (const auto& c : impl->colors)
        if (c.name == name)
        {
            color = c.color;
            return true;
        }
    for (const auto& c : kBuiltinColors)
        if (c.name == name)
        {
            color = c.color;
            return true;
        }
    // A name that matches no entry is read as a colour literal itself.
    return UIViewCreator::parseColorLiteral(name, color);
}

int32_t UIDescription::getTagForName(UTF8StringPtr name) const
{
    if (!name)
        return -1;
    // -1 when no tag has that name; a controller receives the found value and its answer is the
    // one returned.
    int32_t tag = -1;
    for (const auto& t : impl->controlTags)
        if (t.first == name)
        {
            tag = t.second;
            break;
        }
    return impl->controller ? impl->controller->getTagForName(name, tag) : tag;
}

IControlListener* UIDescription::getControlListener(UTF8StringPtr name) const
{
    return impl->controller ? impl->controller->getControlListener(name) : nullptr;
}

IController* UIDescription::getController() const
{
    return impl->controller;
}

UTF8StringPtr UIDescription::lookupColorName(const CColor& color) const
{
    for (const auto& c : impl->colors)
        if (c.color == color)
            return c.name.c_str();
    for (const auto& c : kBuiltinColors)
        if (c.color == color)
            return c.name.c_str();
    return nullptr;
}

UTF8StringPtr UIDescription::lookupFontName(const CFontRef font) const
{
    if (!font)
        return nullptr;
    // Identity among the file's fonts, then identity among the built-in ones, then an equal
    // description among the file's fonts, so a font equal to a file font still finds that font's
    // name.
    for (const auto& f : impl->fonts)
        if (f.second.get() == font)
            return f.first.c_str();
    for (const auto& f : kBuiltinFonts)
        if (f.font == font)
            return f.name.c_str();
    for (const auto& f : impl->fonts)
        if (*f.second == *font)
            return f.first.c_str();
    return nullptr;
}

UTF8StringPtr UIDescription::lookupBitmapName(const CBitmap* bitmap) const
{
    if (!bitmap)
        return nullptr;
    // Only bitmaps that have already been loaded can match.
    for (const auto& b : impl->bitmaps)
        if (b.bitmap.get() == bitmap)
            return b.name.c_str();
    return nullptr;
}

UTF8StringPtr UIDescription::lookupControlTagName(const int32_t tag) const
{
    // The first name with that tag wins when several share it.
    for (const auto& t : impl->controlTags)
        if (t.second == tag)
            return t.first.c_str();
    return nullptr;
}

bool UIDescription::getVariable(UTF8StringPtr name, double& value) const
{
    std::string text;
    // A variable " 2.5 " reads 2.5, while "2.5px" answers false and leaves value untouched.
    return getVariable(name, text) && UIAttributes::stringToDouble(text, value);
}

bool UIDescription::getVariable(UTF8StringPtr name, std::string& value) const
{
    if (!name)
        return false;
    for (const auto& v : impl->variables)
        if (v.first == name)
        {
            value = v.second;
            return true;
        }
    return false;
}

void UIDescription::collectTemplateViewNames(std::list<const std::string*>& names) const
{
    appendNames(names, impl->templates, [](const Template& t) { return &t.name; });
}

void UIDescription::collectColorNames(std::list<const std::string*>& names) const
{
    appendNames(names, impl->colors, [](const ColorEntry& c) { return &c.name; });
    appendNames(names, kBuiltinColors, [](const ColorEntry& c) { return &c.name; });
}

void UIDescription::collectFontNames(std::list<const std::string*>& names) const
{
    appendNames(names, impl->fonts, [](const auto& f) { return &f.first; });
    appendNames(names, kBuiltinFonts, [](const BuiltinFont& f) { return &f.name; });
}

void UIDescription::collectBitmapNames(std::list<const std::string*>& names) const
{
    appendNames(names, impl->bitmaps, [](const BitmapEntry& b) { return &b.name; });
}

void UIDescription::collectControlTagNames(std::list<const std::string*>& names) const
{
    appendNames(names, impl->controlTags, [](const auto& t) { return &t.first; });
}

const IViewFactory* UIDescription::getViewFactory() const
{
    return impl->factory();
}

} // namespace VSTGUI
