// The module entry on its own (ModuleEntry / ModuleExit on Linux; DllMain, InitDll / ExitDll on
// Windows): linked into this test executable, the entry finds the executable as "the module".

#include "public.sdk/source/main/moduleinit.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
extern "C" bool InitDll();
extern "C" bool ExitDll();
#else
extern "C" bool ModuleEntry(void* sharedLibraryHandle);
extern "C" bool ModuleExit();
#endif

namespace {

// The platform's module entry, with handle as the module's handle: on Windows that handle comes
// from DllMain, which Windows calls when it maps a DLL (here the test calls it).
bool enterModule(void* handle)
{
#if defined(_WIN32)
    DllMain(static_cast<HINSTANCE>(handle), DLL_PROCESS_ATTACH, nullptr);
    return InitDll();
#else
    return ModuleEntry(handle);
#endif
}

bool leaveModule()
{
#if defined(_WIN32)
    return ExitDll();
#else
    return ModuleExit();
#endif
}

std::vector<std::string>& calls()
{
    static std::vector<std::string> list;
    return list;
}

// Registered in the order late, early; run by order.
const Steinberg::ModuleInitializer initLate([] { calls().push_back("init 60"); }, 60);
const Steinberg::ModuleInitializer initEarly(
    [] {
        // Initializers already see the module's location.
        calls().push_back("init 10 " + Steinberg::getModuleResourcesPath());
    },
    10);
const Steinberg::ModuleTerminator term([] { calls().push_back("term"); });

// This executable's path in UTF-8.
std::string selfPath()
{
#if defined(_WIN32)
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
    return std::filesystem::path(std::wstring(path, length)).u8string();
#else
    char resolved[PATH_MAX];
    return realpath("/proc/self/exe", resolved) ? resolved : "";
#endif
}

TEST(ModuleEntry, NestedCallsInitialiseOnceAndEndOnce)
{
    calls().clear();
    int handle = 0;
    const std::string resources = Steinberg::resourcesPathForModule(selfPath());

    ASSERT_TRUE(enterModule(&handle));
    EXPECT_EQ(calls(), (std::vector<std::string>{"init 10 " + resources, "init 60"}));
    EXPECT_EQ(Steinberg::getPlatformModuleHandle(), &handle);
    EXPECT_EQ(Steinberg::getModulePath(), selfPath());
    EXPECT_EQ(Steinberg::getModuleResourcesPath(), resources);

    ASSERT_TRUE(enterModule(&handle));
    EXPECT_EQ(calls().size(), 2u);
    ASSERT_TRUE(leaveModule());
    EXPECT_EQ(calls().size(), 2u);
    EXPECT_EQ(Steinberg::getModulePath(), selfPath());

    ASSERT_TRUE(leaveModule());
    EXPECT_EQ(calls().back(), "term");
    EXPECT_EQ(Steinberg::getPlatformModuleHandle(), nullptr);
    EXPECT_EQ(Steinberg::getModulePath(), "");
    EXPECT_EQ(Steinberg::getModuleResourcesPath(), "");

    // An exit without an entry has nothing to end.
    EXPECT_FALSE(leaveModule());
    EXPECT_EQ(calls().size(), 3u);

    // The module may be entered again.
    ASSERT_TRUE(enterModule(nullptr));
    EXPECT_EQ(calls().size(), 5u);
    EXPECT_EQ(Steinberg::getModulePath(), selfPath());
    ASSERT_TRUE(leaveModule());
    EXPECT_EQ(calls().size(), 6u);
}

TEST(ModuleEntry, ResourcesFolderOfAModule)
{
    struct Case
    {
        const char* module;
        const char* resources;
    } cases[] = {
        {"/home/u/.vst3/VQ_OrbisanLight.vst3/Contents/x86_64-linux/VQ_OrbisanLight.so",
         "/home/u/.vst3/VQ_OrbisanLight.vst3/Contents/Resources"},
        {"/a/b/c.so", "/a/Resources"},
        {"/b/c.so", "/Resources"},
        {"/c.so", ""},
        {"c.so", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Steinberg::resourcesPathForModule(c.module), c.resources) << c.module;

#if defined(_WIN32)
    // Windows names its paths with '\' and takes '/' too.
    const Case separatorCases[] = {
        {"C:\\Program Files\\Common Files\\VST3\\VQ_OrbisanLight.vst3\\Contents\\x86_64-win\\"
         "VQ_OrbisanLight.vst3",
         "C:\\Program Files\\Common Files\\VST3\\VQ_OrbisanLight.vst3\\Contents\\Resources"},
        {"Z:\\a\\b/c.vst3", "Z:\\a\\Resources"},
        {"C:\\b.vst3", ""},
    };
#else
    // '\' is an ordinary character of a Linux file name.
    const Case separatorCases[] = {
        {"/a/b\\c/d.so", "/a/Resources"},
        {"/a\\b.so", ""},
    };
#endif
    for (const auto& c : separatorCases)
        EXPECT_EQ(Steinberg::resourcesPathForModule(c.module), c.resources) << c.module;
}

} // namespace
