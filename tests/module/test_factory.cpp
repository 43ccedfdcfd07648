// The module's factory as a host sees it, through the loaded module.

#include "tests/module/module_host.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orbisan::host;

namespace {

// The class IDs are fixed for good: hosts keep them in their projects.
constexpr const char* kProcessorCid = "08985BE695A34EE0A306F6C87551790A";
// The processor's getControllerClassId must hand back exactly this ID, as CreatesTheProcessor
// checks.
constexpr const char* kControllerCid = "F7CF59594A8140DB948DC884709F5E60";

// One row of what the factory must report for a class; each field is compared against the matching
// field of PClassInfo, PClassInfo2 and PClassInfoW alike.
struct ExpectedClass
{
    const char* cid;
    const char* category;
    const char* name;
    uint32 classFlags;
    const char* subCategories;
};

// Rows follow the factory's index order: index 0 must be the processor and index 1 the controller,
// which RebuiltAfterTheLastRelease also relies on.
const ExpectedClass kClasses[] = {
    {kProcessorCid, "Audio Module Class", "vq Orbisan Light", 1, "Fx|Spatial"},
    {kControllerCid, "Component Controller Class", "vq Orbisan Light Controller", 0, ""},
};

class FactoryTest : public ModuleTest
{
protected:
    // The base SetUp provides the module and the fixture's factory reference; every test here
    // needs a factory, so a missing one stops the test before its body runs.
    void SetUp() override
    {
        ModuleTest::SetUp();
        // An ASSERT failing inside the base SetUp only leaves that function, so this check stops a
        // second, misleading failure from being added here.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(factory);
    }

    // Turns the 32-digit text form used in kClasses into the FUID that createInstance takes.
    static FUID fuid(const char* text)
    {
        FUID id;
        id.fromString(text);
        return id;
    }
};

TEST_F(FactoryTest, FactoryInformation)
{
    PFactoryInfo info;
    // A filled-in info struct is expected for a valid pointer, and kInvalidArgument (not a crash)
    // for a null one.
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "TOLVEK Soft");
    EXPECT_STREQ(info.url, "https://www.tolvek-soft.example");
    EXPECT_STREQ(info.email, "mailto:info@tolvek-soft.example");
    EXPECT_EQ(info.flags, 16);
    EXPECT_EQ(factory->getFactoryInfo(nullptr), kInvalidArgument);
}

TEST_F(FactoryTest, ClassEntriesInAllThreeForms)
{
    ASSERT_EQ(factory->countClasses(), 2);
    // Both wider factory forms must be reachable by queryInterface from the same object, or the
    // loop below cannot compare all three forms.
    FUnknownPtr<IPluginFactory2> factory2(factory);
    FUnknownPtr<IPluginFactory3> factory3(factory);
    ASSERT_TRUE(factory2);
    ASSERT_TRUE(factory3);

    // The bound of 2 matches countClasses, asserted above.
    for (int32 i = 0; i < 2; ++i)
    {
        const ExpectedClass& e = kClasses[i];
        SCOPED_TRACE(e.name);

        PClassInfo info;
        ASSERT_EQ(factory->getClassInfo(i, &info), kResultOk);
        EXPECT_EQ(cidText(info.cid), e.cid);
        EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ(info.category, e.category);
        EXPECT_STREQ(info.name, e.name);

        PClassInfo2 info2;
        ASSERT_EQ(factory2->getClassInfo2(i, &info2), kResultOk);
        EXPECT_EQ(cidText(info2.cid), e.cid);
        EXPECT_EQ(info2.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ(info2.category, e.category);
        EXPECT_STREQ(info2.name, e.name);
        EXPECT_EQ(info2.classFlags, e.classFlags);
        EXPECT_STREQ(info2.subCategories, e.subCategories);
        EXPECT_STREQ(info2.vendor, "");
        EXPECT_STREQ(info2.version, "1.0.0.0");
        EXPECT_STREQ(info2.sdkVersion, "VST 3.7.3");
        // Texts are zero-filled behind their end.
        for (size_t k = std::strlen(info2.name); k < sizeof(info2.name); ++k)
            ASSERT_EQ(info2.name[k], 0);

        PClassInfoW infoW;
        ASSERT_EQ(factory3->getClassInfoUnicode(i, &infoW), kResultOk);
        EXPECT_EQ(cidText(infoW.cid), e.cid);
        EXPECT_EQ(infoW.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ(infoW.category, e.category);
        // Only name, vendor, version and sdkVersion are wide in PClassInfoW; category and
        // subCategories stay narrow and are compared as they are.
        EXPECT_EQ(narrow(infoW.name), e.name);
        EXPECT_EQ(infoW.classFlags, e.classFlags);
        EXPECT_STREQ(infoW.subCategories, e.subCategories);
        EXPECT_EQ(narrow(infoW.vendor), "");
        EXPECT_EQ(narrow(infoW.version), "1.0.0.0");
        EXPECT_EQ(narrow(infoW.sdkVersion), "VST 3.7.3");
    }

    PClassInfo info;
    PClassInfo2 info2;
    PClassInfoW infoW;
    // Indices past either end and a null output pointer must all fail; any error code is accepted,
    // only kResultOk is not.
    EXPECT_NE(factory->getClassInfo(2, &info), kResultOk);
    EXPECT_NE(factory->getClassInfo(-1, &info), kResultOk);
    EXPECT_NE(factory2->getClassInfo2(2, &info2), kResultOk);
    EXPECT_NE(factory3->getClassInfoUnicode(2, &infoW), kResultOk);
    EXPECT_NE(factory->getClassInfo(0, nullptr), kResultOk);
}

TEST_F(FactoryTest, SameFactoryWhileItLives)
{
    // rawFactory adds a reference of its own, which is why the count reads 3 after one more addRef
    // and falls back to the fixture's 1 after two releases.
    IPluginFactory* again = module->rawFactory();
    EXPECT_EQ(again, factory.get());
    // The test holds two references now: ours and the fixture's.
    EXPECT_EQ(again->addRef(), 3u);
    EXPECT_EQ(again->release(), 2u);
    EXPECT_EQ(again->release(), 1u);
}

TEST_F(FactoryTest, RebuiltAfterTheLastRelease)
{
    factory = nullptr; // the last reference: the factory is gone
    // With the old factory destroyed, asking again must build a new one that reports the same
    // classes in the same order.
    IPluginFactory* fresh = module->rawFactory();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->addRef(), 2u); // a new factory, with one reference before ours
    fresh->release();
    ASSERT_EQ(fresh->countClasses(), 2);
    PClassInfo info;
    fresh->getClassInfo(0, &info);
    EXPECT_EQ(cidText(info.cid), kProcessorCid);
    fresh->getClassInfo(1, &info);
    EXPECT_EQ(cidText(info.cid), kControllerCid);
    // This gives back the reference rawFactory handed over; no other holder is left, so the
    // rebuilt factory is destroyed here.
    EXPECT_EQ(fresh->release(), 0u);
}

TEST_F(FactoryTest, InstancesOutliveTheFactory)
{
    IComponent* component = nullptr;
    ASSERT_EQ(factory->createInstance(fuid(kProcessorCid), IComponent::iid,
                                      reinterpret_cast<void**>(&component)),
              kResultOk);
    // Dropping the factory first shows that a created component does not depend on the factory
    // staying alive.
    factory = nullptr;
    TUID controllerCid;
    EXPECT_EQ(component->getControllerClassId(controllerCid), kResultOk);
    EXPECT_EQ(component->release(), 0u);
}

TEST_F(FactoryTest, CreatesTheProcessor)
{
    IComponent* component = nullptr;
    ASSERT_EQ(factory->createInstance(fuid(kProcessorCid), IComponent::iid,
                                      reinterpret_cast<void**>(&component)),
              kResultOk);
    ASSERT_NE(component, nullptr);

    // Zero-filled, so a call that reports success without writing the ID would show up as a wrong
    // text.
    TUID controllerCid{};
    EXPECT_EQ(component->getControllerClassId(controllerCid), kResultOk);
    EXPECT_EQ(cidText(controllerCid), kControllerCid);

    FUnknownPtr<IAudioProcessor> processor(component);
    FUnknownPtr<IConnectionPoint> connection(component);
    FUnknownPtr<IProcessContextRequirements> requirements(component);
    EXPECT_TRUE(processor);
    EXPECT_TRUE(connection);
    EXPECT_TRUE(requirements);
    // Each FUnknownPtr holds a reference; clearing them first leaves only the one from
    // createInstance, so release must reach 0.
    processor = nullptr;
    connection = nullptr;
    requirements = nullptr;
    EXPECT_EQ(component->release(), 0u); // the factory kept no reference
}

TEST_F(FactoryTest, CreatesTheController)
{
    IEditController* controller = nullptr;
    ASSERT_EQ(factory->createInstance(fuid(kControllerCid), IEditController::iid,
                                      reinterpret_cast<void**>(&controller)),
              kResultOk);
    ASSERT_NE(controller, nullptr);
    FUnknownPtr<IEditController2> controller2(controller);
    FUnknownPtr<IConnectionPoint> connection(controller);
    EXPECT_TRUE(controller2);
    EXPECT_TRUE(connection);
    // As for the processor: the extra references go first, so the final count tells whether
    // anything else kept the controller.
    controller2 = nullptr;
    connection = nullptr;
    EXPECT_EQ(controller->release(), 0u);
}

TEST_F(FactoryTest, RefusesUnknownClassesAndInterfaces)
{
    // A non-null sentinel proves that a failing createInstance writes nullptr rather than leaving
    // the caller's value alone.
    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(
        factory->createInstance(fuid("00000000000000000000000000000001"), IComponent::iid, &obj),
        kNoInterface);
    EXPECT_EQ(obj, nullptr);

    // An interface the class does not implement: no object (the new one is destroyed again;
    // the leak check of the sanitizer build would see it otherwise).
    obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->createInstance(fuid(kProcessorCid), IEditController::iid, &obj),
              kNoInterface);
    EXPECT_EQ(obj, nullptr);
    obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->createInstance(fuid(kControllerCid), IAudioProcessor::iid, &obj),
              kNoInterface);
    EXPECT_EQ(obj, nullptr);

    // A null output pointer must be refused even for a known class and interface.
    EXPECT_NE(factory->createInstance(fuid(kProcessorCid), IComponent::iid, nullptr), kResultOk);
}

TEST_F(FactoryTest, AnswersFactoryInterfacesOnly)
{
    FUnknownPtr<IPluginFactory3> factory3(factory);
    ASSERT_TRUE(factory3);
    // The factory does not take a host context and says so with kNotImplemented.
    EXPECT_EQ(factory3->setHostContext(nullptr), kNotImplemented);
    void* obj = reinterpret_cast<void*>(0x1);
    // The factory object itself answers only factory interfaces; asking it for a component
    // interface must fail and clear the output.
    EXPECT_EQ(factory->queryInterface(IComponent::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

} // namespace
