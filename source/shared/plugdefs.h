#pragma once
// What the processor, the controller and the factory share: the parameter ids, the message
// between processor and controller, and the plug-in's version. The class IDs stay with the factory (source/factory/plugids.h).

#include "pluginterfaces/vst/vsttypes.h"

// The version comes from the project version in the top CMakeLists.txt, the one place it is
// written.
#if !defined(ORBISAN_VERSION) || !defined(ORBISAN_SHORT_VERSION) || !defined(ORBISAN_PLATFORM)
#error                                                                                             \
    "ORBISAN_VERSION, ORBISAN_SHORT_VERSION and ORBISAN_PLATFORM are set by the build (target orbisan_shared)"
#endif

namespace Steinberg {
namespace Vst {

// Parameter ids, shared by processor and controller.
enum PlugParamIds : ParamID
{
    kMixId = 0,          // "Mix"
    kShiftBypassId = 1,  // "Shift Bypass"
    kDelayId = 2,        // "Delay"
    kBypassId = 1000000, // "Bypass" (the host's bypass parameter)
};

// Message the processor sends its controller through their connection point when the latency of
// its set-up changed; the controller asks the host to read the latency again.
inline constexpr char kLatencyChangedMessage[] = "LatencyChanged";

// The classes' version as the factory reports it: "major.minor.patch.build".
constexpr const char* kPlugVersion = ORBISAN_VERSION;
// The same in three parts, "major.minor.patch", as the editor's about box shows it.
constexpr const char* kPlugShortVersion = ORBISAN_SHORT_VERSION;
// The platform the module is built for: the name of the bundle's folder that holds it
// (Contents/x86_64-linux, Contents/x86_64-win).
constexpr const char* kPlugPlatform = ORBISAN_PLATFORM;

} // namespace Vst
} // namespace Steinberg
