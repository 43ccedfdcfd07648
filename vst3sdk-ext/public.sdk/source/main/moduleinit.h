#pragma once
// Module start-up and shut-down for a VST 3 module on Linux and Windows.
//
// The host calls ModuleEntry (Windows: InitDll) once after loading the module and ModuleExit
// (Windows: ExitDll) once before unloading it (calls may nest; only the first entry and the last
// exit count). The first entry records the module handle and the module's file, then runs every
// ModuleInitializer; the last exit runs every ModuleTerminator and forgets both. Initializers and terminators are
// usually static objects of the module's own units:
//
//     static Steinberg::ModuleInitializer setUp ([] { ... });

#include "pluginterfaces/base/ftypes.h"

#include <functional>
#include <string>

namespace Steinberg {

using PlatformModuleHandle = void*;
using ModuleInitFunction = std::function<void()>;

// Registers a function that the first ModuleEntry runs (lower order first, then in order of
// registration).
struct ModuleInitializer
{
    explicit ModuleInitializer(ModuleInitFunction&& func, uint32 order = 50);
};

// Registers a function that the last ModuleExit runs (lower order first, then in order of
// registration).
struct ModuleTerminator
{
    explicit ModuleTerminator(ModuleInitFunction&& func, uint32 order = 50);
};

// The module's handle (Linux: the one the host passed to ModuleEntry; Windows: the DLL's
// HINSTANCE); null outside the module's entry and exit.
PlatformModuleHandle getPlatformModuleHandle();

// Absolute path of the loaded module file in UTF-8 (…/Name.vst3/Contents/x86_64-linux/Name.so,
// …\Name.vst3\Contents\x86_64-win\Name.vst3); empty outside the module's entry and exit.
std::string getModulePath();

// The bundle's resource folder (…/Name.vst3/Contents/Resources) of the loaded module; empty
// outside the module's entry and exit.
std::string getModuleResourcesPath();

// The bundle's resource folder for a module file: the parent of the module's folder, followed
// by "Resources". Empty for a path without two folder levels. Folders are separated by '/', on
// Windows by '\' or '/'.
std::string resourcesPathForModule(const std::string& modulePath);

namespace ModuleInit {

// Called by ModuleEntry / ModuleExit and InitDll / ExitDll. enter records the handle and the module file (found from
// the address of a symbol in the module) and runs the initializers on the first call; leave
// runs the terminators on the last. Both return false when an unbalanced leave finds nothing
// to end.
bool enter(PlatformModuleHandle handle, const void* addressInModule);
bool leave();

} // namespace ModuleInit
} // namespace Steinberg
