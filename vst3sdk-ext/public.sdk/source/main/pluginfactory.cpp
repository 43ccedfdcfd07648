/*
 * Implements the module's class factory: classes registered in either text width are stored as
 * both a PClassInfo2 and a PClassInfoW record, converted once at registration, so each
 * getClassInfo variant only copies. createInstance looks a class up by its ID, calls its create
 * function and hands the host the requested interface while returning the creator's reference.
 * Reference counting is atomic and the last release deletes the factory, whose destructor clears
 * gPluginFactory under getPluginFactoryMutex when it points to this object.
 */
#include "public.sdk/source/main/pluginfactory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Steinberg {

CPluginFactory* gPluginFactory = nullptr;

std::mutex& getPluginFactoryMutex()
{
    // Constructed on first use, so it does not depend on the construction order of static objects
    // across units.
    static std::mutex mutex;
    return mutex;
}

namespace {

// UTF-16 text into a zero-filled 8-bit field as UTF-8; stops before a character that would not
// fit, so the field always keeps its terminating zero.
void convertText(char8* dest, int32 destSize, const char16* src, int32 srcSize)
{
    // Zeroing first means every byte after the last written character, the terminator included, is
    // already zero.
    std::memset(dest, 0, static_cast<size_t>(destSize));
    int32 out = 0;
    for (int32 i = 0; i < srcSize && src[i] != 0; ++i)
    {
        uint32 c = static_cast<uint16>(src[i]);
        // A high surrogate followed by a low one joins into one code point: 0xD83D, 0xDE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i skips the low half.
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
        // UTF-8 lengths: below 0x80 one byte, below 0x800 two, below 0x10000 three, otherwise
        // four; U+00E9 gives 0xC0 | 0x03 and 0x80 | 0x29, that is 0xC3 0xA9.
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
        // A character is written whole or not at all, with one byte kept for the zero: with
        // destSize 4 and two bytes out, a two-byte character gives 4 >= 4 and stops.
        if (out + n >= destSize)
            break;
        std::memcpy(dest + out, bytes, static_cast<size_t>(n));
        out += n;
    }
}

// A plain class record as a version-2 record: the fields it lacks stay empty.
PClassInfo2 withoutVersion2Fields(const PClassInfo& plain)
{
    PClassInfo2 full;
    std::memcpy(full.cid, plain.cid, sizeof(TUID));
    full.cardinality = plain.cardinality;
    std::memcpy(full.category, plain.category, sizeof(full.category));
    std::memcpy(full.name, plain.name, sizeof(full.name));
    return full;
}

// 8-bit text into a zero-filled UTF-16 field, byte by byte (ASCII as it is, other bytes as
// U+0080 to U+00FF); stops so that the field always keeps its terminating zero, also for a
// source field that holds none.
void convertText(char16* dest, int32 destSize, const char8* src, int32 srcSize)
{
    std::fill(dest, dest + destSize, char16(0));
    // i + 1 < destSize keeps the last element zero: a 4-element field takes at most three
    // characters, even from a longer source.
    for (int32 i = 0; i < srcSize && i + 1 < destSize && src[i] != 0; ++i)
        dest[i] = static_cast<char16>(static_cast<uint8>(src[i]));
}

// Both sizes come from the array types, so each field converts within its own bounds.
template <typename To, typename From, size_t toSize, size_t fromSize>
void convertField(To (&to)[toSize], const From (&from)[fromSize])
{
    convertText(to, static_cast<int32>(toSize), from, static_cast<int32>(fromSize));
}

// A class record in the other text width (PClassInfo2 and PClassInfoW): the same class ID,
// cardinality, flags, category and subcategories (8-bit in both), its texts converted.
template <typename To, typename From>
To convertRecord(const From& from)
{
    To to;
    std::memcpy(to.cid, from.cid, sizeof(TUID));
    to.cardinality = from.cardinality;
    std::memcpy(to.category, from.category, sizeof(to.category));
    convertField(to.name, from.name);
    to.classFlags = from.classFlags;
    std::memcpy(to.subCategories, from.subCategories, sizeof(to.subCategories));
    convertField(to.vendor, from.vendor);
    convertField(to.version, from.version);
    convertField(to.sdkVersion, from.sdkVersion);
    return to;
}

} // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info) {}

CPluginFactory::~CPluginFactory()
{
    // Under the mutex the pointer is cleared only while it still names this factory; a different
    // factory set meanwhile stays.
    std::lock_guard<std::mutex> lock(getPluginFactoryMutex());
    if (gPluginFactory == this)
        gPluginFactory = nullptr;
}

bool CPluginFactory::addClass(const PClassInfo2& info, const PClassInfoW& infoW,
                              CreateFunction create, void* context)
{
    if (!create)
        return false;
    // A failed allocation while the list grows is reported as false instead of leaving through an
    // exception.
    try
    {
        classes.push_back({info, infoW, create, context});
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

const CPluginFactory::RegisteredClass* CPluginFactory::classAt(int32 index) const
{
    // Negative or too large indexes give null, which each getClassInfo variant turns into
    // kInvalidArgument.
    if (index < 0 || static_cast<size_t>(index) >= classes.size())
        return nullptr;
    return &classes[static_cast<size_t>(index)];
}

const CPluginFactory::RegisteredClass* CPluginFactory::findClass(const char* cid) const
{
    // Linear search in registration order, so among duplicate class IDs the first registered one
    // wins for createInstance and isClassRegistered alike.
    for (const RegisteredClass& registered : classes)
    {
        if (std::memcmp(registered.info.cid, cid, sizeof(TUID)) == 0)
            return &registered;
    }
    return nullptr;
}

bool CPluginFactory::registerClass(const PClassInfo* info, CreateFunction createFunc, void* context)
{
    if (!info)
        return false;
    // The plain record becomes a PClassInfo2 first and both stored forms derive from it, the same
    // path the PClassInfo2 overload takes.
    const PClassInfo2 full = withoutVersion2Fields(*info);
    return addClass(full, convertRecord<PClassInfoW>(full), createFunc, context);
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction createFunc,
                                   void* context)
{
    return info && addClass(*info, convertRecord<PClassInfoW>(*info), createFunc, context);
}

bool CPluginFactory::registerClass(const PClassInfoW* info, CreateFunction createFunc,
                                   void* context)
{
    // The UTF-16 record is kept unchanged; only the 8-bit one is converted, to UTF-8.
    return info && addClass(convertRecord<PClassInfo2>(*info), *info, createFunc, context);
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const
{
    return findClass(cid.toTUID()) != nullptr;
}

void CPluginFactory::removeAllClasses()
{
    // Afterwards countClasses reports 0 and createInstance answers kNoInterface for every class
    // ID.
    classes.clear();
}

bool CPluginFactory::addRefIfAlive()
{
    // The exchange raises the count only from the non-zero value just seen; a failed exchange
    // reloads count, so a count that fell to zero meanwhile ends the loop with false instead of
    // reviving a factory being deleted.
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
    // All four IDs lead to the same object through IPluginFactory3, which extends the two older
    // factory interfaces; a null _iid is answered like an unknown one.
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
    // A relaxed increment suffices: the caller already holds a reference, so the count cannot
    // reach zero meanwhile.
    return refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32 PLUGIN_API CPluginFactory::release()
{
    // acq_rel makes the writes of every earlier owner visible to the thread that reaches zero
    // before it deletes the object.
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
    const RegisteredClass* registered = classAt(index);
    if (!info || !registered)
        return kInvalidArgument;
    // The plain record is the leading part of the stored PClassInfo2, copied field by field.
    std::memcpy(info->cid, registered->info.cid, sizeof(TUID));
    info->cardinality = registered->info.cardinality;
    std::memcpy(info->category, registered->info.category, sizeof(info->category));
    std::memcpy(info->name, registered->info.name, sizeof(info->name));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    const RegisteredClass* registered = classAt(index);
    if (!info || !registered)
        return kInvalidArgument;
    std::memcpy(info, &registered->info, sizeof(PClassInfo2));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    const RegisteredClass* registered = classAt(index);
    if (!info || !registered)
        return kInvalidArgument;
    std::memcpy(info, &registered->infoW, sizeof(PClassInfoW));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* /*context*/)
{
    // The host context is not kept; kNotImplemented tells the host so.
    return kNotImplemented;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString _iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    // *obj is already null here, so every failure after this point leaves the host with no
    // pointer.
    if (!cid || !_iid)
        return kInvalidArgument;

    // An unknown class ID gets kNoInterface, the same answer as a class without the requested
    // interface.
    const RegisteredClass* registered = findClass(cid);
    if (!registered)
        return kNoInterface;
    FUnknown* instance = nullptr;
    try
    {
        instance = registered->create(registered->context);
    }
    catch (...)
    {
        // An exception must not cross into the host: report it as a failed creation.
        instance = nullptr;
    }
    if (!instance)
        return kNoInterface;
    // The host gets the interface's reference; the create function's own one is given back,
    // which destroys an object that does not offer the interface.
    void* result = nullptr;
    const tresult answer = instance->queryInterface(_iid, &result);
    instance->release();
    if (answer != kResultOk)
        return kNoInterface;
    *obj = result;
    return kResultOk;
}

} // namespace Steinberg
