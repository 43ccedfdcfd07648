// The Linux entry points of a VST 3 module: the host calls ModuleEntry after dlopen and
// ModuleExit before dlclose (the counterparts of InitDll / ExitDll on Windows).

#include "public.sdk/source/main/moduleinit.h"

#include "pluginterfaces/base/fplatform.h"

extern "C" {

SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle);
SMTG_EXPORT_SYMBOL bool ModuleExit();

bool ModuleEntry(void* sharedLibraryHandle)
{
    // The address of this very function lies in the module, so it finds the module's file.
    return Steinberg::ModuleInit::enter(sharedLibraryHandle,
                                        reinterpret_cast<const void*>(&ModuleEntry));
}

bool ModuleExit()
{
    return Steinberg::ModuleInit::leave();
}

} // extern "C"
