#pragma once
// UIDescription: a UI description read from a JSON file (the format VSTGUI writes: an object
// "vstgui-ui-description" holding "bitmaps", "fonts", "colors", "control-tags", "variables" and
// "templates"), and the views built from its templates.
//
// Building a view of a template node:
//  1. a node naming a "sub-controller" asks the current controller for it; a controller given
//     becomes the current one for that node and everything inside it;
//  2. a node naming a "template" becomes that template's view, with the node's attributes
//     applied over the template's own: when the node got a sub-controller, the template's root
//     asks for none of its own, nor does any root it leads to through templates whose root is
//     itself an inclusion, so the view carries exactly one (the outermost node's); a node with a
//     "custom-view-name" is first offered to the current controller's createView; else the view
//     factory builds the "class" (an unknown class: an empty CViewContainer, noted among the
//     diagnostics);
//  3. the node's children are built in file order and added to the view (a view that is no
//     container drops them, noted);
//  4. the current controller's verifyView gets the view (after its children, so the view
//     carrying a sub-controller is verified last, by that sub-controller);
//  5. the sub-controller is stored on the view, which owns it from then on; when no view came
//     of the node it is deleted at once. A view that already carries one made elsewhere (by a
//     controller's createView or verifyView building from a description) keeps that one alive
//     until the view is deleted, since it may listen to views inside.
//
// Problems that do not stop the reading (an unreadable entry, an unknown class or template, a
// bitmap file that cannot be read) are collected as diagnostics; reading fails on broken JSON, a
// non-string value, a missing "vstgui-ui-description" object, a template "size" that no window
// can have (beyond kMaxTemplateExtent) and templates included in one another more than
// kMaxTemplateNesting deep. A template that includes itself is built without that inclusion,
// and a build stops making views after kMaxViewsBuilt (both noted).

#include "vstgui/lib/cresourcedescription.h"
#include "vstgui/lib/vstguibase.h"
#include "vstgui/uidescription/iuidescription.h"
#include "vstgui/uidescription/uiattributes.h"

#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {

class UIDescription : public NonAtomicReferenceCounted, public IUIDescription
{
public:
    // How many templates one view may be built through, each included in the one before (a
    // template alone counts one).
    static constexpr size_t kMaxTemplateNesting = 32;
    // The largest width or height of a template: a window's (16-bit signed coordinates on X11,
    // as on Windows).
    static constexpr double kMaxTemplateExtent = 32767.;
    // The most nodes one createView builds (templates included in one another more than once
    // multiply); the nodes beyond are left out, noted.
    static constexpr size_t kMaxViewsBuilt = 65536;

    // The file: a name in the resource folder or an absolute path. viewFactory, when given,
    // must outlive the description; by default the description uses a UIViewFactory.
    explicit UIDescription(const CResourceDescription& uidescFile,
                           IViewFactory* viewFactory = nullptr);
    ~UIDescription() noexcept override;

    // Reads the file; false (see getDiagnostics) when it cannot be read or is no description.
    virtual bool parse();
    // Reads the description from text instead of the file.
    bool parseText(const std::string& text);
    bool isParsed() const;

    // What went wrong, in order, each a sentence naming the file's part concerned.
    const std::vector<std::string>& getDiagnostics() const;
    // The file's path as resolved at parse.
    const std::string& getFilePath() const;

    // The attributes of a template (its "size" and the like), or null.
    const UIAttributes* getTemplateAttributes(UTF8StringPtr name) const;
    // The controller asked while views are built outside createView (normally none).
    void setController(IController* controller);

    //--- IUIDescription
    CView* createView(UTF8StringPtr name, IController* controller) const override;
    CBitmap* getBitmap(UTF8StringPtr name) const override;
    CFontRef getFont(UTF8StringPtr name) const override;
    bool getColor(UTF8StringPtr name, CColor& color) const override;
    int32_t getTagForName(UTF8StringPtr name) const override;
    IControlListener* getControlListener(UTF8StringPtr name) const override;
    IController* getController() const override;
    UTF8StringPtr lookupColorName(const CColor& color) const override;
    UTF8StringPtr lookupFontName(const CFontRef font) const override;
    UTF8StringPtr lookupBitmapName(const CBitmap* bitmap) const override;
    UTF8StringPtr lookupControlTagName(const int32_t tag) const override;
    bool getVariable(UTF8StringPtr name, double& value) const override;
    bool getVariable(UTF8StringPtr name, std::string& value) const override;
    void collectTemplateViewNames(std::list<const std::string*>& names) const override;
    void collectColorNames(std::list<const std::string*>& names) const override;
    void collectFontNames(std::list<const std::string*>& names) const override;
    void collectBitmapNames(std::list<const std::string*>& names) const override;
    void collectControlTagNames(std::list<const std::string*>& names) const override;
    const IViewFactory* getViewFactory() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace VSTGUI
