// The built bundle: its layout, and a module that exports its three entry points and nothing
// else.

#include "tests/module/module_host.h"

#include <dlfcn.h>
#include <elf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>

using namespace orbisan::host;

namespace {

bool isFile(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Names of the symbols that the module defines in its dynamic symbol table (what nm -D
// --defined-only lists), read straight from the ELF file.
std::set<std::string> exportedSymbols(const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 ||
        image[EI_CLASS] != ELFCLASS64)
    {
        error = "not a 64-bit ELF file";
        return names;
    }
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    auto section = [&](size_t index) {
        Elf64_Shdr s;
        std::memcpy(&s, image.data() + header.e_shoff + index * header.e_shentsize, sizeof s);
        return s;
    };
    bool found = false;
    for (size_t i = 0; i < header.e_shnum; ++i)
    {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM)
            continue;
        found = true;
        const Elf64_Shdr strings = section(symbols.sh_link);
        for (size_t k = 0; k < symbols.sh_size / sizeof(Elf64_Sym); ++k)
        {
            Elf64_Sym sym;
            std::memcpy(&sym, image.data() + symbols.sh_offset + k * sizeof(Elf64_Sym), sizeof sym);
            const int binding = ELF64_ST_BIND(sym.st_info);
            if (sym.st_shndx == SHN_UNDEF || sym.st_name == 0 ||
                (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE))
                continue;
            names.insert(image.data() + strings.sh_offset + sym.st_name);
        }
    }
    if (!found)
        error = "no dynamic symbol table";
    return names;
}

TEST(Bundle, Layout)
{
    const std::string bundle = bundlePath();
    EXPECT_EQ(modulePath(), bundle + "/Contents/x86_64-linux/VQ_OrbisanLight.so");
    EXPECT_TRUE(isFile(modulePath()));
    EXPECT_TRUE(isDirectory(bundle + "/Contents/Resources"));
    EXPECT_FALSE(isFile(bundle + "/Contents/Resources/README.md")); // notes for developers only
}

TEST(Bundle, ExportsOnlyTheEntryPoints)
{
    std::string error;
    const auto names = exportedSymbols(modulePath(), error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(names, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
}

TEST(Bundle, InternalSymbolsStayHidden)
{
    Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    void* handle = module.libraryHandle();
    // Symbols that the module holds, but only in its local symbol table.
    for (const char* name : {"_ZN9Steinberg14gPluginFactoryE",  // Steinberg::gPluginFactory
                             "_ZN9Steinberg7FObject7releaseEv", // from the SDK library
                             "_ZN9Steinberg3Vst13PlugProcessor14createInstanceEPv",
                             "_ZN9Steinberg10ModuleInit5enterEPvPKv"})
        EXPECT_EQ(dlsym(handle, name), nullptr) << name;
}

// FFTW is linked into the module with its symbols hidden: the bundle needs no FFTW package, and
// a host that loads its own FFTW gets neither ours nor a clash with it.
TEST(Bundle, CarriesItsOwnFftw)
{
    Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    EXPECT_EQ(dlopen("libfftw3.so.3", RTLD_LAZY | RTLD_NOLOAD), nullptr);
    for (const char* name : {"fftw_execute", "fftw_plan_guru_split_dft_r2c", "fftw_destroy_plan"})
        EXPECT_EQ(dlsym(module.libraryHandle(), name), nullptr) << name;
}

TEST(Bundle, ModuleEntryCallsNest)
{
    Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    EXPECT_TRUE(module.enter());
    EXPECT_TRUE(module.enter());
    EXPECT_TRUE(module.leave());
    {
        // Still entered: the factory works.
        auto factory = module.factory();
        ASSERT_TRUE(factory);
        EXPECT_EQ(factory->countClasses(), 2);
    }
    EXPECT_TRUE(module.leave());
    EXPECT_FALSE(module.leave()); // nothing left to end
    EXPECT_TRUE(module.close());
}

} // namespace
