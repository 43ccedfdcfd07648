#pragma once
// The plug-in's edit controller: declares "Mix", "Delay", "Shift Bypass" and "Bypass", follows
// the processor's state stream and keeps the list of about-box sub-controllers it created.

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <vector>

namespace VSTGUI {
class IController;
class IUIDescription;
class VST3Editor;
using UTF8StringPtr = const char*;
} // namespace VSTGUI

namespace Steinberg {
namespace Vst {

class PlugAboutController;

class PlugController : public EditController
{
public:
    PlugController();
    ~PlugController() override;

    // Factory create function: a new controller holding one reference, as IEditController;
    // null when it cannot be allocated.
    static FUnknown* createInstance(void* context);

    //--- IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override;

    //--- IEditController
    tresult PLUGIN_API setComponentState(IBStream* state) override;
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    // A typed value text: "On"/"Off" (any letter case) or a number for the switches, a number
    // clamped into the range for "Mix" and "Delay". kResultFalse, with valueNormalized left as
    // it was, for a text that names no value.
    tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string,
                                             ParamValue& valueNormalized) override;
    IPlugView* PLUGIN_API createView(FIDString name) override;

    //--- IConnectionPoint
    // The processor's latency message: the latency of its set-up changed, so the host is asked
    // to read it again (restartComponent with kLatencyChanged).
    tresult PLUGIN_API notify(IMessage* message) override;

    // Sub-controllers that the editor's views ask for; no view asks before the editor exists.
    VSTGUI::IController* createSubController(VSTGUI::UTF8StringPtr name,
                                             const VSTGUI::IUIDescription* description,
                                             VSTGUI::VST3Editor* editor);

    // The about-box sub-controllers this controller created and that still exist, in order of
    // creation. Not owned: each removes itself when it is destroyed.
    void addAboutController(PlugAboutController* controller);
    void removeAboutController(PlugAboutController* controller);
    const std::vector<PlugAboutController*>& getAboutControllers() const
    {
        return aboutControllers;
    }

protected:
    std::vector<PlugAboutController*> aboutControllers;
};

} // namespace Vst
} // namespace Steinberg
