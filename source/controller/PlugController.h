#pragma once
// The plug-in's edit controller: declares "Mix", "Delay", "Shift Bypass" and "Bypass", follows
// the processor's state stream and keeps the list of about-box sub-controllers it created.

#include "public.sdk/source/vst/vsteditcontroller.h"
#if ORBISAN_HAS_EDITOR
#include "vstgui/plugin-bindings/vst3editor.h"
#endif

#include <vector>

namespace Steinberg {
namespace Vst {

template <typename Owner>
class PlugAboutController;

// Builds without the editor (ORBISAN_HAS_EDITOR 0) have no editor delegate and no view.
class PlugController : public EditController
#if ORBISAN_HAS_EDITOR
    ,
                       public VSTGUI::VST3EditorDelegate
#endif
{
public:
    PlugController();
    ~PlugController() override;

    // Factory create function: a new controller holding one reference, as IEditController;
    // null when it cannot be allocated.
    static FUnknown* createInstance(void* context);

    //--- IPluginBase
    // Once only: a second initialize, with or without a host context, is refused with
    // kResultFalse and declares nothing more.
    tresult PLUGIN_API initialize(FUnknown* context) override;
    // Also gives the host back every run-loop handler that closed editors left with it: at once,
    // or, when the host terminates the controller while it calls one of those handlers (inside
    // an edit, say), as that call returns to the host. Lets go of everything the host gave in any
    // case; kResultFalse when there was no initialize to end.
    tresult PLUGIN_API terminate() override;

    //--- IEditController
    // kNotInitialized, reading nothing, before initialize or after terminate.
    tresult PLUGIN_API setComponentState(IBStream* state) override;
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    // kResultFalse, writing nothing, for a null text.
    tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                             String128 string) override;
    // A typed value text: "On"/"Off" (any letter case) or a number for the switches, a number
    // clamped into the range for "Mix" and "Delay". kResultFalse, with valueNormalized left as
    // it was, for a text that names no value.
    tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string,
                                             ParamValue& valueNormalized) override;
    // The editor for "editor" (the template "view" of "plug.uidesc", with the knob mode set to
    // linear); no view for any other name.
    IPlugView* PLUGIN_API createView(FIDString name) override;

    //--- IConnectionPoint
    // The processor's latency message: the latency of its set-up changed, so the host is asked
    // to read it again (restartComponent with kLatencyChanged). A "TextMessage" is answered
    // here, its text read bounded and terminated (kResultFalse for one without attributes or
    // text); any other message goes to the base.
    tresult PLUGIN_API notify(IMessage* message) override;

#if ORBISAN_HAS_EDITOR
    //--- VST3EditorDelegate
    // A new about box for "AboutController" (added to the list below; the view that asked for
    // it owns it); null for any other name.
    VSTGUI::IController* createSubController(VSTGUI::UTF8StringPtr name,
                                             const VSTGUI::IUIDescription* description,
                                             VSTGUI::VST3Editor* editor) override;
#endif

    // The about-box sub-controllers this controller created and that still exist, in order of
    // creation. Not owned: each removes itself when it is destroyed.
    using AboutController = PlugAboutController<PlugController>;
    void addAboutController(AboutController* controller);
    void removeAboutController(AboutController* controller);
    const std::vector<AboutController*>& getAboutControllers() const
    {
        return aboutControllers;
    }

protected:
    // Adds a parameter to the container, which takes over its reference; when that fails
    // (no memory), the parameter is freed and the exception passed on.
    void addOwned(Parameter* parameter);

    std::vector<AboutController*> aboutControllers;
    // Between a successful initialize and terminate.
    bool initialized = false;
};

} // namespace Vst
} // namespace Steinberg
