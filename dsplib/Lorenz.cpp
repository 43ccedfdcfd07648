/*
 * Runs the two Lorenz blocks: each process call sets the step from its rate parameter, copies the
 * state into a Steps run, advances it one Euler step per sample and stores it back, so the
 * trajectory carries on across calls.
 */
#include "dsplib/Lorenz.h"

#include "pluginterfaces/base/fstrdefs.h"

namespace TOLVEK {
namespace DSPLib {

namespace {

const char16 kRateTitle[] = STR16("Rate");
const char16 kDepthTitle[] = STR16("Depth");
const char16 kScaleTitle[] = STR16("Scale");
const char16 kFreqTitle[] = STR16("Freq");

// Time step per sample for a rate in steps per second, kept where the Euler scheme is bounded
// (a NaN or negative step stands still).
inline double timeStep(double rate, double sampleRate)
{
    const double step = rate / sampleRate;
    // The negated test also catches NaN, such as 0 / 0; an infinite step (a non-zero rate over a
    // zero sample rate) passes and is capped. At 48000 Hz a rate of 2 gives about 0.0000417 per
    // sample, while a rate of 2000 (0.0417) is capped to 0.02.
    if (!(step > 0.0))
        return 0.0;
    return step < kLorenzMaxStep ? step : kLorenzMaxStep;
}

} // namespace

//------------------------------------------------------------------------
// LorenzLFO
//------------------------------------------------------------------------
LorenzLFO::LorenzLFO(int32 id) : BlockProtocol(id)
{
    addParameter(kRateIndex, kRateTitle, 2.0, 0.0, 10.0, 0);
    addParameter(kDepthIndex, kDepthTitle, 1.0, 0.0, 10.0, 0);
    // Scale starts at kLorenzScale, so by default the output follows x.
    addParameter(kScaleIndex, kScaleTitle, kLorenzScale, 0);
}

LorenzLFO::~LorenzLFO() = default;

template <typename T>
int32 LorenzLFO::work(T** /*inputs*/, T** outputs, int32 numSamples)
{
    const double rate = getParameterValue(kRateIndex, 0);
    const double depth = getParameterValue(kDepthIndex, 0);
    const double scale = getParameterValue(kScaleIndex, 0);
    // dt must be set before Steps copies it below, and store does not write it back.
    dt = timeStep(rate, sampleRate);
    const bool followX = scale == kLorenzScale;
    T* out = outputs ? outputs[0] : nullptr;
    Steps state(*this);
    if (out)
    {
        for (int32 i = 0; i < numSamples; ++i)
        {
            state.step();
            out[i] = static_cast<T>(((followX ? state.x : state.y) * scale) * depth);
        }
    }
    else
    {
        // Without an output the state still advances, so the trajectory depends only on the
        // samples processed.
        for (int32 i = 0; i < numSamples; ++i)
            state.step();
    }
    state.store(*this);
    return 0;
}

template int32 LorenzLFO::work(float**, float**, int32);
template int32 LorenzLFO::work(double**, double**, int32);

//------------------------------------------------------------------------
// LorenzOSC
//------------------------------------------------------------------------
LorenzOSC::LorenzOSC(int32 id, int32 outputCount) : BlockProtocol(id, outputCount)
{
    addParameter(kFreqIndex, kFreqTitle, 250.0, 0);
}

LorenzOSC::~LorenzOSC() = default;

template <typename T>
int32 LorenzOSC::work(T** /*inputs*/, T** outputs, int32 numSamples)
{
    dt = timeStep(getParameterValue(kFreqIndex, 0), sampleRate);
    const int32 channels = outputs ? getNumOutputs() : 0;
    Steps state(*this);
    for (int32 i = 0; i < numSamples; ++i)
    {
        state.step();
        // One value per sample, copied to every non-null output.
        const T v = static_cast<T>(state.x * kLorenzScale);
        for (int32 j = 0; j < channels; ++j)
        {
            if (outputs[j])
                outputs[j][i] = v;
        }
    }
    state.store(*this);
    return 0;
}

template int32 LorenzOSC::work(float**, float**, int32);
template int32 LorenzOSC::work(double**, double**, int32);

} // namespace DSPLib
} // namespace TOLVEK
