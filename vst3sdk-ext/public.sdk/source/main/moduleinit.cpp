/*
 * Collects start-up and shut-down functions in two lists that ModuleInitializer and
 * ModuleTerminator fill while static objects are constructed. ModuleInit::enter and leave keep a
 * nesting count in the shared ModuleState under one recursive mutex. Only the count's step from
 * zero to one records the handle, finds the module file from an address inside it and runs the
 * initializers. Only the step back to zero runs the terminators and clears handle and path, so the
 * getters answer empty outside an entry.
 */
#include "public.sdk/source/main/moduleinit.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace Steinberg {
namespace {

struct OrderedFunction
{
    uint32 order;
    ModuleInitFunction func;
};
using FunctionList = std::vector<OrderedFunction>;

// Constructed on first use: initializers are static objects of other units, whose order of
// construction is unknown.
FunctionList& initFunctions()
{
    static FunctionList list;
    return list;
}

FunctionList& termFunctions()
{
    static FunctionList list;
    return list;
}

struct ModuleState
{
    std::recursive_mutex mutex; // recursive: initializers may ask for the module's paths
    // Depth of enter calls not yet matched by leave.
    int32 entryCount = 0;
    PlatformModuleHandle handle = nullptr;
    std::string modulePath;
};

ModuleState& state()
{
    static ModuleState s;
    return s;
}

// An empty std::function is dropped here, so runFunctions never calls one without a target.
void addFunction(FunctionList& list, ModuleInitFunction&& func, uint32 order)
{
    if (func)
        list.push_back({order, std::move(func)});
}

void runFunctions(FunctionList& list)
{
    // stable_sort keeps registration order among equal orders: order-50 functions A then B and an
    // order-10 C run as C, A, B; the list stays sorted for a later entry after a full exit.
    std::stable_sort(
        list.begin(), list.end(),
        [](const OrderedFunction& a, const OrderedFunction& b) { return a.order < b.order; });
    for (auto& f : list)
        f.func();
}

#if defined(_WIN32)
// Path separators of a module path: Windows takes both, and names its own paths with '\'.
constexpr const char* kSeparators = "\\/";

// Asks WideCharToMultiByte for the byte count first, then converts into a string of exactly that
// size; a failed conversion gives an empty string.
std::string utf8FromWide(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int wideLength = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, out.data(), length, nullptr, nullptr);
    return out;
}

std::string pathOfModuleAt(const void* address)
{
    HMODULE module = nullptr;
    if (!address || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                            GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                        static_cast<LPCWSTR>(address), &module))
        return {};
    // The path may be longer than MAX_PATH; a full buffer means it was cut short.
    std::wstring path(MAX_PATH, L'\0');
    // The buffer doubles until the returned length is below its size (260, 520, 1040, …); a zero
    // length means the lookup failed.
    for (;;)
    {
        const DWORD size = static_cast<DWORD>(path.size());
        const DWORD length = GetModuleFileNameW(module, path.data(), size);
        if (length == 0)
            return {};
        if (length < size)
        {
            path.resize(length);
            return utf8FromWide(path);
        }
        path.resize(path.size() * 2);
    }
}
#else
constexpr const char* kSeparators = "/";

std::string pathOfModuleAt(const void* address)
{
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    // realpath resolves links and relative parts; when it fails, the loader's name is returned as
    // it stands.
    if (realpath(info.dli_fname, resolved))
        return resolved;
    return info.dli_fname;
}
#endif

} // namespace

ModuleInitializer::ModuleInitializer(ModuleInitFunction&& func, uint32 order)
{
    addFunction(initFunctions(), std::move(func), order);
}

ModuleTerminator::ModuleTerminator(ModuleInitFunction&& func, uint32 order)
{
    addFunction(termFunctions(), std::move(func), order);
}

PlatformModuleHandle getPlatformModuleHandle()
{
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().handle;
}

std::string getModulePath()
{
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().modulePath;
}

std::string getModuleResourcesPath()
{
    return resourcesPathForModule(getModulePath());
}

std::string resourcesPathForModule(const std::string& modulePath)
{
    // …/Name.vst3/Contents/x86_64-linux/Name.so -> …/Name.vst3/Contents/Resources
    // …\Name.vst3\Contents\x86_64-win\Name.vst3 -> …\Name.vst3\Contents\Resources
    const auto fileSlash = modulePath.find_last_of(kSeparators);
    // A separator only at position 0, as in /N.so, or no separator before the file's, as in
    // dir/N.so, leaves no folder level above, so the result is empty.
    if (fileSlash == std::string::npos || fileSlash == 0)
        return {};
    const auto folderSlash = modulePath.find_last_of(kSeparators, fileSlash - 1);
    if (folderSlash == std::string::npos)
        return {};
    return modulePath.substr(0, folderSlash + 1) + "Resources";
}

namespace ModuleInit {

bool enter(PlatformModuleHandle handle, const void* addressInModule)
{
    auto& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // A nested enter only counts; the first call's handle and path stay.
    if (++s.entryCount > 1)
        return true;
    s.handle = handle;
    s.modulePath = pathOfModuleAt(addressInModule);
    runFunctions(initFunctions());
    return true;
}

bool leave()
{
    auto& s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    // A leave with no open entry changes nothing and reports false.
    if (s.entryCount == 0)
        return false;
    if (--s.entryCount > 0)
        return true;
    // Terminators run before handle and path are cleared, so they can still read them.
    runFunctions(termFunctions());
    s.handle = nullptr;
    s.modulePath.clear();
    return true;
}

} // namespace ModuleInit
} // namespace Steinberg
