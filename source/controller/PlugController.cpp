#include "source/controller/PlugController.h"

#include "source/controller/VQRangeParameter.h"
#include "source/controller/ValueText.h"
#include "source/processor/ParamStore.h"
#include "source/shared/hostmessage.h"
#include "source/shared/plugdefs.h"

#if ORBISAN_HAS_EDITOR
#include "source/controller/PlugAboutController.h"
#endif

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Steinberg {
namespace Vst {

PlugController::PlugController() = default;

PlugController::~PlugController() = default;

FUnknown* PlugController::createInstance(void* /*context*/)
{
    try
    {
        return static_cast<IEditController*>(new PlugController());
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

tresult PLUGIN_API PlugController::initialize(FUnknown* context)
{
    // A second initialize declares nothing more, with or without a host context (the SDK's
    // base tells a second call by the context alone).
    if (initialized || EditController::initialize(context) != kResultOk)
        return kResultFalse;

    // Memory that runs out is answered, never thrown to the host: the controller is left
    // uninitialised, as before the call.
    try
    {
        // Room for every parameter first, so that the container can only fail before it takes
        // over a parameter (see addOwned).
        parameters.init(4);

        auto* mix = new VQRangeParameter(STR16("Mix"), kMixId, STR16("%"), 0., 100., 50.,
                                         ParameterInfo::kCanAutomate, nullptr);
        mix->setPrecision(0);
        addOwned(mix);

        auto* delay = new VQRangeParameter(STR16("Delay"), kDelayId, STR16("%"), 0., 100., 50.,
                                           ParameterInfo::kCanAutomate, nullptr);
        delay->setPrecision(0);
        addOwned(delay);

        addOwned(new Parameter(STR16("Shift Bypass"), kShiftBypassId, nullptr, 0., 1,
                               ParameterInfo::kCanAutomate, kRootUnitId));
        addOwned(new Parameter(STR16("Bypass"), kBypassId, nullptr, 0., 1,
                               ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass,
                               kRootUnitId));
    }
    catch (const std::bad_alloc&)
    {
        parameters.removeAll();
        EditController::terminate();
        return kOutOfMemory;
    }
    initialized = true;
    return kResultOk;
}

void PlugController::addOwned(Parameter* parameter)
{
    // The container takes over the reference once the parameter is in its list; it can only
    // fail before that (its index), and then the parameter is freed here.
    try
    {
        parameters.addParameter(parameter);
    }
    catch (...)
    {
        parameter->release();
        throw;
    }
}

tresult PLUGIN_API PlugController::terminate()
{
#if ORBISAN_HAS_EDITOR
    VSTGUI::VST3Editor::releaseHostHandlers();
#endif
    const bool wasInitialized = initialized;
    initialized = false;
    const tresult result = EditController::terminate();
    return wasInitialized ? result : kResultFalse;
}

tresult PLUGIN_API PlugController::setComponentState(IBStream* state)
{
    // Before initialize (or after terminate) there are no parameters to take the values.
    if (!initialized)
        return kNotInitialized;
    ParamStore store(kParamStoreCount);
    const tresult result = store.readState(state);
    if (result != kResultOk)
        return kResultFalse;

    // Ids without a parameter (3 to 7) are refused by the container; that is expected. The
    // parameters clamp to 0..1 but let a NaN through: it reads as 0, as the processor runs it.
    for (int32 i = 0; i < kParamStoreCount; ++i)
    {
        const double value = store.values[i];
        setParamNormalized(static_cast<ParamID>(i), value == value ? value : 0.0);
    }
    setParamNormalized(kBypassId, store.bypass ? 1. : 0.);
    return kResultOk;
}

tresult PLUGIN_API PlugController::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    // The SDK's container throws for an index outside its list; answer such a query plainly.
    if (paramIndex < 0 || paramIndex >= parameters.getParameterCount())
        return kResultFalse;
    return EditController::getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API PlugController::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                         String128 string)
{
    if (!string)
        return kResultFalse;
    return EditController::getParamStringByValue(id, valueNormalized, string);
}

tresult PLUGIN_API PlugController::getParamValueByString(ParamID id, TChar* string,
                                                         ParamValue& valueNormalized)
{
    Parameter* parameter = getParameterObject(id);
    if (!parameter || !string)
        return kResultFalse;
    // The switches are the SDK's plain parameters with one step, whose texts are "On" and "Off";
    // the range parameters read their own texts.
    ParamValue value = 0.;
    const bool parsed = parameter->getInfo().stepCount == 1 ? parseSwitchText(string, value)
                                                            : parameter->fromString(string, value);
    if (!parsed)
        return kResultFalse;
    valueNormalized = value;
    return kResultTrue;
}

tresult PLUGIN_API PlugController::notify(IMessage* message)
{
    if (message && FIDStringsEqual(message->getMessageID(), kLatencyChangedMessage))
    {
        if (componentHandler)
            componentHandler->restartComponent(kLatencyChanged);
        return kResultOk;
    }
    if (isTextMessage(message))
        return receiveTextMessage(message, [this](const char8* text) { return receiveText(text); });
    return EditController::notify(message);
}

IPlugView* PLUGIN_API PlugController::createView(FIDString name)
{
#if ORBISAN_HAS_EDITOR
    if (name && std::strcmp(name, ViewType::kEditor) == 0)
    {
        setKnobMode(kLinearMode);
        try
        {
            return new VSTGUI::VST3Editor(this, "view", "plug.uidesc");
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
    }
#else
    (void)name;
#endif
    return nullptr;
}

#if ORBISAN_HAS_EDITOR
VSTGUI::IController*
PlugController::createSubController(VSTGUI::UTF8StringPtr name,
                                    const VSTGUI::IUIDescription* /*description*/,
                                    VSTGUI::VST3Editor* /*editor*/)
{
    if (!name || std::strcmp(name, "AboutController") != 0)
        return nullptr;
    auto* about = new AboutController(this);
    addAboutController(about);
    return about;
}
#endif

void PlugController::addAboutController(AboutController* controller)
{
    aboutControllers.push_back(controller);
}

void PlugController::removeAboutController(AboutController* controller)
{
    auto it = std::find(aboutControllers.begin(), aboutControllers.end(), controller);
    if (it != aboutControllers.end())
        aboutControllers.erase(it);
}

} // namespace Vst
} // namespace Steinberg
