// The built bundle: its layout, and a module that exports its three entry points and nothing
// else.

#include "tests/module/module_host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#endif

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

using namespace orbisan::host;

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

#if defined(_WIN32)
const char* const kPlatformFolder = "x86_64-win";
const char* const kModuleFile = "VQ_OrbisanLight.vst3";
const std::set<std::string> kEntryPoints = {"GetPluginFactory", "InitDll", "ExitDll"};

// Names in the export directory of a 64-bit PE file (a Windows DLL), read straight from the file.
std::set<std::string> exportedSymbols(const std::string& path, std::string& error)
{
    const std::string image = readFile(path);
    std::set<std::string> names;
    auto read = [&](auto& value, size_t offset) {
        if (offset + sizeof value > image.size())
            return false;
        std::memcpy(&value, image.data() + offset, sizeof value);
        return true;
    };
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS64 nt;
    if (!read(dos, 0) || dos.e_magic != IMAGE_DOS_SIGNATURE || !read(nt, dos.e_lfanew) ||
        nt.Signature != IMAGE_NT_SIGNATURE ||
        nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
    {
        error = "not a 64-bit PE file";
        return names;
    }
    // File offset of an address relative to the image, through the section that holds it.
    const size_t sections = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                            nt.FileHeader.SizeOfOptionalHeader;
    auto fileOffset = [&](DWORD rva) -> size_t {
        for (size_t i = 0; i < nt.FileHeader.NumberOfSections; ++i)
        {
            IMAGE_SECTION_HEADER section;
            if (!read(section, sections + i * sizeof section))
                break;
            if (rva >= section.VirtualAddress &&
                rva < section.VirtualAddress + section.SizeOfRawData)
                return section.PointerToRawData + (rva - section.VirtualAddress);
        }
        return image.size();
    };
    const IMAGE_DATA_DIRECTORY& directory =
        nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    IMAGE_EXPORT_DIRECTORY exports;
    if (directory.VirtualAddress == 0 || !read(exports, fileOffset(directory.VirtualAddress)))
    {
        error = "no export directory";
        return names;
    }
    for (DWORD i = 0; i < exports.NumberOfNames; ++i)
    {
        DWORD nameRva = 0;
        const size_t offset = fileOffset(exports.AddressOfNames) + i * sizeof nameRva;
        if (!read(nameRva, offset) || fileOffset(nameRva) >= image.size())
        {
            error = "a broken export name table";
            break;
        }
        names.insert(image.c_str() + fileOffset(nameRva));
    }
    return names;
}
#else
const char* const kPlatformFolder = "x86_64-linux";
const char* const kModuleFile = "VQ_OrbisanLight.so";
const std::set<std::string> kEntryPoints = {"GetPluginFactory", "ModuleEntry", "ModuleExit"};

// Names of the symbols that the module defines in its dynamic symbol table (what nm -D
// --defined-only lists), read straight from the ELF file.
std::set<std::string> exportedSymbols(const std::string& path, std::string& error)
{
    const std::string image = readFile(path);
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
#endif

TEST(Bundle, Layout)
{
    namespace fs = std::filesystem;
    const std::string bundle = bundlePath();
    EXPECT_EQ(modulePath(), bundle + "/Contents/" + kPlatformFolder + "/" + kModuleFile);
    EXPECT_TRUE(fs::is_regular_file(fs::u8path(modulePath())));
    EXPECT_TRUE(fs::is_directory(fs::u8path(bundle + "/Contents/Resources")));
    // Notes for developers only.
    EXPECT_FALSE(fs::exists(fs::u8path(bundle + "/Contents/Resources/README.md")));
}

TEST(Bundle, ExportsOnlyTheEntryPoints)
{
    std::string error;
    const auto names = exportedSymbols(modulePath(), error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(names, kEntryPoints);
}

TEST(Bundle, InternalSymbolsStayHidden)
{
    Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    // Symbols that the module holds, but only in its local symbol table.
    for (const char* name : {"_ZN9Steinberg14gPluginFactoryE",  // Steinberg::gPluginFactory
                             "_ZN9Steinberg7FObject7releaseEv", // from the SDK library
                             "_ZN9Steinberg3Vst13PlugProcessor14createInstanceEPv",
                             "_ZN9Steinberg10ModuleInit5enterEPvPKv"})
        EXPECT_EQ(module.find(name), nullptr) << name;
}

// FFTW is linked into the module with its symbols hidden: the bundle needs no FFTW package, and
// a host that loads its own FFTW gets neither ours nor a clash with it.
TEST(Bundle, CarriesItsOwnFftw)
{
    Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
#if defined(_WIN32)
    EXPECT_EQ(GetModuleHandleW(L"libfftw3-3.dll"), nullptr);
#else
    EXPECT_EQ(dlopen("libfftw3.so.3", RTLD_LAZY | RTLD_NOLOAD), nullptr);
#endif
    for (const char* name : {"fftw_execute", "fftw_plan_guru_split_dft_r2c", "fftw_destroy_plan"})
        EXPECT_EQ(module.find(name), nullptr) << name;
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
