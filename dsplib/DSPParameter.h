#pragma once
// Block parameters: a value with range, default, flags, optional one-pole smoothing, link
// groups and an optional modulation link that takes the value from another block's output.

#include "base/source/fobject.h"
#include "pluginterfaces/base/ftypes.h"
#include "pluginterfaces/base/smartpointer.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

namespace TOLVEK {
namespace DSPLib {

using Steinberg::char16;
using Steinberg::int32;
using Steinberg::uint32;

class DSPFunction;
class DSPParameter;

// Parameter flag bits.
enum ParameterFlags : int32
{
    kParamReadOnly = 0x01,       // setValue ignores values unless forced
    kParamFlag2 = 0x02,          // marker only
    kParamModulatable = 0x04,    // may carry a modulation link
    kParamPerInput = 0x08,       // addParameter creates one parameter per input channel
    kParamPerInputOutput = 0x10, // addParameter creates numInputs x numOutputs parameters
    kParamLinked = 0x20,         // with a non-zero link group, setting one member sets the group
    kParamSmoothed = 0xC0,       // one-pole smoothing; both bits are required
};

// How a modulation link turns a source sample into a parameter value.
enum ModulationMode : int32
{
    kModReplace = 0,  // value = source sample (also any value other than 1 and 2)
    kModAdd = 1,      // value = defaultValue + source sample
    kModSubtract = 2, // value = defaultValue - source sample
};

// Largest finite double: the default range of a parameter is the whole finite range.
constexpr double kParamRangeMax = 1.7976931348623157e308;
constexpr double kParamRangeMin = -1.7976931348623157e308;

//------------------------------------------------------------------------
// Modulation link of one parameter: reads output channel 0 of a source block.
//------------------------------------------------------------------------
struct ModSource
{
    ModSource(DSPFunction* source, int32 modulationMode, double reserved, int32 divider);

    // Sample `sampleIndex` of output channel 0 of the source's last outputs
    // (0.0 while the source has no outputs to read).
    double readSource(int32 sampleIndex) const;
    // A source is set and it is not bypassed.
    bool isActive() const;
    // Fires on the first call and then on every divider-th call.
    bool tick()
    {
        int32 c = counter;
        if (c == divider)
            c = 0;
        counter = c + 1;
        return c == 0;
    }

    DSPFunction* source; // not owned
    int32 divider;
    int32 modulationMode;
    int32 counter;
    int32 sourceIsDouble; // non-zero: the source's outputs are 64-bit

private:
    friend class DSPFunction; // applyModulation runs isActive and readSource inline

    // The source's "Bypass" parameter as last looked up, valid while the source's parameter
    // list keeps the revision it had then (isActive runs once per sample).
    mutable DSPParameter* bypassParameter = nullptr;
    mutable DSPFunction* bypassOwner = nullptr;
    mutable uint32 bypassRevision = 0;
};

//------------------------------------------------------------------------
// DSPParameter
//------------------------------------------------------------------------
class DSPParameter : public Steinberg::FObject
{
public:
    static constexpr int32 kNameSize = 128;

    DSPParameter(int32 key, const char16* name, double defaultValue, int32 flags);
    ~DSPParameter() override;

    // The value, or (when smoothing applies) the next step of the glide towards it.
    // Inline: blocks call it once per sample and parameter.
    inline double getValue();
    inline void setValue(double value, bool updateDefault, bool force);
    void setRange(double minValue, double maxValue);
    int32 prepareSmoothing();
    bool hasModSource() const { return modSource != nullptr; }
    // True when the one-pole smoothing is in effect for getValue.
    inline bool smoothingApplies() const;
    // True when getValue returns the same value at every call until the parameter is set again:
    // there is no glide, or it has settled (one more step leaves its state as it is, bit for
    // bit, and so does every later one). That value goes to `steady`.
    inline bool isSteady(double& steady) const;
    // The range rule: x within [lower, upper]; lower below it (and for a NaN); upper above it.
    static double clampToRange(double x, double lower, double upper)
    {
        double v = lower;
        if (lower <= x)
            v = x;
        if (upper < v)
            v = upper;
        return v;
    }
    // One step of the one-pole smoothing: the value getValue returns (and stores as the new
    // state) for a target value, the coefficients and the previous state.
    static double smoothingStep(double value, double coeff, double pole, double state)
    {
        return value * coeff + pole * state;
    }

    OBJ_METHODS(DSPParameter, FObject)

    int32 key;
    int32 baseKey;
    char16 name[kNameSize];
    double value;
    double defaultValue;
    double sampleRate;
    int32 flags;
    ModSource* modSource; // owned
    bool linkedModulated;
    int32 smoothingOn;
    double minValue;
    double maxValue;
    int32 linkGroup;
    double smoothingMs;
    double smoothCoeff;
    double smoothPole;
    double smoothState;

private:
    DSPParameter(const DSPParameter&) = delete;
    DSPParameter& operator=(const DSPParameter&) = delete;
};

//------------------------------------------------------------------------
// ParameterList: parameters in creation order plus a map from key to position.
//------------------------------------------------------------------------
class ParameterList
{
public:
    ParameterList();
    ~ParameterList();
    ParameterList(const ParameterList&) = delete;
    ParameterList& operator=(const ParameterList&) = delete;

    // Takes over the reference passed in (also when it throws for want of memory: the parameter
    // is then released and the list unchanged); returns the same pointer.
    DSPParameter* add(DSPParameter* parameter);
    // Borrowed pointer, or null when the key is unknown.
    inline DSPParameter* find(int32 key) const;
    // Borrowed pointer at a position, or null when there is none.
    inline DSPParameter* at(int32 position) const;
    void reserve(int32 capacity);
    void clear();
    bool remove(int32 key);
    int32 size() const { return params ? static_cast<int32>(params->size()) : 0; }

    std::vector<Steinberg::IPtr<DSPParameter>>* params; // null until the first add or reserve
    std::map<int32, int32> keyIndex;                    // key -> position in params
    // Changes whenever parameters are added, removed or cleared, so that a pointer or position
    // looked up earlier can be kept as long as the revision stays the same.
    uint32 revision = 0;
};

//------------------------------------------------------------------------
// Inline definitions of the per-sample paths.
//------------------------------------------------------------------------
inline bool DSPParameter::smoothingApplies() const
{
    return (flags & kParamSmoothed) == kParamSmoothed && smoothingOn == 1 && modSource == nullptr &&
           !linkedModulated;
}

inline bool DSPParameter::isSteady(double& steady) const
{
    if (!smoothingApplies())
    {
        steady = value;
        return true;
    }
    const double next = smoothingStep(value, smoothCoeff, smoothPole, smoothState);
    steady = next;
    return std::memcmp(&next, &smoothState, sizeof(double)) == 0;
}

inline void DSPParameter::setValue(double x, bool updateDefault, bool force)
{
    if ((flags & kParamReadOnly) != 0 && !force)
        return;
    const double v = clampToRange(x, minValue, maxValue);
    value = v;
    if (updateDefault)
        defaultValue = v;
}

inline double DSPParameter::getValue()
{
    if (!smoothingApplies())
        return value;
    const double y = smoothingStep(value, smoothCoeff, smoothPole, smoothState);
    smoothState = y;
    return y;
}

inline DSPParameter* ParameterList::find(int32 key) const
{
    if (!params)
        return nullptr;
    auto it = keyIndex.find(key);
    if (it == keyIndex.end())
        return nullptr;
    return at(it->second);
}

inline DSPParameter* ParameterList::at(int32 position) const
{
    if (!params || position < 0 || position >= static_cast<int32>(params->size()))
        return nullptr;
    return (*params)[static_cast<std::size_t>(position)].get();
}

} // namespace DSPLib
} // namespace TOLVEK
