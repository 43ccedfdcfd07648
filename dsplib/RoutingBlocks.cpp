#include "dsplib/RoutingBlocks.h"

#include "pluginterfaces/base/fstrdefs.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace TOLVEK {
namespace DSPLib {

//------------------------------------------------------------------------
// Gain
//------------------------------------------------------------------------
Gain::Gain(int32 id, int32 numChannels) : BlockProtocol(id, numChannels, numChannels)
{
    addParameter(kGainIndex, STR16("Gain"), 0.0, -96.0, 12.0,
                 kParamSmoothed | kParamLinked | kParamPerInput | kParamModulatable);
    const size_t channels = numChannels > 0 ? static_cast<size_t>(numChannels) : 1;
    lastDb = std::make_unique<double[]>(channels);
    lastFactor = std::make_unique<double[]>(channels);
}

Gain::~Gain() = default;

template <typename T>
int32 Gain::work(T** inputs, T** outputs, int32 numSamples)
{
    // Every sample reads (and smooths) each channel's gain; the power function only runs when
    // the dB value read differs from the previous one, which gives the same factor bit for bit.
    // A NaN never equals itself, so it is converted every time.
    const int32 channels = getNumInputs();
    if (hasModulation)
    {
        // Modulation updates the parameters at the start of every sample, before they are read.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (int32 c = 0; c < channels; ++c)
        {
            lastDb[c] = nan;
            lastFactor[c] = nan;
        }
        ModulationPass modulation = beginModulation();
        for (int32 k = 0; k < numSamples; ++k)
        {
            modulation.apply(k);
            for (int32 c = 0; c < channels; ++c)
            {
                const double g = getParameterValue(kGainIndex, c);
                if (!(g == lastDb[c]))
                {
                    lastDb[c] = g;
                    lastFactor[c] = dbToFactor(g);
                }
                outputs[c][k] = static_cast<T>(static_cast<double>(inputs[c][k]) * lastFactor[c]);
            }
        }
        return 0;
    }

    // Without modulation nothing but these reads touches the gains within the call: the key
    // lookup is taken out of the sample loop, and a smoothed gain advances its glide on a copy
    // of its state (the step of DSPParameter::getValue) that goes back to the parameter at the
    // end.
    for (int32 c = 0; c < channels; ++c)
    {
        DSPParameter* p = findParameter(kGainIndex, c);
        const T* in = inputs[c];
        T* out = outputs[c];
        // A gain that reads the same at every sample (no glide, or a settled one) is constant.
        double g = 0.0;
        if (p && !p->isSteady(g))
        {
            double db = std::numeric_limits<double>::quiet_NaN();
            double factor = db;
            const double target = p->value;
            const double coeff = p->smoothCoeff;
            const double pole = p->smoothPole;
            double state = p->smoothState;
            for (int32 k = 0; k < numSamples; ++k)
            {
                state = DSPParameter::smoothingStep(target, coeff, pole, state);
                if (!(state == db))
                {
                    db = state;
                    factor = dbToFactor(state);
                }
                out[k] = static_cast<T>(static_cast<double>(in[k]) * factor);
            }
            p->smoothState = state;
            continue;
        }
        const double factor = dbToFactor(g);
        for (int32 k = 0; k < numSamples; ++k)
            out[k] = static_cast<T>(static_cast<double>(in[k]) * factor);
    }
    return 0;
}

template int32 Gain::work(float**, float**, int32);
template int32 Gain::work(double**, double**, int32);

//------------------------------------------------------------------------
// Splitter
//------------------------------------------------------------------------
Splitter::Splitter(int32 id, int32 inputCount, int32 outputCount)
    : BlockProtocol(id, inputCount, outputCount)
{
}

Splitter::~Splitter() = default;

template <typename T>
int32 Splitter::work(T** inputs, T** outputs, int32 numSamples)
{
    if (numSamples <= 0 || numInputs <= 0)
        return 0;
    // The copy width is that of the entry's own sample type, so a call through the entry of
    // the other precision never reads or writes past a buffer.
    const size_t bytes = static_cast<size_t>(numSamples) * sizeof(T);
    for (int32 i = 0; i < numInputs; ++i)
        for (int32 o = i; o < numOutputs; o += numInputs)
            if (outputs[o] != inputs[i])
                std::memcpy(outputs[o], inputs[i], bytes);
    return 0;
}

template int32 Splitter::work(float**, float**, int32);
template int32 Splitter::work(double**, double**, int32);

//------------------------------------------------------------------------
// Mixer
//------------------------------------------------------------------------
Mixer::Mixer(int32 id, int32 inputCount, int32 outputCount)
    : Mixer(id, inputCount, outputCount, kLevelLinear)
{
}

Mixer::Mixer(int32 id, int32 inputCount, int32 outputCount, int32 levelMode_)
    : BlockProtocol(id, inputCount, outputCount), levelMode(levelMode_)
{
    initLevels();
}

Mixer::~Mixer() = default;

void Mixer::initLevels()
{
    // Rows of at least one byte, so that every row exists.
    routing = RowArrays<uint8>(numOutputs, numInputs > 0 ? numInputs : 1);
    for (int32 o = 0; o < numOutputs; ++o)
        for (int32 i = 0; i < numInputs; ++i)
            routing[o][i] = 1;
    const int32 pairs = numInputs > 0 && numOutputs > 0 ? numInputs * numOutputs : 0;
    levelSlots = std::make_unique<LevelSlot[]>(static_cast<size_t>(pairs > 0 ? pairs : 1));
    routedCount = std::make_unique<int32[]>(static_cast<size_t>(numOutputs > 0 ? numOutputs : 1));

    addParameter(kLevelIndex, STR16("Level"), levelMode != kLevelLinear ? 0.0 : 1.0,
                 kParamSmoothed | kParamLinked | kParamPerInputOutput);
    resetLevels();
}

void Mixer::resetLevels()
{
    for (int32 o = 0; o < numOutputs; ++o)
    {
        int32 count = 0;
        for (int32 i = 0; i < numInputs; ++i)
            if (routing[o][i] != 0)
                ++count;
        for (int32 i = 0; i < numInputs; ++i)
        {
            const double value =
                (levelMode == kLevelLinear && routing[o][i] != 0) ? 1.0 / count : 0.0;
            setParameter(0, i + o * numInputs, value, true, false);
        }
    }
}

void Mixer::setRouting(const uint8* newRouting)
{
    if (!newRouting)
        return;
    for (int32 o = 0; o < numOutputs; ++o)
        for (int32 i = 0; i < numInputs; ++i)
            routing[o][i] = newRouting[i + o * numInputs];
    resetLevels();
}

bool Mixer::inMatrix(int32 input, int32 output) const
{
    return input >= 0 && input < numInputs && output >= 0 && output < numOutputs;
}

void Mixer::setLevel(int32 index, int32 input, int32 output, double value)
{
    // Outside the matrix the channel number would alias another pair's level.
    if (!inMatrix(input, output))
        return;
    setParameter(index, input + output * numInputs, value, true, false);
}

double Mixer::getLevel(int32 index, int32 input, int32 output)
{
    if (!inMatrix(input, output))
        return 0.0;
    return getParameterValue(index, input + output * numInputs);
}

template <typename T>
int32 Mixer::work(T** inputs, T** outputs, int32 numSamples)
{
    // Look the routed pairs' levels up once per call. Each is still read once per sample (every
    // level glides on its own, so the order of the reads does not matter); a smoothed level
    // advances its glide by one step per read exactly as DSPParameter::getValue does, on a copy
    // of its state that goes back to the parameter at the end of the call (nothing else touches
    // the levels while the mixer runs). Unrouted pairs are left out and never read.
    //
    // A glide that has settled (one more step gives the same state, bit for bit) gives that
    // same value at every later step, so such a level, like an unsmoothed one, acts as a
    // constant factor for the whole call and its state stays as it is.
    const bool decibels = levelMode == kLevelDecibels;
    bool allConstant = true;
    for (int32 o = 0; o < numOutputs; ++o)
    {
        int32 count = 0;
        LevelSlot* row = levelSlots.get() + o * numInputs;
        for (int32 i = 0; i < numInputs; ++i)
        {
            if (routing[o][i] == 0)
                continue;
            LevelSlot& slot = row[count++];
            DSPParameter* p = findParameter(kLevelIndex, i + o * numInputs);
            slot.parameter = p;
            slot.input = i;
            slot.value = p ? p->value : 0.0;
            slot.coeff = p ? p->smoothCoeff : 0.0;
            slot.pole = p ? p->smoothPole : 0.0;
            slot.state = p ? p->smoothState : 0.0;
            double level = 0.0;
            slot.smoothed = p && !p->isSteady(level);
            allConstant = allConstant && !slot.smoothed;
            slot.factor = decibels ? dbToFactor(level) : level;
        }
        routedCount[o] = count;
    }

    // The outputs are distinct from the inputs, so each output can be summed over the whole
    // call on its own: the sums are the same, term by term in input order.
    if (allConstant)
    {
        for (int32 o = 0; o < numOutputs; ++o)
        {
            const LevelSlot* row = levelSlots.get() + o * numInputs;
            T* out = outputs[o];
            switch (routedCount[o])
            {
                case 1: {
                    const T* a = inputs[row[0].input];
                    const double fa = row[0].factor;
                    for (int32 k = 0; k < numSamples; ++k)
                        out[k] = static_cast<T>(0.0 + static_cast<double>(a[k]) * fa);
                    break;
                }
                case 2: {
                    const T* a = inputs[row[0].input];
                    const T* b = inputs[row[1].input];
                    const double fa = row[0].factor;
                    const double fb = row[1].factor;
                    for (int32 k = 0; k < numSamples; ++k)
                        out[k] = static_cast<T>((0.0 + static_cast<double>(a[k]) * fa) +
                                                static_cast<double>(b[k]) * fb);
                    break;
                }
                default: {
                    const int32 count = routedCount[o];
                    for (int32 k = 0; k < numSamples; ++k)
                    {
                        double sum = 0.0;
                        for (int32 r = 0; r < count; ++r)
                            sum += static_cast<double>(inputs[row[r].input][k]) * row[r].factor;
                        out[k] = static_cast<T>(sum);
                    }
                    break;
                }
            }
        }
        return 0;
    }

    for (int32 o = 0; o < numOutputs; ++o)
    {
        LevelSlot* row = levelSlots.get() + o * numInputs;
        const int32 count = routedCount[o];
        T* out = outputs[o];
        for (int32 k = 0; k < numSamples; ++k)
        {
            double sum = 0.0;
            for (int32 r = 0; r < count; ++r)
            {
                LevelSlot& slot = row[r];
                double a = slot.factor;
                if (slot.smoothed)
                {
                    a = DSPParameter::smoothingStep(slot.value, slot.coeff, slot.pole, slot.state);
                    slot.state = a;
                    if (decibels)
                        a = dbToFactor(a);
                }
                sum += static_cast<double>(inputs[slot.input][k]) * a;
            }
            out[k] = static_cast<T>(sum);
        }
    }

    if (numSamples > 0)
    {
        for (int32 o = 0; o < numOutputs; ++o)
        {
            const LevelSlot* row = levelSlots.get() + o * numInputs;
            for (int32 r = 0; r < routedCount[o]; ++r)
                if (row[r].smoothed)
                    row[r].parameter->smoothState = row[r].state;
        }
    }
    return 0;
}

template int32 Mixer::work(float**, float**, int32);
template int32 Mixer::work(double**, double**, int32);

//------------------------------------------------------------------------
// PhaseInverter
//------------------------------------------------------------------------
PhaseInverter::PhaseInverter(int32 id, int32 numChannels)
    : BlockProtocol(id, numChannels, numChannels)
{
    addParameter(kInversionIndex, STR16("Inversion"), 0.0, 0.0, 1.0, kParamPerInput);
}

PhaseInverter::~PhaseInverter() = default;

template <typename T>
int32 PhaseInverter::work(T** inputs, T** outputs, int32 numSamples)
{
    const int32 channels = getNumInputs();
    for (int32 c = 0; c < channels; ++c)
    {
        const double factor = getParameterValue(kInversionIndex, c) != 0.0 ? -1.0 : 1.0;
        const T* in = inputs[c];
        T* out = outputs[c];
        for (int32 k = 0; k < numSamples; ++k)
            out[k] = static_cast<T>(static_cast<double>(in[k]) * factor);
    }
    return 0;
}

template int32 PhaseInverter::work(float**, float**, int32);
template int32 PhaseInverter::work(double**, double**, int32);

} // namespace DSPLib
} // namespace TOLVEK
