// Our CPluginFactory on its own, with test classes (the module's own entries are tested through
// the loaded module).

#include "public.sdk/source/main/pluginfactory.h"

#include "pluginterfaces/base/funknown.h"
#include "tests/support/text16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

using namespace Steinberg;
using orbisan::test::String16;

namespace {

// A reference-counted test object that answers FUnknown only and counts its instances.
class Thing : public FUnknown
{
public:
    // Counts live Things across all tests; tests expect it back at 0, so every test has to release
    // what it creates.
    static int alive;
    Thing() { ++alive; }
    virtual ~Thing() { --alive; }
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override
    {
        // Answers only FUnknown, adding a reference; any other iid gives kNoInterface with obj set
        // to null, which lets CreateInstance test a refused interface.
        if (FUnknownPrivate::iidEqual(queried, FUnknown::iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override
    {
        if (--refs == 0)
        {
            delete this;
            return 0;
        }
        return refs;
    }
    // The creator holds the first reference, so one release from a fresh Thing deletes it.
    uint32 refs = 1;
};
int Thing::alive = 0;

// Set by createThing so CreateInstance can check the registered context is passed through.
void* lastContext = nullptr;
FUnknown* createThing(void* context)
{
    lastContext = context;
    return new Thing();
}
FUnknown* createNothing(void*)
{
    return nullptr;
}
// Lets CreateInstance check that createInstance keeps the exception inside the factory.
FUnknown* createThrowing(void*)
{
    throw std::runtime_error("no");
}

// Three distinct class ids for the registrations below.
const FUID kThingCid(0x11111111, 0x22222222, 0x33333333, 0x44444444);
const FUID kOtherCid(0x55555555, 0x66666666, 0x77777777, 0x88888888);
const FUID kThirdCid(0x99999999, 0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC);

// Factory info with the kUnicode flag, shared by every test here.
PFactoryInfo info()
{
    return PFactoryInfo("Vendor", "https://vendor.example", "mailto:a@vendor.example",
                        PFactoryInfo::kUnicode);
}

TEST(CPluginFactory, RefusesIncompleteRegistrations)
{
    auto* factory = new CPluginFactory(info());
    PClassInfo2 entry(kThingCid.toTUID(), PClassInfo::kManyInstances, "Cat", "Thing", 0, "",
                      nullptr, "1", "VST 3.7.3");
    // A null record or a null create function is refused and registers nothing.
    EXPECT_FALSE(factory->registerClass(static_cast<const PClassInfo2*>(nullptr), createThing));
    EXPECT_FALSE(factory->registerClass(&entry, nullptr));
    EXPECT_EQ(factory->countClasses(), 0);
    EXPECT_TRUE(factory->registerClass(&entry, createThing));
    EXPECT_TRUE(factory->isClassRegistered(kThingCid));
    EXPECT_FALSE(factory->isClassRegistered(kOtherCid));
    // Empties the list; the factory itself stays and goes with its single release, which returns
    // 0.
    factory->removeAllClasses();
    EXPECT_EQ(factory->countClasses(), 0);
    EXPECT_EQ(factory->release(), 0u);
}

// Each entry is registered in one of the three record forms and read back in the others; a field
// the registered form lacks comes back empty, as the plain record's version does.
TEST(CPluginFactory, AllThreeRecordFormsAnswerInAllThreeForms)
{
    auto* factory = new CPluginFactory(info());

    PClassInfo plain(kThingCid.toTUID(), PClassInfo::kManyInstances, "Plain", "Plain Thing");
    ASSERT_TRUE(factory->registerClass(&plain, createThing));

    PClassInfo2 ascii(kOtherCid.toTUID(), 1, "Ascii", "Ascii Thing", 1, "Fx", "V", "1.2",
                      "VST 3.7.3");
    ASSERT_TRUE(factory->registerClass(&ascii, createThing));

    PClassInfoW wide(kThirdCid.toTUID(), 1, "Wide", STR16("Gr\u00FC\u00DFe \u20AC"), 0, "Fx|EQ",
                     STR16("W"), STR16("2.0"), STR16("VST 3.7.3"));
    ASSERT_TRUE(factory->registerClass(&wide, createThing));
    ASSERT_EQ(factory->countClasses(), 3);

    PClassInfo2 out2;
    ASSERT_EQ(factory->getClassInfo2(0, &out2), kResultOk);
    EXPECT_STREQ(out2.name, "Plain Thing");
    EXPECT_STREQ(out2.version, "");
    ASSERT_EQ(factory->getClassInfo2(1, &out2), kResultOk);
    EXPECT_STREQ(out2.subCategories, "Fx");
    EXPECT_STREQ(out2.vendor, "V");
    // A Unicode record reads as UTF-8 in the 8-bit forms.
    ASSERT_EQ(factory->getClassInfo2(2, &out2), kResultOk);
    EXPECT_STREQ(out2.name, "Gr\xC3\xBC\xC3\x9F"
                            "e \xE2\x82\xAC");
    EXPECT_STREQ(out2.version, "2.0");
    EXPECT_STREQ(out2.subCategories, "Fx|EQ");
    PClassInfo out1;
    ASSERT_EQ(factory->getClassInfo(2, &out1), kResultOk);
    EXPECT_STREQ(out1.category, "Wide");
    // The class id comes through byte for byte.
    EXPECT_EQ(std::memcmp(out1.cid, kThirdCid.toTUID(), sizeof(TUID)), 0);

    PClassInfoW outW;
    ASSERT_EQ(factory->getClassInfoUnicode(1, &outW), kResultOk);
    // 8-bit texts come back widened in the Unicode form.
    EXPECT_EQ(String16(outW.name), STR16("Ascii Thing"));
    EXPECT_EQ(String16(outW.sdkVersion), STR16("VST 3.7.3"));
    ASSERT_EQ(factory->getClassInfoUnicode(2, &outW), kResultOk);
    EXPECT_EQ(String16(outW.name), STR16("Gr\u00FC\u00DFe \u20AC"));
    factory->release();
}

// Texts that fill their fields to the last byte, without a terminating zero: the other form of
// the record gets them cut short by one character, terminated, and nothing beyond the record is
// written (the create function stored next to it still works).
TEST(CPluginFactory, TextsFillingTheirFieldsComeBackTerminated)
{
    auto* factory = new CPluginFactory(info());
    PClassInfo2 ascii(kThingCid.toTUID(), 1, "C", "", 0, "", nullptr, "", "");
    // memset fills the whole array, leaving no terminating zero.
    std::memset(ascii.name, 'n', sizeof(ascii.name));
    std::memset(ascii.vendor, 'v', sizeof(ascii.vendor));
    std::memset(ascii.version, '1', sizeof(ascii.version));
    std::memset(ascii.sdkVersion, 's', sizeof(ascii.sdkVersion));
    ASSERT_TRUE(factory->registerClass(&ascii, createThing));
    PClassInfoW wide(kOtherCid.toTUID(), 1, "C", STR16(""), 0, "", STR16(""), STR16(""), STR16(""));
    std::fill(std::begin(wide.name), std::end(wide.name),
              static_cast<char16>(0x00E9)); // two bytes in UTF-8
    std::fill(std::begin(wide.sdkVersion), std::end(wide.sdkVersion), 's');
    ASSERT_TRUE(factory->registerClass(&wide, createThing));

    PClassInfoW outW;
    ASSERT_EQ(factory->getClassInfoUnicode(0, &outW), kResultOk);
    // Each field comes back with one character less than its size, the last place taken by the
    // terminator.
    EXPECT_EQ(String16(outW.name), String16(PClassInfo::kNameSize - 1, 'n'));
    EXPECT_EQ(String16(outW.vendor), String16(PClassInfoW::kVendorSize - 1, 'v'));
    EXPECT_EQ(String16(outW.version), String16(PClassInfoW::kVersionSize - 1, '1'));
    EXPECT_EQ(String16(outW.sdkVersion), String16(PClassInfoW::kVersionSize - 1, 's'));
    PClassInfo2 out2;
    ASSERT_EQ(factory->getClassInfo2(1, &out2), kResultOk);
    EXPECT_EQ(std::string(out2.name), [] {
        std::string s;
        // Each character takes two bytes, so size - 1 bytes of room hold (size - 1) / 2 whole
        // characters and no half character is written; with a 64-byte field, 63 bytes would hold
        // 31 characters (62 bytes).
        for (int i = 0; i < (PClassInfo::kNameSize - 1) / 2; ++i)
            s += "\xC3\xA9";
        return s;
    }());
    EXPECT_EQ(std::string(out2.sdkVersion), std::string(PClassInfo2::kVersionSize - 1, 's'));

    void* obj = nullptr;
    // Creating both classes after the overlong texts shows the create functions stored next to the
    // records are intact.
    for (const FUID& cid : {kThingCid, kOtherCid})
    {
        ASSERT_EQ(factory->createInstance(cid, FUnknown::iid, &obj), kResultOk);
        static_cast<FUnknown*>(obj)->release();
    }
    EXPECT_EQ(Thing::alive, 0);
    factory->release();
}

TEST(CPluginFactory, CreateInstance)
{
    auto* factory = new CPluginFactory(info());
    int context = 0;
    PClassInfo2 thing(kThingCid.toTUID(), 1, "C", "Thing", 0, "", nullptr, "1", "V");
    PClassInfo2 nothing(kOtherCid.toTUID(), 1, "C", "Nothing", 0, "", nullptr, "1", "V");
    PClassInfo2 throwing(kThirdCid.toTUID(), 1, "C", "Throwing", 0, "", nullptr, "1", "V");
    // Only thing gets a context; the results of these registrations are not checked here.
    factory->registerClass(&thing, createThing, &context);
    factory->registerClass(&nothing, createNothing);
    factory->registerClass(&throwing, createThrowing);

    void* obj = nullptr;
    ASSERT_EQ(factory->createInstance(kThingCid, FUnknown::iid, &obj), kResultOk);
    EXPECT_EQ(lastContext, &context);
    EXPECT_EQ(Thing::alive, 1);
    auto* created = static_cast<FUnknown*>(obj);
    // A count of 0 after one release: the factory kept no reference of its own.
    EXPECT_EQ(created->release(), 0u); // the factory kept no reference
    EXPECT_EQ(Thing::alive, 0);

    // An interface the object lacks: the new object is destroyed again.
    obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->createInstance(kThingCid, IPluginFactory::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(Thing::alive, 0);

    // A create function without a result, or one that throws: no object, no exception.
    EXPECT_EQ(factory->createInstance(kOtherCid, FUnknown::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(factory->createInstance(kThirdCid, FUnknown::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);

    // An unknown class id gives kNoInterface; a null out pointer or a null class id gives
    // kInvalidArgument.
    const FUID unknown(1, 2, 3, 4);
    EXPECT_EQ(factory->createInstance(unknown, FUnknown::iid, &obj), kNoInterface);
    EXPECT_EQ(factory->createInstance(kThingCid, FUnknown::iid, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->createInstance(nullptr, FUnknown::iid, &obj), kInvalidArgument);
    factory->release();
}

TEST(CPluginFactory, ReferenceCountAndModulePointer)
{
    auto* factory = new CPluginFactory(info());
    gPluginFactory = factory;

    // Counts traced: 1 after new, 2 after addRef, 3 after addRefIfAlive, 4 after queryInterface,
    // then releases give 3, 2 and 1.
    EXPECT_EQ(factory->addRef(), 2u);
    EXPECT_TRUE(factory->addRefIfAlive());
    void* obj = nullptr;
    ASSERT_EQ(factory->queryInterface(IPluginFactory3::iid, &obj), kResultOk);
    // The pointer handed out is the object's IPluginFactory3 base.
    EXPECT_EQ(obj, static_cast<IPluginFactory3*>(factory));
    EXPECT_EQ(factory->release(), 3u);
    EXPECT_EQ(factory->release(), 2u);
    EXPECT_EQ(factory->release(), 1u);

    // Another factory's destruction leaves the module's pointer alone.
    auto* other = new CPluginFactory(info());
    other->release();
    EXPECT_EQ(gPluginFactory, factory);

    EXPECT_EQ(factory->release(), 0u);
    // The last release of the registered factory clears gPluginFactory, which leaves it null for
    // later tests.
    EXPECT_EQ(gPluginFactory, nullptr);
}

} // namespace
