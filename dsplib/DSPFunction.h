#pragma once
// Base class of every processing block, its three kinds and the common process protocol.
//
// Every block's processDouble / processFloat follows one protocol: the base entry (outputs
// recorded, feedback, clear after reset, bypass pass-through), an early return while bypassed,
// the block's own work, the mix step and the bypass crossfade. BlockProtocol (at the end of this
// file) writes it once; a block derives from it and holds only its own work:
//
//   class MyBlock : public BlockProtocol<MyBlock>
//   {
//   public:
//       template <typename T>
//       int32 work(T** inputs, T** outputs, int32 numSamples); // both precisions
//   };

#include "dsplib/DSPParameter.h"

#include "base/source/fobject.h"
#include "pluginterfaces/base/ftypes.h"

#include <type_traits>
#include <vector>

namespace TOLVEK {
namespace DSPLib {

using Steinberg::char16;
using Steinberg::int32;
using Steinberg::uint32;

// Block kinds, as returned by getFunctionType.
enum FunctionType : int32
{
    kEffect = 0,
    kGenerator = 1,
    kController = 2,
    kRenderer = 3,
};

// Reserved parameter indices every block holds.
constexpr int32 kBypassParamIndex = 1000000;
constexpr int32 kMixParamIndex = 1000001;

// Length of every switching crossfade in milliseconds: a block's "Bypass" and the processor's
// switches.
constexpr int32 kBypassFadeMs = 250;

// Precision code of a sample type, as setSampleSize and Cable take it: 0 float, 1 double.
template <typename T>
constexpr int32 precisionOf()
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>, "float or double samples");
    return std::is_same_v<T, double> ? 1 : 0;
}

class DSPFunction;

// Optional feedback into a block's inputs from another block's last outputs (not owned).
struct FeedbackLink
{
    DSPFunction* feedbackSource;
    double feedbackGain;
};

//------------------------------------------------------------------------
// DSPFunction
//------------------------------------------------------------------------
class DSPFunction : public Steinberg::FObject
{
public:
    DSPFunction(int32 id, int32 numInputs, int32 numOutputs);
    ~DSPFunction() override;

    OBJ_METHODS(DSPFunction, FObject)

    // Block interface (virtual, in this order).
    virtual void setSampleRate(double sampleRate);
    virtual int32 getNumInputs();
    virtual int32 getNumOutputs();
    virtual void setBlockSize(int32 maxSamples);
    virtual int32 getBlockSize();
    virtual void setSampleSize(int32 sampleSize);
    virtual int32 getSampleSize();
    virtual int32 getFunctionType();
    virtual DSPFunction* findFunction(int32 id);
    virtual int32 getLatency();
    virtual int32 getTailSamples();
    virtual int32 prepare();
    virtual int32 releaseResources();
    virtual int32 reset();
    virtual int32 processDouble(double** inputs, double** outputs, int32 numSamples);
    virtual int32 processFloat(float** inputs, float** outputs, int32 numSamples);
    virtual int32 applyMixDouble(double** inputs, double** outputs, int32 numSamples);
    virtual int32 applyMixFloat(float** inputs, float** outputs, int32 numSamples);
    virtual int32 applyBypassFadeDouble(double** inputs, double** outputs, int32 numSamples);
    virtual int32 applyBypassFadeFloat(float** inputs, float** outputs, int32 numSamples);

    // Key of (index, channel) in the parameter list.
    int32 parameterKey(int32 index, int32 channel) const
    {
        if (numInputs != 0 && numOutputs != 0)
            return index * numInputs * numOutputs + channel;
        return index;
    }

    // Pre-processing step: feedback, clear after reset, bypass pass-through.
    int32 beginProcessDouble(double** inputs, double** outputs, int32 numSamples);
    int32 beginProcessFloat(float** inputs, float** outputs, int32 numSamples);

    // "Bypass" is non-zero (NaN counts as zero) and no crossfade is under way: the block's own
    // work is skipped.
    bool isBypassed();
    // The steps of the process protocol around a block's own work, for float or double buffers.
    // enterProcess runs the base entry of that precision and returns false while the block is
    // bypassed (its own work is then skipped); finishProcess runs the mix step (when mixActive)
    // and the bypass crossfade (while a fade is under way).
    template <typename T>
    bool enterProcess(T** inputs, T** outputs, int32 numSamples);
    template <typename T>
    void finishProcess(T** inputs, T** outputs, int32 numSamples);
    // Zeroes numSamples samples of every output channel: the own work of a block that has
    // nothing to work with (not prepared).
    template <typename T>
    void silenceOutputs(T** outputs, int32 numSamples);

    // Parameters.
    void addParameter(int32 index, const char16* name, double defaultValue, double minValue,
                      double maxValue, int32 flags);
    void addParameter(int32 index, const char16* name, double defaultValue, int32 flags);
    // The parameter's value (0.0 when the block has no such parameter).
    double getParameterValue(int32 index, int32 channel = 0)
    {
        DSPParameter* p = parameters.find(parameterKey(index, channel));
        return p ? p->getValue() : 0.0;
    }
    // The parameter under (index, channel), or null.
    DSPParameter* findParameter(int32 index, int32 channel = 0) const;
    void setParameter(int32 index, int32 channel, double value, bool updateDefault, bool force);
    void setParameter(int32 index, double value, bool updateDefault, bool force);
    void setParameterSmoothing(int32 index, int32 on);
    void setParameterSmoothing(int32 index, int32 channel, int32 on);
    void setParameterLinkGroup(int32 index, int32 group);
    void setParameterLinkGroup(int32 index, int32 channel, int32 group);
    ModSource* connectModulation(DSPFunction* source, int32 index, int32 modulationMode,
                                 int32 reserved);
    ModSource* connectModulation(DSPFunction* source, int32 index, int32 channel,
                                 int32 modulationMode, int32 reserved);
    void applyModulation(int32 sampleIndex);

    // The modulation links of one process call, looked up once. The block's own work makes it
    // at its start and calls apply(k) where it would call applyModulation(k), with the same
    // effect: while the work runs, nothing a link depends on changes (the parameter list, the
    // sources' outputs and their "Bypass"), so whether a link acts and where it reads are
    // settled for the whole call. Only valid within the call that made it.
    class ModulationPass
    {
    public:
        ModulationPass(DSPFunction* owner, bool linksResolved)
            : block(owner), resolved(linksResolved)
        {
        }
        void apply(int32 sampleIndex)
        {
            if (resolved)
                block->applyResolvedModulation(sampleIndex);
            else
                block->applyModulation(sampleIndex);
        }

    private:
        DSPFunction* block;
        bool resolved; // false: every apply takes the full path of applyModulation
    };
    ModulationPass beginModulation();

    // The output array of the last process call, typed by the block's precision.
    double** lastOutputsDouble() const { return static_cast<double**>(lastOutputs); }
    float** lastOutputsFloat() const { return static_cast<float**>(lastOutputs); }

    int32 functionId;
    double sampleRate;
    int32 numInputs;
    int32 numOutputs;
    int32 blockSize;
    int32 sampleSize; // 0: 32-bit float buffers, any other value: 64-bit double buffers
    int32 functionType;
    FeedbackLink* feedbackLink; // not owned
    bool isContainer;
    ParameterList parameters;
    bool hasModulation;
    bool mixActive;
    int32 latency;
    int32 tailSamples;
    int32 bypassFadeMs;
    int32 bypassFadeState; // -1 fading towards bypass, 0 steady, +1 fading back in
    void* lastOutputs;     // float** or double** of the last process call, not owned
    bool clearOutputsPending;
    double bypassFadeGain;
    double bypassFadeStep;

private:
    DSPFunction(const DSPFunction&) = delete;
    DSPFunction& operator=(const DSPFunction&) = delete;

    template <typename T>
    int32 beginProcess(T** inputs, T** outputs, int32 numSamples);
    template <typename T>
    int32 applyMix(T** inputs, T** outputs, int32 numSamples);
    template <typename T>
    int32 applyBypassFade(T** inputs, T** outputs, int32 numSamples);
    template <typename T>
    void applyModulationT(int32 sampleIndex);
    template <typename T>
    void modulateParameter(DSPParameter* p, int32 sampleIndex, DSPParameter* target, int32 index);
    // setParameter once the parameter under (index, channel) has been found.
    void setFoundParameter(DSPParameter* p, int32 index, double value, bool updateDefault,
                           bool force);
    // The index a parameter of this block is set through: its base key with the key rule undone
    // (the channel is key - baseKey).
    int32 parameterIndexOf(const DSPParameter* p) const;
    // Rebuilds the list of modulated parameters (connectModulation; may allocate).
    void collectModulatedParameters();

    // The per-sample step of a ModulationPass whose links were looked up.
    inline void applyResolvedModulation(int32 sampleIndex);
    template <typename T>
    inline void applyResolvedModulationT(int32 sampleIndex);
    // The value a link gives its parameter for source sample s, and whether the default
    // follows it.
    static inline double modulatedValue(const ModSource& link, const DSPParameter& p, double s,
                                        bool& updateDefault);
    // Sets a modulated value as setParameter (index, channel, value, updateDefault, true) would,
    // on the parameter found under the key (null: nothing happens).
    inline void setModulatedValue(DSPParameter* target, int32 index, double value,
                                  bool updateDefault);

    // A parameter that carries a modulation link, as applyModulation visits it: its position in
    // the list, the index it is set through and the parameter found under its (index, channel).
    // The fields after those are the look-ups of the current ModulationPass.
    struct ModulatedParameter
    {
        int32 position;
        int32 index;
        DSPParameter* target;
        DSPParameter* parameter = nullptr;
        ModSource* link = nullptr;
        const double* samplesDouble = nullptr; // the source's output channel 0, when 64-bit
        const float* samplesFloat = nullptr;   // the same, when 32-bit
        bool active = false;                   // the link acts in this call
    };
    // Valid while the parameter list keeps modulatedRevision; otherwise applyModulation walks
    // the whole list.
    std::vector<ModulatedParameter> modulatedParameters;
    uint32 modulatedRevision = 0;
    bool modulatedValid = false;
};

//------------------------------------------------------------------------
// Inline definitions of the per-sample modulation step.
//------------------------------------------------------------------------
inline double DSPFunction::modulatedValue(const ModSource& link, const DSPParameter& p, double s,
                                          bool& updateDefault)
{
    switch (link.modulationMode)
    {
        case kModAdd:
            updateDefault = false;
            return p.defaultValue + s;
        case kModSubtract:
            updateDefault = false;
            return p.defaultValue - s;
        default:
            updateDefault = true;
            return s;
    }
}

inline void DSPFunction::setModulatedValue(DSPParameter* target, int32 index, double v,
                                           bool updateDefault)
{
    // setParameter (index, channel, v, updateDefault, true) with its lookup done: no parameter
    // under the key, nothing happens. A parameter outside a link group that is neither "Bypass"
    // nor "Mix" only takes the value.
    if (!target)
        return;
    if (((target->flags & kParamLinked) == 0 || target->linkGroup == 0) &&
        index != kBypassParamIndex && index != kMixParamIndex)
        target->setValue(v, updateDefault, true);
    else
        setFoundParameter(target, index, v, updateDefault, true);
}

inline void DSPFunction::applyResolvedModulation(int32 sampleIndex)
{
    if (sampleSize == 0)
        applyResolvedModulationT<float>(sampleIndex);
    else
        applyResolvedModulationT<double>(sampleIndex);
}

template <typename T>
inline void DSPFunction::applyResolvedModulationT(int32 sampleIndex)
{
    for (ModulatedParameter& m : modulatedParameters)
    {
        if (!m.active || !m.link->tick())
            continue;
        double s = 0.0;
        if (sampleIndex >= 0)
        {
            if (m.samplesDouble)
                s = m.samplesDouble[sampleIndex];
            else if (m.samplesFloat)
                s = static_cast<double>(m.samplesFloat[sampleIndex]);
        }
        bool updateDefault = true;
        const double v = static_cast<double>(
            static_cast<T>(modulatedValue(*m.link, *m.parameter, s, updateDefault)));
        setModulatedValue(m.target, m.index, v, updateDefault);
    }
}

//------------------------------------------------------------------------
// Kinds
//------------------------------------------------------------------------

// Modulation source: no input, one output; run by a container before its children.
class Controller : public DSPFunction
{
public:
    explicit Controller(int32 id);
    ~Controller() override;
    int32 getNumInputs() override;
    int32 getNumOutputs() override;
    int32 getFunctionType() override;
};

// Outputs only.
class Generator : public DSPFunction
{
public:
    Generator(int32 id, int32 numOutputs);
    ~Generator() override;
    int32 getNumInputs() override;
    int32 getFunctionType() override;
};

// Inputs only.
class Renderer : public DSPFunction
{
public:
    Renderer(int32 id, int32 numInputs);
    ~Renderer() override;
    int32 getNumOutputs() override;
    int32 getFunctionType() override;
};

//------------------------------------------------------------------------
// BlockProtocol: the process protocol, written once for every block
//------------------------------------------------------------------------
// Self is the block's own class and supplies, for both precisions,
//     template <typename T> int32 work(T** inputs, T** outputs, int32 numSamples);
// defined in the block's source file and instantiated there for float and double. Kind is the
// base it derives from: DSPFunction for an effect, or one of the kinds.
template <typename Self, typename Kind = DSPFunction>
class BlockProtocol : public Kind
{
public:
    using Kind::Kind;

    int32 processDouble(double** inputs, double** outputs, int32 numSamples) override
    {
        return run(inputs, outputs, numSamples);
    }
    int32 processFloat(float** inputs, float** outputs, int32 numSamples) override
    {
        return run(inputs, outputs, numSamples);
    }

private:
    template <typename T>
    int32 run(T** inputs, T** outputs, int32 numSamples)
    {
        if (!this->enterProcess(inputs, outputs, numSamples))
            return 0;
        static_cast<Self*>(this)->work(inputs, outputs, numSamples);
        this->finishProcess(inputs, outputs, numSamples);
        return 0;
    }
};

} // namespace DSPLib
} // namespace TOLVEK
