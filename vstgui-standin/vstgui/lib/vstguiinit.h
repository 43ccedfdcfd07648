#pragma once
// Module-wide set-up of the editor layer: the module handle and the resource folder that bitmap
// and UI description files are read from (the bundle's Contents/Resources).

#include "vstgui/lib/cresourcedescription.h"

#include <string>

namespace VSTGUI {

using PlatformInstanceHandle = void*;

// Records the module handle (first call of the module's start-up) and forgets it again.
void init(PlatformInstanceHandle instance);
void exit();
PlatformInstanceHandle getPlatformInstanceHandle();

// The resource folder; empty until set.
void setResourcePath(const std::string& folder);
const std::string& getResourcePath();

// The file a resource description names: an absolute name as it stands, any other name inside
// the resource folder, a number as "bmpNNNNN.png" there. Empty for an unknown description.
std::string getResourceFilePath(const CResourceDescription& desc);

} // namespace VSTGUI
