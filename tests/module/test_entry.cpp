// The Linux module entry on its own: linked into this test executable, ModuleEntry finds the
// executable as "the module".

#include "public.sdk/source/main/moduleinit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" bool ModuleEntry(void* sharedLibraryHandle);
extern "C" bool ModuleExit();

namespace {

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

std::string selfPath()
{
    char resolved[PATH_MAX];
    return realpath("/proc/self/exe", resolved) ? resolved : "";
}

TEST(ModuleEntry, NestedCallsInitialiseOnceAndEndOnce)
{
    calls().clear();
    int handle = 0;
    const std::string resources = Steinberg::resourcesPathForModule(selfPath());

    ASSERT_TRUE(ModuleEntry(&handle));
    EXPECT_EQ(calls(), (std::vector<std::string>{"init 10 " + resources, "init 60"}));
    EXPECT_EQ(Steinberg::getPlatformModuleHandle(), &handle);
    EXPECT_EQ(Steinberg::getModulePath(), selfPath());
    EXPECT_EQ(Steinberg::getModuleResourcesPath(), resources);

    ASSERT_TRUE(ModuleEntry(&handle));
    EXPECT_EQ(calls().size(), 2u);
    ASSERT_TRUE(ModuleExit());
    EXPECT_EQ(calls().size(), 2u);
    EXPECT_EQ(Steinberg::getModulePath(), selfPath());

    ASSERT_TRUE(ModuleExit());
    EXPECT_EQ(calls().back(), "term");
    EXPECT_EQ(Steinberg::getPlatformModuleHandle(), nullptr);
    EXPECT_EQ(Steinberg::getModulePath(), "");
    EXPECT_EQ(Steinberg::getModuleResourcesPath(), "");

    // An exit without an entry has nothing to end.
    EXPECT_FALSE(ModuleExit());
    EXPECT_EQ(calls().size(), 3u);

    // The module may be entered again.
    ASSERT_TRUE(ModuleEntry(nullptr));
    EXPECT_EQ(calls().size(), 5u);
    EXPECT_EQ(Steinberg::getModulePath(), selfPath());
    ASSERT_TRUE(ModuleExit());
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
}

} // namespace
