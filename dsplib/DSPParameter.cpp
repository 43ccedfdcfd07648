/*
 * Holds the parameter side of a block: values with range, smoothing and modulation links, and the
 * list that owns them. A ModSource reads sample values from output channel 0 of another block and
 * treats that block as inactive while its bypass parameter is non-zero. It caches that bypass
 * parameter against the source's ParameterList revision. ParameterList owns its parameters through
 * reference-holding pointers in creation order and keeps a key-to-position map in step with them.
 * Every add, clear and effective remove changes the revision.
 */
#include "dsplib/DSPParameter.h"
#include "dsplib/DSPFunction.h"
#include "dsplib/PortableMath.h"

#include "pluginterfaces/base/ustring.h"

#include <cmath>
#include <utility>

namespace TOLVEK {
namespace DSPLib {

//------------------------------------------------------------------------
// ModSource
//------------------------------------------------------------------------
ModSource::ModSource(DSPFunction* source_, int32 modulationMode_, double /*reserved*/,
                     int32 divider_)
    : source(source_), divider(divider_ < 1 ? 1 : divider_), modulationMode(modulationMode_),
      counter(0), sourceIsDouble(source_ ? source_->getSampleSize() : 1)
{
}

double ModSource::readSource(int32 sampleIndex) const
{
    // A null source, a source without outputs, a negative index or a source with no output channel
    // all read as 0.0.
    if (!source || !source->lastOutputs || sampleIndex < 0 || source->getNumOutputs() < 1)
        return 0.0;
    // The element type was fixed at construction from the source's sample size.
    if (sourceIsDouble != 0)
    {
        const double* channel = source->lastOutputsDouble()[0];
        return channel ? channel[sampleIndex] : 0.0;
    }
    const float* channel = source->lastOutputsFloat()[0];
    return channel ? static_cast<double>(channel[sampleIndex]) : 0.0;
}

bool ModSource::isActive() const
{
    if (!source)
        return false;
    const ParameterList& list = source->parameters;
    // The lookup runs again only after the source changes or its list is added to, cleared or
    // removed from.
    if (bypassOwner != source || bypassRevision != list.revision)
    {
        bypassParameter = source->findParameter(kBypassParamIndex, 0);
        bypassOwner = source;
        bypassRevision = list.revision;
    }
    const double bypass = bypassParameter ? bypassParameter->getValue() : 0.0;
    // True when bypass is 0.0 or NaN, or when there is no bypass parameter; a bypass of 1.0 makes
    // the source inactive.
    return !(bypass != 0.0) || std::isnan(bypass);
}

//------------------------------------------------------------------------
// DSPParameter
//------------------------------------------------------------------------
DSPParameter::DSPParameter(int32 key_, const char16* name_, double defaultValue_, int32 flags_)
    : key(key_), baseKey(key_), value(defaultValue_), defaultValue(defaultValue_),
      sampleRate(44100.0), flags(flags_), modSource(nullptr), linkedModulated(false),
      smoothingOn(1), minValue(kParamRangeMin), maxValue(kParamRangeMax), linkGroup(0),
      smoothingMs(5.0), smoothCoeff(0.0), smoothPole(0.0), smoothState(0.0)
{
    name[0] = 0;
    if (name_)
        Steinberg::UString(name, kNameSize).assign(name_);
    // Forcing the last slot to 0 keeps the name terminated whatever the copy wrote.
    name[kNameSize - 1] = 0;
}

DSPParameter::~DSPParameter()
{
    delete modSource;
}

void DSPParameter::setRange(double minValue_, double maxValue_)
{
    minValue = minValue_;
    maxValue = maxValue_;
    // Example: narrowing the range to [0, 1] turns a value of 2 into 1, and a default of -3 into
    // 0.
    value = clampToRange(value, minValue, maxValue);
    defaultValue = clampToRange(defaultValue, minValue, maxValue);
}

int32 DSPParameter::prepareSmoothing()
{
    if (!smoothingApplies())
        return 0;
    const double perSecond = 1000.0 / smoothingMs;
    const double perSample = -2.2 / sampleRate;
    // Example: 5 ms at 44100 Hz gives an argument of -2.2 * 200 / 44100, about -0.00998.
    smoothPole = exponential(perSecond * perSample);
    smoothCoeff = 1.0 - smoothPole;
    // Because 1 - smoothCoeff equals smoothPole, the state becomes the current value, so the first
    // getValue starts from it instead of gliding up from 0.
    smoothState = (1.0 - smoothCoeff) * value / smoothPole;
    return 0;
}

//------------------------------------------------------------------------
// ParameterList
//------------------------------------------------------------------------
ParameterList::ParameterList() : params(nullptr) {}

ParameterList::~ParameterList()
{
    delete params; // releases every parameter
    params = nullptr;
}

DSPParameter* ParameterList::add(DSPParameter* parameter)
{
    // The reference passed in is taken over at once: when memory runs out here (the exception
    // passes on), the parameter is released and the list stays as it was.
    Steinberg::IPtr<DSPParameter> owner(parameter, false);
    if (!params)
    {
        params = new std::vector<Steinberg::IPtr<DSPParameter>>();
        params->reserve(10);
    }
    // The revision changes even when a null parameter is passed, which adds nothing.
    ++revision;
    if (!parameter)
        return nullptr;
    // Growing here, before the map is touched, means a failed allocation leaves the map and vector
    // unchanged. Example: a full vector of 10 grows to a capacity of 21.
    if (params->size() == params->capacity())
        params->reserve(2 * params->size() + 1);
    // A duplicate key repoints the map to the new entry; the older parameter stays in params,
    // reachable only through at.
    keyIndex[parameter->key] = static_cast<int32>(params->size());
    params->push_back(std::move(owner)); // room reserved: cannot fail
    return parameter;
}

void ParameterList::reserve(int32 capacity)
{
    // Once the vector exists, reserve does nothing, and the revision stays the same.
    if (params)
        return;
    ++revision;
    params = new std::vector<Steinberg::IPtr<DSPParameter>>();
    if (capacity > 0)
        params->reserve(static_cast<std::size_t>(capacity));
}

void ParameterList::clear()
{
    // The vector stays allocated, so a later remove returns true instead of false.
    ++revision;
    if (params)
        params->clear();
    keyIndex.clear();
}

bool ParameterList::remove(int32 key)
{
    if (!params)
        return false;
    auto it = keyIndex.find(key);
    // An unknown key counts as success and leaves the revision as it was.
    if (it == keyIndex.end())
        return true;
    ++revision;
    const int32 position = it->second;
    keyIndex.erase(it);
    if (position >= 0 && position < static_cast<int32>(params->size()))
    {
        params->erase(params->begin() + position);
        // Later positions move down one. Example: removing position 1 of three entries turns the
        // map's 2 into 1.
        for (auto& entry : keyIndex)
        {
            if (entry.second > position)
                --entry.second;
        }
    }
    return true;
}

} // namespace DSPLib
} // namespace TOLVEK
