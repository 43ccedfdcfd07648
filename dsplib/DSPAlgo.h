#pragma once
// Graph container: ordered child blocks run serially, in parallel or one per input channel,
// plus controller blocks that run before the children. Every child and controller gets an
// output Cable of its own from prepare.

#include "dsplib/Cable.h"
#include "dsplib/DSPFunction.h"

#include "pluginterfaces/base/smartpointer.h"

#include <map>
#include <vector>

namespace TOLVEK {
namespace DSPLib {

enum RoutingMode : int32
{
    kRoutingSerial = 0,     // a chain; the last child writes the container's outputs
    kRoutingParallel = 1,   // every child reads the inputs; outputs are appended
    kRoutingPerChannel = 2, // child k reads input channel k; outputs are appended
};

class DSPAlgo : public BlockProtocol<DSPAlgo>
{
public:
    using FunctionList = std::vector<Steinberg::IPtr<DSPFunction>>;
    using CableList = std::vector<Steinberg::IPtr<Cable>>;
    using IdIndex = std::map<int32, int32>;

    DSPAlgo(int32 id, int32 numInputs, int32 numOutputs);
    DSPAlgo(int32 id, int32 numInputs, int32 numOutputs, int32 routingMode);
    ~DSPAlgo() override;

    // Block interface.
    void setSampleRate(double sampleRate) override;
    void setBlockSize(int32 maxSamples) override;
    void setSampleSize(int32 sampleSize) override;
    DSPFunction* findFunction(int32 id) override;
    int32 getLatency() override;
    int32 getTailSamples() override;
    int32 prepare() override;
    int32 releaseResources() override;
    int32 reset() override;

    // The container's own work in the process protocol: processGraph (its status is not passed
    // on).
    template <typename T>
    int32 work(T** inputs, T** outputs, int32 numSamples)
    {
        processGraph(inputs, outputs, numSamples);
        return 0;
    }

    // Structure. addFunction / addController take over the reference passed in.
    DSPFunction* addFunction(DSPFunction* function);
    DSPFunction* addController(DSPFunction* controller);
    DSPFunction* getFunction(int32 id) const;
    DSPFunction* getController(int32 id) const;
    Cable* getCable(int32 id) const;
    Cable* getControllerCable(int32 id) const;
    void reserveFunctions(int32 capacity);
    void reserveControllers(int32 capacity);
    bool removeFunction(int32 id);
    bool removeController(int32 id);
    void clearGraph();
    int32 combineLatency(int32 a, int32 b) const;

    int32 getNumFunctions() const { return functions ? static_cast<int32>(functions->size()) : 0; }
    int32 getNumControllers() const
    {
        return controllers ? static_cast<int32>(controllers->size()) : 0;
    }
    // Child / controller at a position (borrowed), or null.
    DSPFunction* getFunctionAt(int32 position) const;
    DSPFunction* getControllerAt(int32 position) const;

    // Processing steps, for float and double buffers: controllers then the routing
    // (processGraph), and the three routings. Each returns the first non-zero status of a block.
    template <typename T>
    int32 processGraph(T** inputs, T** outputs, int32 numSamples);
    template <typename T>
    int32 processSerial(T** inputs, T** outputs, int32 numSamples);
    template <typename T>
    int32 processParallel(T** inputs, T** outputs, int32 numSamples)
    {
        return processAppend(inputs, outputs, numSamples, false);
    }
    template <typename T>
    int32 processPerChannel(T** inputs, T** outputs, int32 numSamples)
    {
        return processAppend(inputs, outputs, numSamples, true);
    }

    FunctionList* functions;
    IdIndex functionIndex;
    CableList* cables;
    IdIndex cableIndex;
    FunctionList* controllers;
    IdIndex controllerIndex;
    CableList* controllerCables;
    IdIndex controllerCableIndex;
    int32 routingMode;

private:
    // Parallel and per-channel routing: the children's outputs appended in order.
    template <typename T>
    int32 processAppend(T** inputs, T** outputs, int32 numSamples, bool perChannel);
};

} // namespace DSPLib
} // namespace TOLVEK
