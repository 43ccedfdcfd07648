/*
 * Holds the module handle and the resource folder in module-wide state, and builds resource file
 * paths from the folder.
 */
#include "vstgui/lib/vstguiinit.h"

#include <cstdio>

namespace VSTGUI {
namespace {
PlatformInstanceHandle instanceHandle = nullptr;

std::string& resourcePath()
{
    static std::string path;
    return path;
}
} // namespace

void init(PlatformInstanceHandle instance)
{
    instanceHandle = instance;
}

void exit()
{
    instanceHandle = nullptr;
}

PlatformInstanceHandle getPlatformInstanceHandle()
{
    return instanceHandle;
}

void setResourcePath(const std::string& folder)
{
    resourcePath() = folder;
}

const std::string& getResourcePath()
{
    return resourcePath();
}

std::string getResourceFilePath(const CResourceDescription& desc)
{
    std::string name;
    // A string name needs at least one character; any other description gives an empty path.
    if (desc.type == CResourceDescription::kStringType && desc.u.name && *desc.u.name)
        name = desc.u.name;
    else if (desc.type == CResourceDescription::kIntegerType)
    {
        char buffer[32];
        // The number is padded to five digits: id 42 gives bmp00042.png.
        std::snprintf(buffer, sizeof(buffer), "bmp%05d.png", static_cast<int>(desc.u.id));
        name = buffer;
    }
    else
        return {};
    if (name.front() == '/' || resourcePath().empty())
        return name;
    std::string path = resourcePath();
    // Adds the separator only when the folder lacks one: folder /res and name a.png give
    // /res/a.png.
    if (path.back() != '/')
        path += '/';
    return path + name;
}

} // namespace VSTGUI
