#pragma once
// Names a resource (a file of the bundle's resource folder) by name or by number.

#include "vstgui/lib/vstguibase.h"

#include <string>

namespace VSTGUI {

struct CResourceDescription
{
    enum
    {
        kIntegerType,
        kStringType,
        kUnknownType
    };

    CResourceDescription() { u.name = nullptr; }
    CResourceDescription(int32_t id) : type(kIntegerType) { u.id = id; }
    // A null name gives an unknown resource.
    CResourceDescription(UTF8StringPtr name)
        : type(name ? kStringType : kUnknownType), storage(name ? name : "")
    {
        u.name = name ? storage.c_str() : nullptr;
    }
    CResourceDescription(const std::string& name)
        : CResourceDescription(static_cast<UTF8StringPtr>(name.c_str()))
    {
    }
    CResourceDescription(const CResourceDescription& o) : type(o.type), storage(o.storage)
    {
        copyUnion(o);
    }
    CResourceDescription& operator=(const CResourceDescription& o)
    {
        if (this != &o)
        {
            type = o.type;
            storage = o.storage;
            copyUnion(o);
        }
        return *this;
    }

    int32_t type = kUnknownType;
    // The name (kStringType; owned by this description) or the number (kIntegerType).
    union
    {
        int32_t id;
        UTF8StringPtr name;
    } u;

private:
    void copyUnion(const CResourceDescription& o)
    {
        if (type == kIntegerType)
            u.id = o.u.id;
        else
            u.name = type == kStringType ? storage.c_str() : nullptr;
    }

    std::string storage;
};

} // namespace VSTGUI
