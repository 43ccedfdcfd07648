// The module's factory: GetPluginFactory offers the audio processor and its edit controller.

#include "source/controller/PlugController.h"
#include "source/factory/plugids.h"
#include "source/processor/PlugProcessor.h"
#include "source/shared/plugdefs.h"

#include "public.sdk/source/main/pluginfactory.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <mutex>
#include <new>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr const char* kVendor = "TOLVEK Soft";
constexpr const char* kVendorUrl = "https://www.tolvek-soft.example";
constexpr const char* kVendorEmail = "mailto:info@tolvek-soft.example";
// The SDK release the plug-in's classes are written against.
constexpr const char* kSdkVersion = "VST 3.7.3";

} // namespace

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    // Testing, building and setting the module's factory happen under one lock, and a dying
    // factory (its count already at zero) is never handed out again: two hosts' threads asking
    // at once get one factory with a reference for each.
    std::lock_guard<std::mutex> lock(getPluginFactoryMutex());
    if (gPluginFactory && gPluginFactory->addRefIfAlive())
        return gPluginFactory;

    static const PFactoryInfo factoryInfo(kVendor, kVendorUrl, kVendorEmail,
                                          PFactoryInfo::kUnicode);
    auto* factory = new (std::nothrow) CPluginFactory(factoryInfo);
    if (!factory)
        return nullptr;
    gPluginFactory = factory;

    static const PClassInfo2 processorClass(PlugProcessorUID.toTUID(), PClassInfo::kManyInstances,
                                            kVstAudioEffectClass, "vq Orbisan Light",
                                            kDistributable, PlugType::kFxSpatial, nullptr,
                                            kPlugVersion, kSdkVersion);
    gPluginFactory->registerClass(&processorClass, PlugProcessor::createInstance, nullptr);

    static const PClassInfo2 controllerClass(
        PlugControllerUID.toTUID(), PClassInfo::kManyInstances, kVstComponentControllerClass,
        "vq Orbisan Light Controller", 0, "", nullptr, kPlugVersion, kSdkVersion);
    gPluginFactory->registerClass(&controllerClass, PlugController::createInstance, nullptr);

    return gPluginFactory;
}
