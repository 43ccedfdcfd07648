#pragma once
// Identifiers shared by the processor, the controller and the module factory.

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg {
namespace Vst {

// Class IDs of the two classes the factory offers. Never change them: hosts store them in
// their projects to find the plug-in again.
inline const FUID PlugProcessorUID(0x08985BE6, 0x95A34EE0, 0xA306F6C8, 0x7551790A);
inline const FUID PlugControllerUID(0xF7CF5959, 0x4A8140DB, 0x948DC884, 0x709F5E60);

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

} // namespace Vst
} // namespace Steinberg
