#pragma once
// CPluginFactory: the class factory a VST 3 module hands to its host through GetPluginFactory.
// It keeps the factory information and a list of registered classes, answers the host's
// IPluginFactory, IPluginFactory2 and IPluginFactory3 queries and creates instances through the
// registered create functions.

#include "pluginterfaces/base/ipluginbase.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace Steinberg {

class CPluginFactory : public IPluginFactory3
{
public:
    using CreateFunction = FUnknown* (*)(void* context);

    // Copies the factory information; the new factory holds one reference.
    explicit CPluginFactory(const PFactoryInfo& info);
    virtual ~CPluginFactory();

    CPluginFactory(const CPluginFactory&) = delete;
    CPluginFactory& operator=(const CPluginFactory&) = delete;

    // Register a class: the record is kept with its texts in both widths (8-bit texts are
    // widened, UTF-16 texts kept as UTF-8), and createFunc is called with context for every
    // instance. False for a null record or create function, or when the class list cannot grow.
    bool registerClass(const PClassInfo* info, CreateFunction createFunc, void* context = nullptr);
    bool registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context = nullptr);
    bool registerClass(const PClassInfoW* info, CreateFunction createFunc, void* context = nullptr);

    bool isClassRegistered(const FUID& cid) const;
    void removeAllClasses();

    // Adds a reference only while the factory is still alive (its count has not reached zero);
    // used by GetPluginFactory to take over the module's current factory without racing with
    // its last release.
    bool addRefIfAlive();

    //--- FUnknown
    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    //--- IPluginFactory
    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
    int32 PLUGIN_API countClasses() override;
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
    tresult PLUGIN_API createInstance(FIDString cid, FIDString _iid, void** obj) override;

    //--- IPluginFactory2
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;

    //--- IPluginFactory3
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult PLUGIN_API setHostContext(FUnknown* context) override;

protected:
    // A registered class: its record in the two forms a host asks for, and how to make one.
    struct RegisteredClass
    {
        PClassInfo2 info;  // 8-bit texts (UTF-8 for a class registered with UTF-16 texts)
        PClassInfoW infoW; // UTF-16 texts
        CreateFunction create;
        void* context;
    };

    // Appends a class; false without a create function or when the list cannot grow.
    bool addClass(const PClassInfo2& info, const PClassInfoW& infoW, CreateFunction create,
                  void* context);
    // The class at a registration index, or the first one registered with a class ID; null
    // when there is none.
    const RegisteredClass* classAt(int32 index) const;
    const RegisteredClass* findClass(const char* cid) const;

    PFactoryInfo factoryInfo;
    std::vector<RegisteredClass> classes;
    std::atomic<uint32> refCount{1};
};

// The module's current factory: set by GetPluginFactory, cleared by the factory's destructor
// when it is the one destroyed.
extern CPluginFactory* gPluginFactory;

// Guards gPluginFactory: GetPluginFactory holds it while it tests, builds and sets the pointer,
// and a factory's destructor holds it while it clears the pointer.
std::mutex& getPluginFactoryMutex();

} // namespace Steinberg
