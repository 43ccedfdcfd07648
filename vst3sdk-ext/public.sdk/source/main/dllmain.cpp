// The Windows entry points of a VST 3 module: Windows calls DllMain when it maps the DLL, the host
// calls InitDll after LoadLibrary and ExitDll before FreeLibrary (the counterparts of ModuleEntry /
// ModuleExit on Linux, with the same start and stop).

#include "public.sdk/source/main/moduleinit.h"

#include "pluginterfaces/base/fplatform.h"

#include <windows.h>

namespace {
// The DLL's own handle, kept from DllMain for the module's start.
HINSTANCE moduleHandle = nullptr;
} // namespace

extern "C" {

SMTG_EXPORT_SYMBOL bool InitDll();
SMTG_EXPORT_SYMBOL bool ExitDll();

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH)
        moduleHandle = instance;
    return TRUE;
}

bool InitDll()
{
    // The address of this very function lies in the module, so it finds the module's file.
    return Steinberg::ModuleInit::enter(moduleHandle, reinterpret_cast<const void*>(&InitDll));
}

bool ExitDll()
{
    return Steinberg::ModuleInit::leave();
}

} // extern "C"
