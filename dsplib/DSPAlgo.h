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

class DSPAlgo : public DSPFunction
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
    int32 processDouble(double** inputs, double** outputs, int32 numSamples) override;
    int32 processFloat(float** inputs, float** outputs, int32 numSamples) override;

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

    // Processing steps.
    int32 processGraph(double** inputs, double** outputs, int32 numSamples);
    int32 processGraph(float** inputs, float** outputs, int32 numSamples);
    int32 processSerial(double** inputs, double** outputs, int32 numSamples);
    int32 processSerial(float** inputs, float** outputs, int32 numSamples);
    int32 processParallel(double** inputs, double** outputs, int32 numSamples);
    int32 processParallel(float** inputs, float** outputs, int32 numSamples);
    int32 processPerChannel(double** inputs, double** outputs, int32 numSamples);
    int32 processPerChannel(float** inputs, float** outputs, int32 numSamples);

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
    template <typename T>
    int32 processGraphT(T** inputs, T** outputs, int32 numSamples);
    template <typename T>
    int32 processSerialT(T** inputs, T** outputs, int32 numSamples);
    template <typename T>
    int32 processAppendT(T** inputs, T** outputs, int32 numSamples, bool perChannel);
};

} // namespace DSPLib
} // namespace TOLVEK
