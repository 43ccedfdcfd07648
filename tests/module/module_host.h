#pragma once
// A small VST 3 host for the module tests: it loads the built bundle's module (dlopen on Linux,
// LoadLibraryW on Windows) and drives it through its exports and interfaces only, the way a DAW
// does.

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include "tests/support/edit_recorder.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Steinberg::Vst {
class HostApplication;
}

namespace orbisan::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Parameter IDs the plug-in publishes.
constexpr ParamID kMixId = 0;
constexpr ParamID kShiftBypassId = 1;
constexpr ParamID kDelayId = 2;
constexpr ParamID kBypassId = 1000000;

// The built module file and its bundle (given by the build; on Windows with '/' between folders).
std::string modulePath();
std::string bundlePath();

#if defined(_WIN32)
// A UTF-8 path as Windows takes it: UTF-16, folders separated by '\'.
std::wstring windowsPath(const std::string& path);
#endif

// Text of a zero-terminated UTF-16 string (ASCII only).
std::string narrow(const char16* text);
// Class ID as the SDK's 32-digit text.
std::string cidText(const TUID cid);

// One load of the module with its three exports. enter / leave call ModuleEntry / ModuleExit
// (Windows: InitDll / ExitDll); the destructor leaves as often as entered and closes the library.
// On Windows the module's own heap calls are counted by the allocation guard as well, as
// operator new of the test program counts them on Linux.
class Module
{
public:
    explicit Module(const std::string& path = modulePath());
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool loaded() const { return handle != nullptr; }
    const std::string& error() const { return loadError; }
    // The address of an exported symbol; null when the module exports no such name.
    void* find(const char* name) const;

    bool enter();
    bool leave();
    // GetPluginFactory: the factory with one reference for the caller.
    IPtr<IPluginFactory> factory();
    IPluginFactory* rawFactory(); // one reference that the caller releases

    // Closes the library now (after leaving); true when the system really unloaded it.
    bool close();

private:
    void* handle = nullptr;
    std::string path;
    std::string loadError;
    int entered = 0;
#if defined(_WIN32)
    bool (*moduleEntry)() = nullptr; // InitDll
#else
    bool (*moduleEntry)(void*) = nullptr;
#endif
    bool (*moduleExit)() = nullptr;
    IPluginFactory* (*getPluginFactory)() = nullptr;
};

// Test fixture: the module loaded and entered once for the whole suite; every test gets the
// factory fresh from it.
class ModuleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static Module* module;
    IPtr<IPluginFactory> factory;
};

// True while a library of that path is mapped in this process.
bool isMapped(const std::string& path);

// Parameter changes for one block, without allocation: fixed capacity, stack-lifetime objects
// (reference counting is a no-op, as hosts do for such per-block objects).
class ParamValueQueue : public IParamValueQueue
{
public:
    static constexpr int32 kMaxPoints = 64;

    void reset(ParamID id);
    ParamID PLUGIN_API getParameterId() override { return paramId; }
    int32 PLUGIN_API getPointCount() override { return count; }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    ParamID paramId = 0;
    int32 count = 0;
    std::array<int32, kMaxPoints> offsets{};
    std::array<ParamValue, kMaxPoints> values{};
};

class ParameterChanges : public IParameterChanges
{
public:
    static constexpr int32 kMaxQueues = 16;

    void clear() { used = 0; }
    // Adds one point to the queue of id (creating the queue).
    void add(ParamID id, int32 sampleOffset, ParamValue value);

    int32 PLUGIN_API getParameterCount() override { return used; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    int32 used = 0;
    std::array<ParamValueQueue, kMaxQueues> queues;
};

// Audio buffers for one input and one output bus in either sample size.
class AudioBuffers
{
public:
    AudioBuffers(int32 inputChannels, int32 outputChannels, int32 maxSamples, bool use64);

    // Points data at the buffers for numSamples samples.
    void attach(ProcessData& data, int32 numSamples);
    bool is64() const { return use64; }

    void setInput(int32 channel, int32 index, double value);
    double output(int32 channel, int32 index) const;
    int32 inputChannels() const { return static_cast<int32>(in32.size()); }
    int32 outputChannels() const { return static_cast<int32>(out32.size()); }
    // Fills every output sample with value (to see what a process call writes).
    void fillOutputs(double value);

    AudioBusBuffers inputBus;
    AudioBusBuffers outputBus;

private:
    bool use64;
    std::vector<std::vector<float>> in32, out32;
    std::vector<std::vector<double>> in64, out64;
    std::vector<float*> inPtr32, outPtr32;
    std::vector<double*> inPtr64, outPtr64;
};

// The host's side of the controller's edits and restart requests. It records what it was asked
// to do (the edits in EditRecorder's log, with the edit hooks of RecordingComponentHandler);
// onRestart, when set, runs inside restartComponent (as a host reacts right away).
class ComponentHandler : public orbisan::test::RecordingComponentHandler
{
public:
    tresult PLUGIN_API restartComponent(int32 flags) override;

    // How many restart requests carried all of these flags.
    int32 restarts(int32 flags) const;

    std::vector<int32> restartFlags;
    std::function<void(int32 flags)> onRestart;
};

// Processor and controller of the module as a host holds them: created by class ID, initialized
// with a host context, connected both ways, and the controller given the component handler.
struct PluginInstance
{
    ComponentHandler handler;
    IPtr<IComponent> component;
    IPtr<IAudioProcessor> processor;
    IPtr<IEditController> controller;
    IPtr<IConnectionPoint> componentConnection;
    IPtr<IConnectionPoint> controllerConnection;
    bool connected = false;

    // Creates, initializes and connects both parts; empty text on success, else what failed.
    std::string create(IPluginFactory* factory, FUnknown* hostContext);
    // Disconnects, terminates and releases (safe to call twice).
    void destroy();
    ~PluginInstance() { destroy(); }

    // Processor state into the controller: getState, then setComponentState.
    tresult syncControllerFromProcessor();
    // The processor's state bytes.
    std::vector<char> processorState();
};

// Bus arrangement, setupProcessing, setActive(true) and setProcessing(true), as a host starts
// processing; empty text on success, else what failed.
std::string startProcessing(PluginInstance& plugin, double sampleRate, int32 maxBlock,
                            int32 sampleSize, SpeakerArrangement input = SpeakerArr::kStereo);
// The first two steps of startProcessing: bus arrangement and setupProcessing.
std::string setUpProcessing(PluginInstance& plugin, double sampleRate, int32 maxBlock,
                            int32 sampleSize, SpeakerArrangement input = SpeakerArr::kStereo);
// setProcessing(false) and setActive(false); empty text on success.
std::string stopProcessing(PluginInstance& plugin);

// True when the first numSamples samples of every output channel are finite.
bool outputsFinite(const AudioBuffers& buffers, int32 numSamples);

// Where an impulse comes out of the processing plug-in (stereo in and out): with "Mix" at 0 the
// output is the dry signal, delayed by the latency. Silence runs through the fade-in (300 ms),
// then one impulse goes into the left channel. `delay` is the distance of the output's peak
// from the impulse, -1 when nothing came out.
struct ImpulseResponse
{
    int64 delay = -1;
    double peak = 0.;
};
ImpulseResponse measureImpulse(PluginInstance& plugin, double sampleRate, int32 block, bool use64);

// Host context for initialize: the SDK's HostApplication. That class counts no references (it is
// meant to live as long as the host), so this object owns it and deletes it.
class HostContext
{
public:
    HostContext();
    ~HostContext();
    HostContext(const HostContext&) = delete;
    HostContext& operator=(const HostContext&) = delete;

    FUnknown* get() const;
    operator FUnknown*() const { return get(); }

private:
    std::unique_ptr<HostApplication> application;
};

// Test fixture: a processor and its controller, created and connected as a host does, for
// every test.
class PluginTest : public ModuleTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    HostContext host;
    PluginInstance plugin;
};

} // namespace orbisan::host
