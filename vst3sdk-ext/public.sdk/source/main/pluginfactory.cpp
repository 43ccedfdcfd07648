#include "public.sdk/source/main/pluginfactory.h"

#include <cstring>
#include <new>

namespace Steinberg {

CPluginFactory* gPluginFactory = nullptr;

std::mutex& getPluginFactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

namespace {

// UTF-16 text into a zero-filled 8-bit field as UTF-8; stops before a character that would not
// fit, so the field always keeps its terminating zero.
void utf16ToUtf8(char8* dest, int32 destSize, const char16* src, int32 srcSize)
{
    std::memset(dest, 0, static_cast<size_t>(destSize));
    int32 out = 0;
    for (int32 i = 0; i < srcSize && src[i] != 0; ++i)
    {
        uint32 c = static_cast<uint16>(src[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < srcSize)
        {
            uint32 low = static_cast<uint16>(src[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF)
            {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        char8 bytes[4];
        int32 n = 0;
        if (c < 0x80)
            bytes[n++] = static_cast<char8>(c);
        else if (c < 0x800)
        {
            bytes[n++] = static_cast<char8>(0xC0 | (c >> 6));
            bytes[n++] = static_cast<char8>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            bytes[n++] = static_cast<char8>(0xE0 | (c >> 12));
            bytes[n++] = static_cast<char8>(0x80 | ((c >> 6) & 0x3F));
            bytes[n++] = static_cast<char8>(0x80 | (c & 0x3F));
        }
        else
        {
            bytes[n++] = static_cast<char8>(0xF0 | (c >> 18));
            bytes[n++] = static_cast<char8>(0x80 | ((c >> 12) & 0x3F));
            bytes[n++] = static_cast<char8>(0x80 | ((c >> 6) & 0x3F));
            bytes[n++] = static_cast<char8>(0x80 | (c & 0x3F));
        }
        if (out + n >= destSize)
            break;
        std::memcpy(dest + out, bytes, static_cast<size_t>(n));
        out += n;
    }
}

} // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info) {}

CPluginFactory::~CPluginFactory()
{
    std::lock_guard<std::mutex> lock(getPluginFactoryMutex());
    if (gPluginFactory == this)
        gPluginFactory = nullptr;
}

bool CPluginFactory::addEntry(const ClassEntry& entry)
{
    try
    {
        classes.push_back(entry);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

const CPluginFactory::ClassEntry* CPluginFactory::entryAt(int32 index) const
{
    if (index < 0 || static_cast<size_t>(index) >= classes.size())
        return nullptr;
    return &classes[static_cast<size_t>(index)];
}

bool CPluginFactory::registerClass(const PClassInfo* info, CreateFunction createFunc, void* context)
{
    if (!info || !createFunc)
        return false;
    PClassInfo2 info2;
    std::memcpy(info2.cid, info->cid, sizeof(TUID));
    info2.cardinality = info->cardinality;
    std::memcpy(info2.category, info->category, sizeof(info2.category));
    std::memcpy(info2.name, info->name, sizeof(info2.name));
    return registerClass(&info2, createFunc, context);
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction createFunc,
                                   void* context)
{
    if (!info || !createFunc)
        return false;
    ClassEntry entry;
    entry.info8 = *info;
    entry.info16.fromAscii(*info);
    entry.createFunc = createFunc;
    entry.context = context;
    entry.isUnicode = false;
    return addEntry(entry);
}

bool CPluginFactory::registerClass(const PClassInfoW* info, CreateFunction createFunc,
                                   void* context)
{
    if (!info || !createFunc)
        return false;
    ClassEntry entry;
    entry.info16 = *info;
    PClassInfo2& a = entry.info8;
    std::memcpy(a.cid, info->cid, sizeof(TUID));
    a.cardinality = info->cardinality;
    std::memcpy(a.category, info->category, sizeof(a.category));
    utf16ToUtf8(a.name, PClassInfo::kNameSize, info->name, PClassInfo::kNameSize);
    a.classFlags = info->classFlags;
    std::memcpy(a.subCategories, info->subCategories, sizeof(a.subCategories));
    utf16ToUtf8(a.vendor, PClassInfo2::kVendorSize, info->vendor, PClassInfoW::kVendorSize);
    utf16ToUtf8(a.version, PClassInfo2::kVersionSize, info->version, PClassInfoW::kVersionSize);
    utf16ToUtf8(a.sdkVersion, PClassInfo2::kVersionSize, info->sdkVersion,
                PClassInfoW::kVersionSize);
    entry.createFunc = createFunc;
    entry.context = context;
    entry.isUnicode = true;
    return addEntry(entry);
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const
{
    for (const auto& entry : classes)
    {
        if (std::memcmp(entry.info8.cid, cid.toTUID(), sizeof(TUID)) == 0)
            return true;
    }
    return false;
}

void CPluginFactory::removeAllClasses()
{
    classes.clear();
}

bool CPluginFactory::addRefIfAlive()
{
    uint32 count = refCount.load(std::memory_order_relaxed);
    while (count != 0)
    {
        if (refCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel,
                                           std::memory_order_relaxed))
            return true;
    }
    return false;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID _iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (_iid && (FUnknownPrivate::iidEqual(_iid, FUnknown::iid) ||
                 FUnknownPrivate::iidEqual(_iid, IPluginFactory::iid) ||
                 FUnknownPrivate::iidEqual(_iid, IPluginFactory2::iid) ||
                 FUnknownPrivate::iidEqual(_iid, IPluginFactory3::iid)))
    {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef()
{
    return refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32 PLUGIN_API CPluginFactory::release()
{
    const uint32 count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
        delete this;
    return count;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (!info)
        return kInvalidArgument;
    std::memcpy(info, &factoryInfo, sizeof(PFactoryInfo));
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses()
{
    return static_cast<int32>(classes.size());
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    const ClassEntry* entry = entryAt(index);
    if (!info || !entry)
        return kInvalidArgument;
    std::memcpy(info->cid, entry->info8.cid, sizeof(TUID));
    info->cardinality = entry->info8.cardinality;
    std::memcpy(info->category, entry->info8.category, sizeof(info->category));
    std::memcpy(info->name, entry->info8.name, sizeof(info->name));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    const ClassEntry* entry = entryAt(index);
    if (!info || !entry)
        return kInvalidArgument;
    std::memcpy(info, &entry->info8, sizeof(PClassInfo2));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    const ClassEntry* entry = entryAt(index);
    if (!info || !entry)
        return kInvalidArgument;
    std::memcpy(info, &entry->info16, sizeof(PClassInfoW));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* /*context*/)
{
    return kNotImplemented;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString _iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !_iid)
        return kInvalidArgument;

    for (const auto& entry : classes)
    {
        if (std::memcmp(entry.info8.cid, cid, sizeof(TUID)) != 0)
            continue;

        FUnknown* instance = nullptr;
        try
        {
            instance = entry.createFunc(entry.context);
        }
        catch (...)
        {
            // An exception must not cross into the host: report it as a failed creation.
            instance = nullptr;
        }
        if (instance)
        {
            void* result = nullptr;
            if (instance->queryInterface(_iid, &result) == kResultOk)
            {
                instance->release();
                *obj = result;
                return kResultOk;
            }
            instance->release();
        }
        break;
    }
    return kNoInterface;
}

} // namespace Steinberg
