#pragma once
// The class IDs of the two classes the factory offers. The processor names the controller's as
// its controller class, so this header includes nothing of the plug-in's own.

#include "pluginterfaces/base/funknown.h"

namespace Steinberg {
namespace Vst {

// Never change them: hosts store them in their projects to find the plug-in again.
inline const FUID PlugProcessorUID(0x08985BE6, 0x95A34EE0, 0xA306F6C8, 0x7551790A);
inline const FUID PlugControllerUID(0xF7CF5959, 0x4A8140DB, 0x948DC884, 0x709F5E60);

} // namespace Vst
} // namespace Steinberg
