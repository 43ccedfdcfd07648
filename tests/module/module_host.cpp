/*
 * Loads the plug-in module through the system loader, finds its three exports and hands out its
 * factory; on Windows it also repoints the module's C runtime allocation imports at counting
 * twins. PluginInstance takes that factory, creates the audio-effect processor and its controller,
 * initializes and connects them, and copies the processor's state into the controller. Parameter
 * queues and audio buffers hold fixed storage that process calls read from and write to. The free
 * functions then walk a plug-in through bus set-up, activation and processing, and measureImpulse
 * times an impulse through it. ModuleTest loads and enters the module once per suite, and
 * PluginTest creates a plug-in per test and destroys it before the suite's teardown deletes the
 * module.
 */
#include "tests/module/module_host.h"

#include "tests/support/alloc_guard.h"
#include "tests/support/x87.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#if defined(_WIN32)
#include <malloc.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>

namespace orbisan::host {

namespace {

#if defined(_WIN32)
// Twins of the C runtime's allocation functions that count each call with the allocation guard.
void* countedMalloc(size_t size)
{
    orbisan::test::noteAllocation();
    return std::malloc(size);
}

void* countedCalloc(size_t count, size_t size)
{
    orbisan::test::noteAllocation();
    return std::calloc(count, size);
}

void* countedRealloc(void* block, size_t size)
{
    orbisan::test::noteAllocation();
    return std::realloc(block, size);
}

// Only the allocating functions are listed in hooks below; free, _aligned_free and the rest keep
// their original imports.
void* countedAlignedMalloc(size_t size, size_t alignment)
{
    orbisan::test::noteAllocation();
    return _aligned_malloc(size, alignment);
}

// A DLL keeps its own copy of the C++ runtime, whose operator new is not the test program's: to
// see the module's allocations, its imports of the C runtime's allocation functions are pointed
// at the counting twins. The module and the program share the C runtime DLL, so the blocks are
// the same either way.
void countModuleAllocations(HMODULE module)
{
    // Pairs an imported function name with the twin whose address replaces it.
    struct Hook
    {
        const char* name;
        void* twin;
    };
    const Hook hooks[] = {{"malloc", reinterpret_cast<void*>(&countedMalloc)},
                          {"calloc", reinterpret_cast<void*>(&countedCalloc)},
                          {"realloc", reinterpret_cast<void*>(&countedRealloc)},
                          {"_aligned_malloc", reinterpret_cast<void*>(&countedAlignedMalloc)}};

    // The module handle is the base address of the mapped image, so each relative virtual address
    // below is added to it.
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return;
    // The descriptor table ends with an all-zero entry, found here by its zero Name.
    for (auto* dll =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         dll->Name != 0; ++dll)
    {
        // The name table and the slot table run in step, entry for entry; when OriginalFirstThunk
        // is zero, names are read from the slots themselves.
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
            base + (dll->OriginalFirstThunk ? dll->OriginalFirstThunk : dll->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots)
        {
            // Imports by ordinal carry no name to compare, so they stay unpatched.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const Hook& hook : hooks)
            {
                // Only the function name is compared, not the DLL it comes from, so a malloc
                // imported from any DLL gets the twin.
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), hook.name) != 0)
                    continue;
                DWORD protection = 0;
                void* slot = &slots->u1.Function;
                // The slot's page is made writable for the single pointer write, then its old
                // protection is restored; if VirtualProtect fails, that import stays unpatched and
                // its calls go uncounted.
                if (VirtualProtect(slot, sizeof(ULONG_PTR), PAGE_READWRITE, &protection))
                {
                    slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook.twin);
                    VirtualProtect(slot, sizeof(ULONG_PTR), protection, &protection);
                }
            }
        }
    }
}

void* openLibrary(const std::string& path, std::string& error)
{
    // The module runs as in a host: a program built with mingw-w64 starts with the x87 unit at
    // 64-bit precision, Windows starts every other program at 53 bits.
    orbisan::test::setX87ControlWord(orbisan::test::kX87WindowsDefault);
    HMODULE library = LoadLibraryW(windowsPath(path).c_str());
    if (!library)
    {
        error = "LoadLibraryW failed, error " + std::to_string(GetLastError());
        return nullptr;
    }
    // Patching happens after LoadLibraryW returns, so allocations made by start-up code that the
    // loader runs inside that call are not counted.
    countModuleAllocations(library);
    return library;
}

void* findSymbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}
#else
void* openLibrary(const std::string& path, std::string& error)
{
    // RTLD_NOW resolves every undefined symbol here, so a missing one fails the load instead of a
    // later call; RTLD_LOCAL keeps the module's symbols from resolving references in later loads.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        // dlerror can return null, so a fixed text is used in that case.
        const char* e = dlerror();
        error = e ? e : "dlopen failed";
    }
    return library;
}

void* findSymbol(void* library, const char* name)
{
    return dlsym(library, name);
}

void closeLibrary(void* library)
{
    dlclose(library);
}
#endif

// Casts the untyped export address to the exact function-pointer type; a missing export yields
// null.
template <typename Function>
Function symbol(void* library, const char* name)
{
    return reinterpret_cast<Function>(findSymbol(library, name));
}

} // namespace

std::string modulePath()
{
    return ORBISAN_MODULE_FILE;
}

std::string bundlePath()
{
    return ORBISAN_BUNDLE_DIR;
}

#if defined(_WIN32)
// Two passes: the first call with no buffer returns the UTF-16 length, the second writes it.
// Because the length is given explicitly, no terminator is counted. Empty or invalid input leaves
// out empty. Example: "C:/a/b.dll" becomes L"C:\a\b.dll".
std::wstring windowsPath(const std::string& path)
{
    std::wstring out;
    const int length = static_cast<int>(path.size());
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, path.data(), length, nullptr, 0);
    if (wideLength > 0)
    {
        out.resize(static_cast<size_t>(wideLength));
        MultiByteToWideChar(CP_UTF8, 0, path.data(), length, out.data(), wideLength);
    }
    std::replace(out.begin(), out.end(), L'/', L'\\');
    return out;
}
#endif

std::string narrow(const char16* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    return out;
}

std::string cidText(const TUID cid)
{
    // 32 hex digits plus the terminator; the zeroed buffer ends the text even if fewer digits are
    // written.
    char8 text[33]{};
    FUID::fromTUID(cid).toString(text);
    return text;
}

//------------------------------------------------------------------------
Module::Module(const std::string& modulePath) : path(modulePath)
{
    // When loading fails, every function pointer stays null, so enter, leave and factory report
    // failure instead of calling anything.
    handle = openLibrary(path, loadError);
    if (!handle)
        return;
#if defined(_WIN32)
    moduleEntry = symbol<decltype(moduleEntry)>(handle, "InitDll");
    moduleExit = symbol<decltype(moduleExit)>(handle, "ExitDll");
#else
    moduleEntry = symbol<decltype(moduleEntry)>(handle, "ModuleEntry");
    moduleExit = symbol<decltype(moduleExit)>(handle, "ModuleExit");
#endif
    getPluginFactory = symbol<decltype(getPluginFactory)>(handle, "GetPluginFactory");
    // handle stays set here, so loaded() is true while error() names the missing export; enter or
    // factory then fail on the null pointer.
    if (!moduleEntry || !moduleExit || !getPluginFactory)
        loadError = "the module lacks one of its entry points";
}

void* Module::find(const char* name) const
{
    return handle ? findSymbol(handle, name) : nullptr;
}

Module::~Module()
{
    close();
}

bool Module::enter()
{
#if defined(_WIN32)
    // entered grows only on a successful entry, so close calls the exit function exactly once per
    // successful enter.
    if (!moduleEntry || !moduleEntry())
        return false;
#else
    if (!moduleEntry || !moduleEntry(handle))
        return false;
#endif
    ++entered;
    return true;
}

bool Module::leave()
{
    // ModuleExit is called even when entered is already zero; the count itself never drops below
    // zero.
    if (!moduleExit)
        return false;
    const bool ok = moduleExit();
    if (entered > 0)
        --entered;
    return ok;
}

IPluginFactory* Module::rawFactory()
{
    return getPluginFactory ? getPluginFactory() : nullptr;
}

IPtr<IPluginFactory> Module::factory()
{
    // owned adopts the single reference GetPluginFactory hands over without adding another, so the
    // IPtr's release balances it.
    return owned(rawFactory());
}

bool Module::close()
{
    // A second close, or a close after a failed load, finds no handle and reports success.
    if (!handle)
        return true;
    // The exit function runs once per entry while the library is still mapped; after unmapping it
    // could not be called.
    while (entered > 0)
        leave();
    closeLibrary(handle);
    handle = nullptr;
    // Cleared so that a later enter, leave or factory finds null instead of an address into an
    // unmapped library.
    moduleEntry = nullptr;
    moduleExit = nullptr;
    getPluginFactory = nullptr;
    // Another handle to the same library keeps it mapped, and then this returns false.
    return !isMapped(path);
}

Module* ModuleTest::module = nullptr;

void ModuleTest::SetUpTestSuite()
{
    // Loads the file from modulePath(); the one instance serves every test of the suite.
    module = new Module();
    ASSERT_TRUE(module->loaded()) << module->error();
    ASSERT_TRUE(module->enter());
}

void ModuleTest::TearDownTestSuite()
{
    // The destructor closes the module, leaving once per enter before unloading.
    delete module;
    module = nullptr;
}

void ModuleTest::SetUp()
{
    ASSERT_NE(module, nullptr);
    // Each test takes its own factory reference, released when the fixture object is destroyed
    // after the test.
    factory = module->factory();
}

//------------------------------------------------------------------------
bool isMapped(const std::string& path)
{
#if defined(_WIN32)
    // GetModuleHandleW only finds an already loaded module and takes no reference, so the check
    // does not keep it mapped.
    return GetModuleHandleW(windowsPath(path).c_str()) != nullptr;
#else
    char resolved[PATH_MAX];
    // /proc/self/maps lists canonical paths, so symlinks and relative parts are resolved first; if
    // realpath fails, the given path is compared as is.
    const std::string wanted = realpath(path.c_str(), resolved) ? resolved : path;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
    {
        // Each mapping line ends with the path of its file, so a suffix match finds the library.
        if (line.size() >= wanted.size() &&
            line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0)
            return true;
    }
    return false;
#endif
}

//------------------------------------------------------------------------
void ParamValueQueue::reset(ParamID id)
{
    paramId = id;
    // Old points stay in the arrays, but count hides them from getPoint and addPoint overwrites
    // them.
    count = 0;
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= count)
        return kResultFalse;
    sampleOffset = offsets[static_cast<size_t>(index)];
    value = values[static_cast<size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    // At 64 points the point is refused and the caller's index is left unchanged.
    if (count >= kMaxPoints)
        return kResultFalse;
    offsets[static_cast<size_t>(count)] = sampleOffset;
    values[static_cast<size_t>(count)] = value;
    index = count++;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID queried, void** obj)
{
    // Only FUnknown and IParamValueQueue are answered; no reference is taken because counting is a
    // no-op.
    if (FUnknownPrivate::iidEqual(queried, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(queried, IParamValueQueue::iid))
    {
        *obj = static_cast<IParamValueQueue*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

void ParameterChanges::add(ParamID id, int32 sampleOffset, ParamValue value)
{
    int32 index = 0;
    // addParameterData returns the existing queue for an id, so repeated adds for the same id
    // gather points in one queue; a full list or full queue drops the point without notice.
    if (IParamValueQueue* queue = addParameterData(id, index))
        queue->addPoint(sampleOffset, value, index);
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= used)
        return nullptr;
    return &queues[static_cast<size_t>(index)];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    // Linear search over at most 16 queues, so each id has at most one queue.
    for (int32 i = 0; i < used; ++i)
    {
        if (queues[static_cast<size_t>(i)].getParameterId() == id)
        {
            index = i;
            return &queues[static_cast<size_t>(i)];
        }
    }
    if (used >= kMaxQueues)
        return nullptr;
    index = used;
    // A slot reused after clear() still holds the points of its earlier use; reset empties it.
    queues[static_cast<size_t>(used)].reset(id);
    return &queues[static_cast<size_t>(used++)];
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID queried, void** obj)
{
    if (FUnknownPrivate::iidEqual(queried, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(queried, IParameterChanges::iid))
    {
        *obj = static_cast<IParameterChanges*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

//------------------------------------------------------------------------
AudioBuffers::AudioBuffers(int32 inputChannels, int32 outputChannels, int32 maxSamples,
                           bool use64Bit)
    : use64(use64Bit)
{
    // Both sample sizes are allocated whichever is used, so the channel counts read from out32
    // hold either way and fillOutputs covers both.
    const auto n = static_cast<size_t>(maxSamples);
    in32.assign(static_cast<size_t>(inputChannels), std::vector<float>(n, 0.f));
    out32.assign(static_cast<size_t>(outputChannels), std::vector<float>(n, 0.f));
    in64.assign(static_cast<size_t>(inputChannels), std::vector<double>(n, 0.));
    out64.assign(static_cast<size_t>(outputChannels), std::vector<double>(n, 0.));
    // The pointer tables are built once the channel vectors have their final size, and nothing
    // shown resizes them later, so the raw pointers stay valid.
    for (auto& c : in32)
        inPtr32.push_back(c.data());
    for (auto& c : out32)
        outPtr32.push_back(c.data());
    for (auto& c : in64)
        inPtr64.push_back(c.data());
    for (auto& c : out64)
        outPtr64.push_back(c.data());
    inputBus.numChannels = inputChannels;
    outputBus.numChannels = outputChannels;
    if (use64)
    {
        inputBus.channelBuffers64 = inPtr64.data();
        outputBus.channelBuffers64 = outPtr64.data();
    }
    else
    {
        inputBus.channelBuffers32 = inPtr32.data();
        outputBus.channelBuffers32 = outPtr32.data();
    }
}

void AudioBuffers::attach(ProcessData& data, int32 numSamples)
{
    data.symbolicSampleSize = use64 ? kSample64 : kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    // Silence flags are cleared on each attach, so flags a plug-in set on the output during one
    // call do not carry into the next.
    inputBus.silenceFlags = 0;
    outputBus.silenceFlags = 0;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
}

void AudioBuffers::setInput(int32 channel, int32 index, double value)
{
    // No bounds checks: channel and index must stay below the counts given to the constructor.
    if (use64)
        in64[static_cast<size_t>(channel)][static_cast<size_t>(index)] = value;
    else
        in32[static_cast<size_t>(channel)][static_cast<size_t>(index)] = static_cast<float>(value);
}

double AudioBuffers::output(int32 channel, int32 index) const
{
    if (use64)
        return out64[static_cast<size_t>(channel)][static_cast<size_t>(index)];
    return out32[static_cast<size_t>(channel)][static_cast<size_t>(index)];
}

void AudioBuffers::fillOutputs(double value)
{
    for (auto& c : out32)
        std::fill(c.begin(), c.end(), static_cast<float>(value));
    for (auto& c : out64)
        std::fill(c.begin(), c.end(), value);
}

//------------------------------------------------------------------------
std::string PluginInstance::create(IPluginFactory* factory, FUnknown* hostContext)
{
    if (!factory)
        return "no factory";
    TUID processorCid{};
    bool found = false;
    // The first class whose category is the audio-effect class is taken; later ones are ignored.
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo(i, &info) == kResultOk &&
            std::string(info.category) == kVstAudioEffectClass)
        {
            std::memcpy(processorCid, info.cid, sizeof(TUID));
            found = true;
            break;
        }
    }
    if (!found)
        return "no audio effect class";

    IComponent* rawComponent = nullptr;
    if (factory->createInstance(processorCid, IComponent::iid,
                                reinterpret_cast<void**>(&rawComponent)) != kResultOk ||
        !rawComponent)
        return "the processor could not be created";
    // Whatever was created before an early return stays held in these members, and destroy
    // releases it.
    component = owned(rawComponent);

    TUID controllerCid{};
    if (component->getControllerClassId(controllerCid) != kResultOk)
        return "the processor names no controller";
    IEditController* rawController = nullptr;
    if (factory->createInstance(controllerCid, IEditController::iid,
                                reinterpret_cast<void**>(&rawController)) != kResultOk ||
        !rawController)
        return "the controller could not be created";
    controller = owned(rawController);

    // FUnknownPtr queries the component for IAudioProcessor and holds its own reference.
    processor = FUnknownPtr<IAudioProcessor>(component);
    if (!processor)
        return "the component is no audio processor";

    if (component->initialize(hostContext) != kResultOk)
        return "the processor did not initialize";
    if (controller->initialize(hostContext) != kResultOk)
        return "the controller did not initialize";

    componentConnection = FUnknownPtr<IConnectionPoint>(component);
    controllerConnection = FUnknownPtr<IConnectionPoint>(controller);
    // A part without IConnectionPoint leaves both unconnected, and connected stays false so
    // destroy skips disconnecting.
    if (componentConnection && controllerConnection)
    {
        if (componentConnection->connect(controllerConnection) != kResultOk ||
            controllerConnection->connect(componentConnection) != kResultOk)
            return "the connection points did not connect";
        connected = true;
    }

    if (controller->setComponentHandler(&handler) != kResultOk)
        return "the controller refused the component handler";
    // Runs last, with the handler set, so the controller starts from the processor's initial
    // state.
    if (syncControllerFromProcessor() != kResultOk)
        return "the controller did not take the processor's state";
    return {};
}

void PluginInstance::destroy()
{
    // Disconnecting comes first, while both parts are still initialized; the controller is
    // terminated before the component.
    if (connected)
    {
        componentConnection->disconnect(controllerConnection);
        controllerConnection->disconnect(componentConnection);
        connected = false;
    }
    componentConnection = nullptr;
    controllerConnection = nullptr;
    if (controller)
        controller->terminate();
    if (component)
        component->terminate();
    // A second call finds connected false and every pointer null, so it does nothing.
    processor = nullptr;
    controller = nullptr;
    component = nullptr;
}

tresult PluginInstance::syncControllerFromProcessor()
{
    auto stream = owned(new MemoryStream());
    if (component->getState(stream) != kResultOk)
        return kResultFalse;
    // getState leaves the position at the end of what it wrote; setComponentState would read
    // nothing without rewinding.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return controller->setComponentState(stream);
}

std::vector<char> PluginInstance::processorState()
{
    auto stream = owned(new MemoryStream());
    if (component->getState(stream) != kResultOk)
        return {};
    int64 size = 0;
    // With the position at the end after writing, tell gives the number of bytes written.
    stream->tell(&size);
    return std::vector<char>(stream->getData(), stream->getData() + size);
}

std::string setUpProcessing(PluginInstance& plugin, double sampleRate, int32 maxBlock,
                            int32 sampleSize, SpeakerArrangement input)
{
    // Copies because setBusArrangements takes non-const pointers; the output bus is always stereo.
    SpeakerArrangement in = input;
    SpeakerArrangement out = SpeakerArr::kStereo;
    if (plugin.processor->setBusArrangements(&in, 1, &out, 1) != kResultOk)
        return "setBusArrangements refused";
    if (plugin.processor->canProcessSampleSize(sampleSize) != kResultTrue)
        return "sample size refused";
    // Fields in order: process mode, sample size, largest block, sample rate.
    ProcessSetup setup{kRealtime, sampleSize, maxBlock, sampleRate};
    if (plugin.processor->setupProcessing(setup) != kResultOk)
        return "setupProcessing refused";
    return {};
}

std::string startProcessing(PluginInstance& plugin, double sampleRate, int32 maxBlock,
                            int32 sampleSize, SpeakerArrangement input)
{
    const std::string setUp = setUpProcessing(plugin, sampleRate, maxBlock, sampleSize, input);
    if (!setUp.empty())
        return setUp;
    if (plugin.component->setActive(true) != kResultOk)
        return "setActive(true) failed";
    const tresult r = plugin.processor->setProcessing(true);
    // A plug-in that answers kNotImplemented still counts as started.
    if (r != kResultOk && r != kNotImplemented)
        return "setProcessing(true) failed";
    return {};
}

std::string stopProcessing(PluginInstance& plugin)
{
    // The reverse order of startProcessing.
    const tresult r = plugin.processor->setProcessing(false);
    if (r != kResultOk && r != kNotImplemented)
        return "setProcessing(false) failed";
    if (plugin.component->setActive(false) != kResultOk)
        return "setActive(false) failed";
    return {};
}

bool outputsFinite(const AudioBuffers& buffers, int32 numSamples)
{
    // Only the first numSamples samples are checked, so values left past a shorter block do not
    // count.
    for (int32 c = 0; c < buffers.outputChannels(); ++c)
        for (int32 i = 0; i < numSamples; ++i)
            if (!std::isfinite(buffers.output(c, i)))
                return false;
    return true;
}

ImpulseResponse measureImpulse(PluginInstance& plugin, double sampleRate, int32 block, bool use64)
{
    ImpulseResponse response;
    AudioBuffers buffers(2, 2, block, use64);
    ParameterChanges changes;
    changes.add(kMixId, 0, 0.0);
    // Example at 48000 Hz with blocks of 512: impulseAt is 24000 and total 33216, so 65 blocks run
    // (starts 0 to 32768) and the impulse lands at index 448 of the block starting at 23552.
    const int64 impulseAt = static_cast<int64>(0.5 * sampleRate);
    // Long enough for the largest latency any set-up gives (5887 samples).
    const int64 total = impulseAt + 8192 + 2 * block;
    for (int64 start = 0; start < total; start += block)
    {
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < block; ++i)
                buffers.setInput(c, i, (c == 0 && start + i == impulseAt) ? 1.0 : 0.0);
        ProcessData data;
        buffers.attach(data, block);
        // The Mix change goes in the first block only; later blocks pass no changes.
        data.inputParameterChanges = start == 0 ? &changes : nullptr;
        if (plugin.processor->process(data) != kResultOk)
            return {};
        for (int32 i = 0; i < block; ++i)
        {
            const double v = std::fabs(buffers.output(0, i));
            // Strictly greater keeps the earliest of equal peaks; all-silent output leaves delay
            // at -1.
            if (v > response.peak)
            {
                response.peak = v;
                response.delay = start + i - impulseAt;
            }
        }
    }
    return response;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
    // The flags are recorded before the callback runs, so onRestart already finds its request in
    // the list.
    restartFlags.push_back(flags);
    if (onRestart)
        onRestart(flags);
    return kResultOk;
}

int32 ComponentHandler::restarts(int32 flags) const
{
    // A request counts when it carries every bit of flags: flags 3 matches a request of 7 but not
    // of 1, and flags 0 matches every request.
    return static_cast<int32>(std::count_if(restartFlags.begin(), restartFlags.end(),
                                            [flags](int32 f) { return (f & flags) == flags; }));
}

HostContext::HostContext() : application(std::make_unique<HostApplication>()) {}

HostContext::~HostContext() = default;

FUnknown* HostContext::get() const
{
    // Returns the owned application without adding a reference; the pointer is valid only while
    // this HostContext lives.
    return static_cast<IHostApplication*>(application.get());
}

void PluginTest::SetUp()
{
    ModuleTest::SetUp();
    // A failed ASSERT returns only from ModuleTest::SetUp, so this check keeps create from running
    // without a factory.
    if (HasFatalFailure())
        return;
    // host converts through its FUnknown* operator.
    ASSERT_EQ(plugin.create(factory, host), "");
}

void PluginTest::TearDown()
{
    // The plug-in is released before the factory reference; the destructor's later destroy then
    // does nothing.
    plugin.destroy();
    factory = nullptr;
}

} // namespace orbisan::host
