#include "dsplib/DSPAlgo.h"

#include <cstddef>
#include <cstring>

namespace TOLVEK {
namespace DSPLib {

namespace {

template <typename T>
constexpr int32 precisionOf();
template <>
constexpr int32 precisionOf<float>()
{
    return 0;
}
template <>
constexpr int32 precisionOf<double>()
{
    return 1;
}

// The block's process entry of the precision T.
inline int32 runBlock(DSPFunction* f, double** in, double** out, int32 n)
{
    return f->processDouble(in, out, n);
}
inline int32 runBlock(DSPFunction* f, float** in, float** out, int32 n)
{
    return f->processFloat(in, out, n);
}

// Channel buffers of `cable` when it can serve `channels` channels of `numSamples` samples of
// precision T; false when it cannot (missing, too short, too few channels, other precision).
template <typename T>
bool usableCable(const Cable* cable, int32 channels, int32 numSamples, T**& buffers)
{
    buffers = nullptr;
    if (!cable || cable->sampleSize != precisionOf<T>())
        return false;
    if (channels <= 0)
        return true;
    if (cable->numChannels < channels || cable->numSamples < numSamples)
        return false;
    buffers = static_cast<T**>(cable->getBuffers());
    return buffers != nullptr;
}

Cable* lookupCable(const DSPAlgo::CableList* list, const DSPAlgo::IdIndex& index, int32 id)
{
    if (!list)
        return nullptr;
    auto it = index.find(id);
    if (it == index.end() || it->second < 0 || it->second >= static_cast<int32>(list->size()))
        return nullptr;
    return (*list)[static_cast<std::size_t>(it->second)].get();
}

DSPFunction* lookupFunction(const DSPAlgo::FunctionList* list, const DSPAlgo::IdIndex& index, int32 id)
{
    if (!list)
        return nullptr;
    auto it = index.find(id);
    if (it == index.end() || it->second < 0 || it->second >= static_cast<int32>(list->size()))
        return nullptr;
    return (*list)[static_cast<std::size_t>(it->second)].get();
}

template <typename List>
void createList(List*& list, std::size_t capacity)
{
    if (list)
        return;
    list = new List();
    if (capacity > 0)
        list->reserve(capacity);
}

// Removes the element mapped to `id` from `list` and renumbers the map.
template <typename List>
void removeMapped(List* list, DSPAlgo::IdIndex& index, int32 id)
{
    auto it = index.find(id);
    if (it == index.end())
        return;
    const int32 position = it->second;
    index.erase(it);
    if (!list || position < 0 || position >= static_cast<int32>(list->size()))
        return;
    list->erase(list->begin() + position);
    for (auto& entry : index)
    {
        if (entry.second > position)
            --entry.second;
    }
}

// Forget output arrays that point into Cables about to go away.
void forgetOutputs(DSPAlgo::FunctionList* list)
{
    if (!list)
        return;
    for (auto& f : *list)
    {
        if (f)
            f->lastOutputs = nullptr;
    }
}

} // namespace

//------------------------------------------------------------------------
DSPAlgo::DSPAlgo(int32 id, int32 numInputs_, int32 numOutputs_)
: DSPAlgo(id, numInputs_, numOutputs_, kRoutingSerial)
{
}

DSPAlgo::DSPAlgo(int32 id, int32 numInputs_, int32 numOutputs_, int32 routingMode_)
: DSPFunction(id, numInputs_, numOutputs_)
, functions(nullptr)
, cables(nullptr)
, controllers(nullptr)
, controllerCables(nullptr)
, routingMode(routingMode_)
{
    isContainer = true;
}

DSPAlgo::~DSPAlgo()
{
    if (functions)
        functions->clear();
    if (cables)
        cables->clear();
    if (controllers)
        controllers->clear();
    if (controllerCables)
        controllerCables->clear();
    delete functions;
    delete cables;
    delete controllers;
    delete controllerCables;
    functions = nullptr;
    cables = nullptr;
    controllers = nullptr;
    controllerCables = nullptr;
}

//------------------------------------------------------------------------
// Structure
//------------------------------------------------------------------------
DSPFunction* DSPAlgo::addFunction(DSPFunction* function)
{
    if (!function)
        return nullptr;
    createList(functions, 10);
    createList(cables, 10);
    functionIndex[function->functionId] = static_cast<int32>(functions->size());
    functions->push_back(Steinberg::IPtr<DSPFunction>(function, false));
    return function;
}

DSPFunction* DSPAlgo::addController(DSPFunction* controller)
{
    if (!controller)
        return nullptr;
    createList(controllers, 10);
    createList(controllerCables, 10);
    controllerIndex[controller->functionId] = static_cast<int32>(controllers->size());
    controllers->push_back(Steinberg::IPtr<DSPFunction>(controller, false));
    return controller;
}

DSPFunction* DSPAlgo::getFunction(int32 id) const
{
    return lookupFunction(functions, functionIndex, id);
}

DSPFunction* DSPAlgo::getController(int32 id) const
{
    return lookupFunction(controllers, controllerIndex, id);
}

Cable* DSPAlgo::getCable(int32 id) const
{
    return lookupCable(cables, cableIndex, id);
}

Cable* DSPAlgo::getControllerCable(int32 id) const
{
    return lookupCable(controllerCables, controllerCableIndex, id);
}

DSPFunction* DSPAlgo::getFunctionAt(int32 position) const
{
    if (!functions || position < 0 || position >= static_cast<int32>(functions->size()))
        return nullptr;
    return (*functions)[static_cast<std::size_t>(position)].get();
}

DSPFunction* DSPAlgo::getControllerAt(int32 position) const
{
    if (!controllers || position < 0 || position >= static_cast<int32>(controllers->size()))
        return nullptr;
    return (*controllers)[static_cast<std::size_t>(position)].get();
}

void DSPAlgo::reserveFunctions(int32 capacity)
{
    const std::size_t n = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    createList(functions, n);
    createList(cables, n);
}

void DSPAlgo::reserveControllers(int32 capacity)
{
    const std::size_t n = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    createList(controllers, n);
    createList(controllerCables, n);
}

bool DSPAlgo::removeFunction(int32 id)
{
    if (!functions)
        return false;
    if (DSPFunction* f = getFunction(id))
        f->lastOutputs = nullptr; // its Cable goes with it
    removeMapped(functions, functionIndex, id);
    removeMapped(cables, cableIndex, id);
    return true;
}

bool DSPAlgo::removeController(int32 id)
{
    if (!controllers)
        return false;
    if (DSPFunction* f = getController(id))
        f->lastOutputs = nullptr;
    removeMapped(controllers, controllerIndex, id);
    removeMapped(controllerCables, controllerCableIndex, id);
    return true;
}

void DSPAlgo::clearGraph()
{
    if (functions)
    {
        for (auto& f : *functions)
        {
            if (f && f->isContainer)
            {
                if (auto* inner = dynamic_cast<DSPAlgo*>(f.get()))
                    inner->clearGraph();
            }
        }
    }
    forgetOutputs(functions);
    forgetOutputs(controllers);
    if (functions)
        functions->clear();
    functionIndex.clear();
    if (cables)
        cables->clear();
    cableIndex.clear();
    if (controllers)
        controllers->clear();
    controllerIndex.clear();
    if (controllerCables)
        controllerCables->clear();
    controllerCableIndex.clear();
}

int32 DSPAlgo::combineLatency(int32 a, int32 b) const
{
    switch (routingMode)
    {
        case kRoutingSerial:
            return static_cast<int32>(static_cast<uint32>(a) + static_cast<uint32>(b));
        case kRoutingParallel:
        case kRoutingPerChannel:
            return static_cast<uint32>(a) > static_cast<uint32>(b) ? a : b;
        default:
            return 0;
    }
}

//------------------------------------------------------------------------
// Block interface
//------------------------------------------------------------------------
void DSPAlgo::setSampleRate(double sampleRate_)
{
    if (functions)
        for (auto& f : *functions)
            f->setSampleRate(sampleRate_);
    if (controllers)
        for (auto& c : *controllers)
            c->setSampleRate(sampleRate_);
    sampleRate = sampleRate_;
}

void DSPAlgo::setBlockSize(int32 maxSamples)
{
    if (functions)
        for (auto& f : *functions)
            f->setBlockSize(maxSamples);
    if (controllers)
        for (auto& c : *controllers)
            c->setBlockSize(maxSamples);
    blockSize = maxSamples;
}

void DSPAlgo::setSampleSize(int32 sampleSize_)
{
    if (functions)
        for (auto& f : *functions)
            f->setSampleSize(sampleSize_);
    if (controllers)
        for (auto& c : *controllers)
            c->setSampleSize(sampleSize_);
    sampleSize = sampleSize_;
}

DSPFunction* DSPAlgo::findFunction(int32 id)
{
    if (functions)
    {
        for (auto& f : *functions)
        {
            if (DSPFunction* found = f->findFunction(id))
                return found;
        }
    }
    return id == functionId ? this : nullptr;
}

int32 DSPAlgo::getLatency()
{
    int32 result = 0;
    if (functions)
        for (auto& f : *functions)
            result = combineLatency(result, f->getLatency());
    return combineLatency(result, latency);
}

int32 DSPAlgo::getTailSamples()
{
    uint32 result = static_cast<uint32>(tailSamples);
    if (functions)
    {
        for (auto& f : *functions)
        {
            const uint32 t = static_cast<uint32>(f->getTailSamples());
            if (t > result)
                result = t;
        }
    }
    return static_cast<int32>(result);
}

int32 DSPAlgo::prepare()
{
    if (functions)
    {
        createList(cables, 10);
        for (auto& f : *functions)
        {
            const int32 status = f->prepare();
            if (status != 0)
                return status;
            cableIndex[f->functionId] = static_cast<int32>(cables->size());
            cables->push_back(Steinberg::owned(
                new Cable(f->getNumOutputs(), f->getBlockSize(), f->getSampleSize())));
        }
    }
    if (controllers)
    {
        createList(controllerCables, 10);
        for (auto& c : *controllers)
        {
            const int32 status = c->prepare();
            if (status != 0)
                return status;
            controllerCableIndex[c->functionId] = static_cast<int32>(controllerCables->size());
            controllerCables->push_back(Steinberg::owned(
                new Cable(c->getNumOutputs(), c->getBlockSize(), c->getSampleSize())));
        }
    }
    return DSPFunction::prepare();
}

int32 DSPAlgo::releaseResources()
{
    if (functions)
    {
        for (auto& f : *functions)
        {
            const int32 status = f->releaseResources();
            if (status != 0)
                return status;
        }
    }
    forgetOutputs(functions);
    if (cables)
        cables->clear();
    cableIndex.clear();
    if (controllers)
    {
        for (auto& c : *controllers)
        {
            const int32 status = c->releaseResources();
            if (status != 0)
                return status;
        }
    }
    forgetOutputs(controllers);
    if (controllerCables)
        controllerCables->clear();
    controllerCableIndex.clear();
    return 0;
}

int32 DSPAlgo::reset()
{
    if (functions)
    {
        for (auto& f : *functions)
        {
            const int32 status = f->reset();
            if (status != 0)
                return status;
        }
    }
    if (controllers)
    {
        for (auto& c : *controllers)
        {
            const int32 status = c->reset();
            if (status != 0)
                return status;
        }
    }
    clearOutputsPending = true;
    return 0;
}

//------------------------------------------------------------------------
// Processing
//------------------------------------------------------------------------
int32 DSPAlgo::processDouble(double** inputs, double** outputs, int32 numSamples)
{
    DSPFunction::processDouble(inputs, outputs, numSamples);
    return processT(inputs, outputs, numSamples);
}

int32 DSPAlgo::processFloat(float** inputs, float** outputs, int32 numSamples)
{
    DSPFunction::processFloat(inputs, outputs, numSamples);
    return processT(inputs, outputs, numSamples);
}

template <typename T>
int32 DSPAlgo::processT(T** inputs, T** outputs, int32 numSamples)
{
    if (isBypassed())
        return 0;
    processGraph(inputs, outputs, numSamples);
    if (mixActive)
    {
        if constexpr (precisionOf<T>() == 1)
            applyMixDouble(inputs, outputs, numSamples);
        else
            applyMixFloat(inputs, outputs, numSamples);
    }
    if (bypassFadeState != 0)
    {
        if constexpr (precisionOf<T>() == 1)
            applyBypassFadeDouble(inputs, outputs, numSamples);
        else
            applyBypassFadeFloat(inputs, outputs, numSamples);
    }
    return 0;
}

int32 DSPAlgo::processGraph(double** inputs, double** outputs, int32 numSamples)
{
    return processGraphT(inputs, outputs, numSamples);
}

int32 DSPAlgo::processGraph(float** inputs, float** outputs, int32 numSamples)
{
    return processGraphT(inputs, outputs, numSamples);
}

int32 DSPAlgo::processSerial(double** inputs, double** outputs, int32 numSamples)
{
    return processSerialT(inputs, outputs, numSamples);
}

int32 DSPAlgo::processSerial(float** inputs, float** outputs, int32 numSamples)
{
    return processSerialT(inputs, outputs, numSamples);
}

int32 DSPAlgo::processParallel(double** inputs, double** outputs, int32 numSamples)
{
    return processAppendT(inputs, outputs, numSamples, false);
}

int32 DSPAlgo::processParallel(float** inputs, float** outputs, int32 numSamples)
{
    return processAppendT(inputs, outputs, numSamples, false);
}

int32 DSPAlgo::processPerChannel(double** inputs, double** outputs, int32 numSamples)
{
    return processAppendT(inputs, outputs, numSamples, true);
}

int32 DSPAlgo::processPerChannel(float** inputs, float** outputs, int32 numSamples)
{
    return processAppendT(inputs, outputs, numSamples, true);
}

template <typename T>
int32 DSPAlgo::processGraphT(T** inputs, T** outputs, int32 numSamples)
{
    if (controllers)
    {
        for (auto& ref : *controllers)
        {
            DSPFunction* c = ref.get();
            T** buffers = nullptr;
            // A controller runs without inputs and writes its own Cable; one that takes inputs,
            // or whose Cable cannot hold this call, is not run and offers no outputs to read.
            const bool runnable =
                c->getNumInputs() == 0 &&
                usableCable<T>(lookupCable(controllerCables, controllerCableIndex, c->functionId),
                               c->getNumOutputs(), numSamples, buffers);
            if (!runnable)
            {
                c->lastOutputs = nullptr;
                continue;
            }
            const int32 status = runBlock(c, static_cast<T**>(nullptr), buffers, numSamples);
            if (status != 0)
                return status;
        }
    }
    switch (routingMode)
    {
        case kRoutingSerial:
            return processSerial(inputs, outputs, numSamples);
        case kRoutingParallel:
            return processParallel(inputs, outputs, numSamples);
        case kRoutingPerChannel:
            return processPerChannel(inputs, outputs, numSamples);
        default:
            return 0;
    }
}

template <typename T>
int32 DSPAlgo::processSerialT(T** inputs, T** outputs, int32 numSamples)
{
    const int32 n = getNumFunctions();
    if (n == 0)
        return 0;

    // What the next child reads: the container's inputs first, then each child's Cable.
    T** source = inputs;
    int32 sourceChannels = numInputs;
    bool sourceUsable = inputs != nullptr || numInputs <= 0;

    for (int32 i = 0; i < n; ++i)
    {
        DSPFunction* child = (*functions)[static_cast<std::size_t>(i)].get();
        const int32 childOutputs = child->getNumOutputs();
        const bool last = i == n - 1;

        T** own = nullptr;
        const bool ownUsable = usableCable<T>(lookupCable(cables, cableIndex, child->functionId),
                                              childOutputs, numSamples, own);

        bool fits = child->getFunctionType() == kGenerator || child->getNumInputs() == sourceChannels;
        if (last)
            fits = fits && childOutputs == numOutputs;
        T** destination = last ? outputs : own;
        const bool destinationUsable = destination != nullptr || childOutputs <= 0;

        // A child without a Cable able to hold this call (not prepared, added after prepare,
        // more samples than prepared) is not run, and neither is one whose source is unusable.
        if (fits && ownUsable && sourceUsable && destinationUsable)
        {
            const int32 status = runBlock(child, source, destination, numSamples);
            if (status != 0)
                return status;
        }

        source = own;
        sourceChannels = childOutputs;
        sourceUsable = ownUsable;
    }
    return 0;
}

template <typename T>
int32 DSPAlgo::processAppendT(T** inputs, T** outputs, int32 numSamples, bool perChannel)
{
    const int32 n = getNumFunctions();
    const std::size_t bytes = numSamples > 0 ? static_cast<std::size_t>(numSamples) * sizeof(T) : 0;
    int32 o = 0;
    for (int32 k = 0; k < n; ++k)
    {
        DSPFunction* child = (*functions)[static_cast<std::size_t>(k)].get();
        const int32 childOutputs = child->getNumOutputs();
        const bool generator = child->getFunctionType() == kGenerator;

        T** own = nullptr;
        const bool ownUsable = usableCable<T>(lookupCable(cables, cableIndex, child->functionId),
                                              childOutputs, numSamples, own);

        bool fits;
        T** childInputs = inputs;
        if (perChannel)
        {
            fits = generator || child->getNumInputs() == 1;
            // Only input channels the container has can be handed on; a child beyond them
            // is not run (a Generator gets no input array there).
            if (k < numInputs && inputs)
                childInputs = inputs + k;
            else if (generator)
                childInputs = nullptr;
            else
                fits = false;
        }
        else
        {
            fits = generator || child->getNumInputs() == numInputs;
            if (!generator && numInputs > 0 && !inputs)
                fits = false;
        }

        if (fits && ownUsable)
        {
            const int32 status = runBlock(child, childInputs, own, numSamples);
            if (status != 0)
                return status;
        }

        // Append the child's channels, run or skipped; a Cable that cannot serve this call
        // still takes its places but copies nothing.
        for (int32 j = 0; j < childOutputs; ++j)
        {
            if (o >= numOutputs)
                break;
            if (ownUsable && outputs && outputs[o] && own[j] && bytes > 0 && outputs[o] != own[j])
                std::memmove(outputs[o], own[j], bytes);
            ++o;
        }
    }
    return 0;
}

} // namespace DSPLib
} // namespace TOLVEK
