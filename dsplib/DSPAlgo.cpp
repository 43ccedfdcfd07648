#include "dsplib/DSPAlgo.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace TOLVEK {
namespace DSPLib {

namespace {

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

// Element of `list` at `position` (borrowed), or null.
template <typename List>
auto elementAt(const List* list, int32 position) -> decltype((*list)[0].get())
{
    if (!list || position < 0 || position >= static_cast<int32>(list->size()))
        return nullptr;
    return (*list)[static_cast<std::size_t>(position)].get();
}

// Element of `list` that `index` maps `id` to (borrowed), or null.
template <typename List>
auto lookup(const List* list, const DSPAlgo::IdIndex& index, int32 id) -> decltype((*list)[0].get())
{
    auto it = index.find(id);
    if (it == index.end())
        return nullptr;
    return elementAt(list, it->second);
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

// Calls `step` on every block of `list` in order; the first non-zero status it returns ends the
// walk and is handed back (a step that cannot fail returns 0).
template <typename Step>
int32 forEachBlock(DSPAlgo::FunctionList* list, Step step)
{
    if (!list)
        return 0;
    for (auto& f : *list)
    {
        const int32 status = step(*f);
        if (status != 0)
            return status;
    }
    return 0;
}

// Calls `step` on every child, then on every controller; the first non-zero status ends it.
template <typename Step>
int32 forEachChild(DSPAlgo& algo, Step step)
{
    const int32 status = forEachBlock(algo.functions, step);
    return status != 0 ? status : forEachBlock(algo.controllers, step);
}

// Adds `block` to `list` (made on first use, with its Cable list) under its id. The reference
// passed in is taken over at once: when memory runs out here (the exception passes on), the
// block is released and the list stays as it was.
DSPFunction* addBlock(DSPAlgo::FunctionList*& list, DSPAlgo::IdIndex& index,
                      DSPAlgo::CableList*& cables, DSPFunction* block)
{
    if (!block)
        return nullptr;
    Steinberg::IPtr<DSPFunction> owner(block, false);
    createList(list, 10);
    createList(cables, 10);
    if (list->size() == list->capacity())
        list->reserve(2 * list->size() + 1);
    index[block->functionId] = static_cast<int32>(list->size());
    list->push_back(std::move(owner)); // room reserved: cannot fail
    return block;
}

// Removes the block under `id` from `list` together with its Cable.
bool removeBlock(DSPAlgo::FunctionList* list, DSPAlgo::IdIndex& index, DSPAlgo::CableList* cables,
                 DSPAlgo::IdIndex& cableIndex, int32 id)
{
    if (!list)
        return false;
    if (DSPFunction* f = lookup(list, index, id))
        f->lastOutputs = nullptr; // its Cable goes with it
    removeMapped(list, index, id);
    removeMapped(cables, cableIndex, id);
    return true;
}

// Prepares every block of `list` and gives each an output Cable of its own.
int32 prepareBlocks(DSPAlgo::FunctionList* list, DSPAlgo::CableList*& cables,
                    DSPAlgo::IdIndex& cableIndex)
{
    if (!list)
        return 0;
    createList(cables, 10);
    for (auto& f : *list)
    {
        const int32 status = f->prepare();
        if (status != 0)
            return status;
        cableIndex[f->functionId] = static_cast<int32>(cables->size());
        cables->push_back(
            Steinberg::owned(new Cable(f->getNumOutputs(), f->getBlockSize(), f->getSampleSize())));
    }
    return 0;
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

// Releases every block of `list`, then drops their Cables.
int32 releaseBlocks(DSPAlgo::FunctionList* list, DSPAlgo::CableList* cables,
                    DSPAlgo::IdIndex& cableIndex)
{
    const int32 status = forEachBlock(list, [](DSPFunction& f) { return f.releaseResources(); });
    if (status != 0)
        return status;
    forgetOutputs(list);
    if (cables)
        cables->clear();
    cableIndex.clear();
    return 0;
}

} // namespace

//------------------------------------------------------------------------
DSPAlgo::DSPAlgo(int32 id, int32 numInputs_, int32 numOutputs_)
    : DSPAlgo(id, numInputs_, numOutputs_, kRoutingSerial)
{
}

DSPAlgo::DSPAlgo(int32 id, int32 numInputs_, int32 numOutputs_, int32 routingMode_)
    : BlockProtocol(id, numInputs_, numOutputs_), functions(nullptr), cables(nullptr),
      controllers(nullptr), controllerCables(nullptr), routingMode(routingMode_)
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
    return addBlock(functions, functionIndex, cables, function);
}

DSPFunction* DSPAlgo::addController(DSPFunction* controller)
{
    return addBlock(controllers, controllerIndex, controllerCables, controller);
}

DSPFunction* DSPAlgo::getFunction(int32 id) const
{
    return lookup(functions, functionIndex, id);
}

DSPFunction* DSPAlgo::getController(int32 id) const
{
    return lookup(controllers, controllerIndex, id);
}

Cable* DSPAlgo::getCable(int32 id) const
{
    return lookup(cables, cableIndex, id);
}

Cable* DSPAlgo::getControllerCable(int32 id) const
{
    return lookup(controllerCables, controllerCableIndex, id);
}

DSPFunction* DSPAlgo::getFunctionAt(int32 position) const
{
    return elementAt(functions, position);
}

DSPFunction* DSPAlgo::getControllerAt(int32 position) const
{
    return elementAt(controllers, position);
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
    return removeBlock(functions, functionIndex, cables, cableIndex, id);
}

bool DSPAlgo::removeController(int32 id)
{
    return removeBlock(controllers, controllerIndex, controllerCables, controllerCableIndex, id);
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
    forEachChild(*this, [sampleRate_](DSPFunction& f) {
        f.setSampleRate(sampleRate_);
        return 0;
    });
    sampleRate = sampleRate_;
}

void DSPAlgo::setBlockSize(int32 maxSamples)
{
    forEachChild(*this, [maxSamples](DSPFunction& f) {
        f.setBlockSize(maxSamples);
        return 0;
    });
    blockSize = maxSamples;
}

void DSPAlgo::setSampleSize(int32 sampleSize_)
{
    forEachChild(*this, [sampleSize_](DSPFunction& f) {
        f.setSampleSize(sampleSize_);
        return 0;
    });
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
    int32 status = prepareBlocks(functions, cables, cableIndex);
    if (status == 0)
        status = prepareBlocks(controllers, controllerCables, controllerCableIndex);
    return status != 0 ? status : DSPFunction::prepare();
}

int32 DSPAlgo::releaseResources()
{
    const int32 status = releaseBlocks(functions, cables, cableIndex);
    return status != 0 ? status
                       : releaseBlocks(controllers, controllerCables, controllerCableIndex);
}

int32 DSPAlgo::reset()
{
    const int32 status = forEachChild(*this, [](DSPFunction& f) { return f.reset(); });
    if (status != 0)
        return status;
    clearOutputsPending = true;
    return 0;
}

//------------------------------------------------------------------------
// Processing
//------------------------------------------------------------------------
template <typename T>
int32 DSPAlgo::processGraph(T** inputs, T** outputs, int32 numSamples)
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
                usableCable<T>(lookup(controllerCables, controllerCableIndex, c->functionId),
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
int32 DSPAlgo::processSerial(T** inputs, T** outputs, int32 numSamples)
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
        const bool ownUsable = usableCable<T>(lookup(cables, cableIndex, child->functionId),
                                              childOutputs, numSamples, own);

        bool fits =
            child->getFunctionType() == kGenerator || child->getNumInputs() == sourceChannels;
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
int32 DSPAlgo::processAppend(T** inputs, T** outputs, int32 numSamples, bool perChannel)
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
        const bool ownUsable = usableCable<T>(lookup(cables, cableIndex, child->functionId),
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

template int32 DSPAlgo::processGraph(float**, float**, int32);
template int32 DSPAlgo::processGraph(double**, double**, int32);
template int32 DSPAlgo::processSerial(float**, float**, int32);
template int32 DSPAlgo::processSerial(double**, double**, int32);
template int32 DSPAlgo::processAppend(float**, float**, int32, bool);
template int32 DSPAlgo::processAppend(double**, double**, int32, bool);

} // namespace DSPLib
} // namespace TOLVEK
