#include "dsplib/FilterBlocks.h"

#include "pluginterfaces/base/fstrdefs.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace TOLVEK {
namespace DSPLib {

namespace {

const char16 kFrequencyCutTitle[] = STR16("FrequencyCut");
const char16 kFcutMidTitle[] = STR16("FcutMid");
const char16 kFcutSideTitle[] = STR16("FcutSide");

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

inline double limitCutoff(double cutoff, double sampleRate)
{
    const double limit = kMaxCutoffRatio * sampleRate;
    return cutoff > limit ? limit : cutoff;
}

// Linkwitz-Riley high-pass: bilinear transform of s^2 / (s + wc)^2 with the cut-off prewarped.
// b2 equals b0.
inline void designHighPassLR(double cutoff, double sampleRate, double& b0, double& b1, double& a1,
                             double& a2)
{
    const double k = kPi * limitCutoff(cutoff, sampleRate);
    const double w = k / std::tan(k / sampleRate);
    const double wk = w + k;
    const double n = 1.0 / (wk * wk);
    b0 = w * w * n;
    b1 = -2.0 * b0;
    a1 = 2.0 * (k * k - w * w) * n;
    const double wmk = w - k;
    a2 = wmk * wmk * n;
}

// First-order bilinear high-pass with the cut-off prewarped: gain and pole.
inline void designFirstOrderHighPass(double cutoff, double sampleRate, double& gain, double& pole)
{
    const double w = limitCutoff(cutoff, sampleRate) * kTwoPi / sampleRate;
    pole = (1.0 - std::sin(w)) / std::cos(w);
    gain = (1.0 + pole) * 0.5;
}

// A filter's memory update: the two new values when `check` is finite; otherwise the memory is
// cleared, since a value that is not finite would stay in it for good.
inline void keepFinite(double check, double& memory1, double value1, double& memory2, double value2)
{
    const bool finite = std::isfinite(check);
    memory1 = finite ? value1 : 0.0;
    memory2 = finite ? value2 : 0.0;
}

// One sample of the high-pass section (direct form II, b2 = b0) with its memory s1, s2.
inline double section(double x, double b0, double b1, double a1, double a2, double& s1, double& s2)
{
    const double w = x - a1 * s1 - a2 * s2;
    const double y = b0 * (w + s2) + b1 * s1;
    keepFinite(w, s1, w, s2, s1);
    return y;
}

} // namespace

void computeHighPassLRCoefficients(double cutoff, double sampleRate, double& b0, double& b1,
                                   double& b2, double& a1, double& a2)
{
    designHighPassLR(cutoff, sampleRate, b0, b1, a1, a2);
    b2 = b0;
}

//------------------------------------------------------------------------
// HighPassLR
//------------------------------------------------------------------------
HighPassLR::HighPassLR(int32 id, int32 numChannels) : BlockProtocol(id, numChannels, numChannels)
{
    addParameter(kFrequencyCutIndex, kFrequencyCutTitle, 500.0, 1.0, 20000.0, kParamSmoothed);
}

HighPassLR::~HighPassLR() = default;

int32 HighPassLR::prepare()
{
    releaseResources();
    if (numInputs > 0)
    {
        w1 = std::make_unique<double[]>(static_cast<size_t>(numInputs));
        w2 = std::make_unique<double[]>(static_cast<size_t>(numInputs));
    }
    return DSPFunction::prepare();
}

int32 HighPassLR::releaseResources()
{
    w1.reset();
    w2.reset();
    return 0;
}

int32 HighPassLR::reset()
{
    if (w1 && w2)
    {
        for (int32 c = 0; c < numInputs; ++c)
        {
            w1[c] = 0.0;
            w2[c] = 0.0;
        }
    }
    clearOutputsPending = true;
    return 0;
}

template <typename T>
int32 HighPassLR::work(T** inputs, T** outputs, int32 numSamples)
{
    if (numSamples <= 0 || !outputs)
        return 0;
    const int32 channels = numInputs;
    if (!w1 || !w2 || !inputs)
    {
        // Not prepared: no filter memory to run with.
        silenceOutputs(outputs, numSamples);
        return 0;
    }

    DSPParameter* cut = findParameter(kFrequencyCutIndex, 0);
    const double fs = sampleRate;
    double b0 = 0.0, b1 = 0.0, a1 = 0.0, a2 = 0.0;

    // Without modulation nothing but these reads touches the cut-off within the call. An
    // unsmoothed cut-off, or a glide that has settled (one more step gives the same state, bit
    // for bit, and so does every later one), reads the same value at every sample: it is taken
    // once, and the parameter's state is left as the reads would leave it.
    double constantFc = 0.0;
    const bool constantCut = !hasModulation && cut && cut->isSteady(constantFc);
    if (constantCut)
    {
        // One design for the call; each channel runs through it with its memory in locals.
        designHighPassLR(constantFc, fs, b0, b1, a1, a2);
        for (int32 c = 0; c < channels; ++c)
        {
            const T* in = inputs[c];
            T* out = outputs[c];
            double s1 = w1[c];
            double s2 = w2[c];
            for (int32 k = 0; k < numSamples; ++k)
                out[k] =
                    static_cast<T>(section(static_cast<double>(in[k]), b0, b1, a1, a2, s1, s2));
            w1[c] = s1;
            w2[c] = s2;
        }
        return 0;
    }

    // The coefficients are recomputed whenever the cut-off read moves.
    double designedFc = std::numeric_limits<double>::quiet_NaN();
    ModulationPass modulation = beginModulation();
    for (int32 k = 0; k < numSamples; ++k)
    {
        if (hasModulation)
            modulation.apply(k);
        const double fc = cut ? cut->getValue() : getParameterValue(kFrequencyCutIndex, 0);
        if (fc != designedFc)
        {
            designHighPassLR(fc, fs, b0, b1, a1, a2);
            designedFc = fc;
        }
        for (int32 c = 0; c < channels; ++c)
            outputs[c][k] = static_cast<T>(
                section(static_cast<double>(inputs[c][k]), b0, b1, a1, a2, w1[c], w2[c]));
    }
    return 0;
}

template int32 HighPassLR::work(float**, float**, int32);
template int32 HighPassLR::work(double**, double**, int32);

//------------------------------------------------------------------------
// MidSideStatic
//------------------------------------------------------------------------
MidSideStatic::MidSideStatic(int32 id)
    : BlockProtocol(id, 2, 2), midGain(0.0), midPole(0.0), midInput1(0.0), midOutput1(0.0),
      sideGain(0.0), sidePole(0.0), sideInput1(0.0), sideOutput1(0.0)
{
    addParameter(kFcutMidIndex, kFcutMidTitle, 20.0, 1.0, 1000.0, kParamFlag2);
    addParameter(kFcutSideIndex, kFcutSideTitle, 150.0, 1.0, 1000.0, kParamFlag2);
}

MidSideStatic::~MidSideStatic() = default;

int32 MidSideStatic::prepare()
{
    designFirstOrderHighPass(getParameterValue(kFcutMidIndex, 0), sampleRate, midGain, midPole);
    designFirstOrderHighPass(getParameterValue(kFcutSideIndex, 0), sampleRate, sideGain, sidePole);
    return DSPFunction::prepare();
}

int32 MidSideStatic::reset()
{
    midInput1 = 0.0;
    midOutput1 = 0.0;
    sideInput1 = 0.0;
    sideOutput1 = 0.0;
    clearOutputsPending = true;
    return 0;
}

namespace {

// One sample of a first-order high-pass section: y = gain (x - x[-1]) + pole y[-1]. A
// non-finite result clears the memory, which would otherwise keep it for good.
inline double firstOrderStep(double x, double gain, double pole, double& input1, double& output1)
{
    const double y = gain * (x - input1) + pole * output1;
    keepFinite(y, input1, x, output1, y);
    return y;
}

} // namespace

template <typename T>
int32 MidSideStatic::work(T** inputs, T** outputs, int32 numSamples)
{
    if (numSamples <= 0 || !inputs || !outputs)
        return 0;
    const T* inL = inputs[0];
    const T* inR = inputs[1];
    T* outL = outputs[0];
    T* outR = outputs[1];
    // Both sections run on their memory in locals, given back at the end of the call.
    double mIn = midInput1, mOut = midOutput1, sIn = sideInput1, sOut = sideOutput1;
    for (int32 k = 0; k < numSamples; ++k)
    {
        const T m = inL[k] + inR[k];
        const T s = inL[k] - inR[k];
        const double yM = firstOrderStep(static_cast<double>(m), midGain, midPole, mIn, mOut);
        const double yS = firstOrderStep(static_cast<double>(s), sideGain, sidePole, sIn, sOut);
        outL[k] = static_cast<T>((yM + yS) * 0.5);
        outR[k] = static_cast<T>((yM - yS) * 0.5);
    }
    midInput1 = mIn;
    midOutput1 = mOut;
    sideInput1 = sIn;
    sideOutput1 = sOut;
    return 0;
}

template int32 MidSideStatic::work(float**, float**, int32);
template int32 MidSideStatic::work(double**, double**, int32);

} // namespace DSPLib
} // namespace TOLVEK
