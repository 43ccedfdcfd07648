#pragma once
// The editor's about box: the sub-controller of the UI description's view that names
// "AboutController". Among the views built inside that view it takes a text label and an on/off
// button; while the button is on, the label shows the plug-in's version, format and platform
// ("1.0.0, VST3 x86_64-linux" and two blanks), while it is off, nothing.
//
// The editor owns it (it is deleted with the view that named it); it leaves its owner's list of
// about boxes when it is destroyed. It listens to the label's and the button's deletion, so it
// never touches a view that is gone. With several labels or buttons in its scope it keeps the
// last one verified and lets go of the one before. A value change while it knows no label
// shows nothing.
//
// Owner: a type with removeAboutController (PlugAboutController*). Everything runs on the
// editor's (the host's UI) thread.

#include "source/shared/plugdefs.h"

#include "vstgui/lib/controls/cbuttons.h"
#include "vstgui/lib/controls/ctextlabel.h"
#include "vstgui/lib/iviewlistener.h"
#include "vstgui/uidescription/icontroller.h"

#include "base/source/fstring.h"

namespace Steinberg {
namespace Vst {

template <typename Owner>
class PlugAboutController : public VSTGUI::IController, public VSTGUI::ViewListenerAdapter
{
public:
    explicit PlugAboutController(Owner* creator) : owner(creator) {}

    ~PlugAboutController() override
    {
        forgetLabel();
        forgetButton();
        if (owner)
            owner->removeAboutController(this);
    }

    PlugAboutController(const PlugAboutController&) = delete;
    PlugAboutController& operator=(const PlugAboutController&) = delete;

    // The label shows the about text while the button's value is not 0.
    void valueChanged(VSTGUI::CControl* control) override
    {
        if (!control || control != toggleButton)
            return;
        show(control->getValue() != 0.f ? aboutText() : String());
    }

    VSTGUI::CView* verifyView(VSTGUI::CView* view, const VSTGUI::UIAttributes& /*attributes*/,
                              const VSTGUI::IUIDescription* /*description*/) override
    {
        if (auto* label = dynamic_cast<VSTGUI::CTextLabel*>(view))
        {
            if (label != infoLabel)
            {
                forgetLabel();
                infoLabel = label;
                label->registerViewListener(this);
            }
            show(String());
        }
        if (auto* button = dynamic_cast<VSTGUI::COnOffButton*>(view))
        {
            if (button != toggleButton)
            {
                forgetButton();
                toggleButton = button;
                button->registerControlListener(this);
                button->registerViewListener(this);
            }
            valueChanged(button);
        }
        return view;
    }

    void viewWillDelete(VSTGUI::CView* view) override
    {
        if (view && view == infoLabel)
            forgetLabel();
        if (view && view == toggleButton)
            forgetButton();
    }

    // The text the label shows while the button is on.
    String aboutText() const
    {
        String text;
        text.append(infoStrings[1]).append(", ").append(infoStrings[0]).append(" ");
        text.append(infoStrings[2]).append(" ").append(infoStrings[4]).append(" ");
        text.append(infoStrings[3]);
        return text;
    }

    VSTGUI::CTextLabel* getLabel() const { return infoLabel; }
    VSTGUI::COnOffButton* getButton() const { return toggleButton; }

private:
    void show(String text)
    {
        if (!infoLabel)
            return;
        text.toMultiByte(kCP_Utf8);
        infoLabel->setText(VSTGUI::UTF8String(text.text8()));
    }

    void forgetLabel()
    {
        if (!infoLabel)
            return;
        infoLabel->unregisterViewListener(this);
        infoLabel = nullptr;
    }

    void forgetButton()
    {
        if (!toggleButton)
            return;
        toggleButton->unregisterControlListener(this);
        toggleButton->unregisterViewListener(this);
        toggleButton = nullptr;
    }

    Owner* owner;
    VSTGUI::COnOffButton* toggleButton = nullptr;
    VSTGUI::CTextLabel* infoLabel = nullptr;
    // The plug-in's format, version and platform, and two texts left empty.
    const String infoStrings[5] = {String("VST3"), String(kPlugShortVersion), String(kPlugPlatform),
                                   String(), String()};
};

} // namespace Vst
} // namespace Steinberg
