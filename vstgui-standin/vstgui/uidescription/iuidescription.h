#pragma once
// IUIDescription: what views, view creators and controllers may ask of a UI description while
// it builds views: its bitmaps, fonts, colours and control tags by name, names for them, and the
// controller of the views being built.

#include "vstgui/lib/ccolor.h"
#include "vstgui/lib/vstguifwd.h"

#include <list>
#include <string>

namespace VSTGUI {

class IUIDescription
{
public:
    virtual ~IUIDescription() noexcept = default;

    // The views of a template, built for the controller (one reference, the caller's); null
    // when there is no such template.
    virtual CView* createView(UTF8StringPtr name, IController* controller) const = 0;
    // The description's bitmap of that name (the same object every time, not retained for the
    // caller); null for an unknown name or a file that cannot be read.
    virtual CBitmap* getBitmap(UTF8StringPtr name) const = 0;
    virtual CFontRef getFont(UTF8StringPtr name) const = 0;
    // A named colour, else a literal "#rrggbb" or "#rrggbbaa"; false for neither.
    virtual bool getColor(UTF8StringPtr name, CColor& color) const = 0;
    // The control tag of a name (-1 for none), as the current controller sees it.
    virtual int32_t getTagForName(UTF8StringPtr name) const = 0;
    virtual IControlListener* getControlListener(UTF8StringPtr name) const = 0;
    // The controller of the views being built.
    virtual IController* getController() const = 0;
    // The first name whose value is that colour / font / bitmap / tag; null for none.
    virtual UTF8StringPtr lookupColorName(const CColor& color) const = 0;
    virtual UTF8StringPtr lookupFontName(const CFontRef font) const = 0;
    virtual UTF8StringPtr lookupBitmapName(const CBitmap* bitmap) const = 0;
    virtual UTF8StringPtr lookupControlTagName(const int32_t tag) const = 0;
    virtual bool getVariable(UTF8StringPtr name, double& value) const = 0;
    virtual bool getVariable(UTF8StringPtr name, std::string& value) const = 0;
    virtual void collectTemplateViewNames(std::list<const std::string*>& names) const = 0;
    virtual void collectColorNames(std::list<const std::string*>& names) const = 0;
    virtual void collectFontNames(std::list<const std::string*>& names) const = 0;
    virtual void collectBitmapNames(std::list<const std::string*>& names) const = 0;
    virtual void collectControlTagNames(std::list<const std::string*>& names) const = 0;
    virtual const IViewFactory* getViewFactory() const = 0;

    // The attribute naming a view the controller makes itself.
    static IdStringPtr kCustomViewName;
};

} // namespace VSTGUI
