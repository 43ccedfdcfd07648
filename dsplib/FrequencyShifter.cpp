#include "dsplib/FrequencyShifter.h"
#include "dsplib/HilbertTaps.h"

#include "pluginterfaces/base/fstrdefs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TOLVEK {
namespace DSPLib {

namespace {
constexpr double kTwoPi = 6.283185307179586;

// Truncates toward zero; a counter beyond the int64 range saturates, a NaN gives 0.
inline int64 toCounter(double q)
{
    constexpr double kLimit = 9223372036854775807.0; // 2^63
    if (!(q == q))
        return 0;
    if (q >= kLimit)
        return std::numeric_limits<int64>::max();
    if (q <= -kLimit)
        return std::numeric_limits<int64>::min();
    return static_cast<int64>(q);
}

// Sine and cosine of one argument, within about one unit in the last place of the library
// functions: the argument is reduced by pi/2 in three parts (exact products for quadrant
// numbers below 2^20) and both kernels are minimax polynomials on [-pi/4, pi/4]. Arguments
// beyond 2^19 pi/2, and non-finite ones, go to the library functions.
//
// The constants are the classic ones of Sun's fdlibm (freely distributable, and the source of
// most C libraries' double sin and cos): kS1..kS6 and kC1..kC6 are the minimax coefficients of
// its polynomial kernels __kernel_sin and __kernel_cos (k_sin.c, k_cos.c; each better than
// 2^-58 relative error on [-pi/4, pi/4]), evaluated here in the same order and form with a zero
// tail, and kInvPio2 with the three 33-bit parts of pi/2 are those of its medium-size argument
// reduction (e_rem_pio2.c: invpio2, pio2_1, pio2_2, pio2_3).
inline void sineCosine(double x, double& s, double& c)
{
    constexpr double kLimit = 823549.6654753646; // 2^19 pi/2
    if (!(std::fabs(x) < kLimit))
    {
        s = std::sin(x);
        c = std::cos(x);
        return;
    }
    constexpr double kInvPio2 = 6.36619772367581382433e-01;
    constexpr double kPio2Part1 = 1.57079632673412561417e+00; // 33 bits
    constexpr double kPio2Part2 = 6.07710050630396597660e-11; // next 33 bits
    constexpr double kPio2Part3 = 2.02226624871116645580e-21; // next 33 bits
    constexpr double kRoundShift = 6755399441055744.0;        // 1.5 * 2^52: rounds to an integer
    const double fn = (x * kInvPio2 + kRoundShift) - kRoundShift;
    const int32 quadrant = static_cast<int32>(fn);
    const double r = ((x - fn * kPio2Part1) - fn * kPio2Part2) - fn * kPio2Part3;
    const double z = r * r;

    constexpr double kS1 = -1.66666666666666324348e-01, kS2 = 8.33333333332248946124e-03,
                     kS3 = -1.98412698298579493134e-04, kS4 = 2.75573137070700676789e-06,
                     kS5 = -2.50507602534068634195e-08, kS6 = 1.58969099521155010221e-10;
    constexpr double kC1 = 4.16666666666666019037e-02, kC2 = -1.38888888888741095749e-03,
                     kC3 = 2.48015872894767294178e-05, kC4 = -2.75573143513906633035e-07,
                     kC5 = 2.08757232129817482790e-09, kC6 = -1.13596475577881948265e-11;
    const double sinPoly = kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * kS6)));
    const double sinR = r + (z * r) * (kS1 + z * sinPoly);
    const double cosPoly = z * (kC1 + z * (kC2 + z * (kC3 + z * (kC4 + z * (kC5 + z * kC6)))));
    const double halfZ = 0.5 * z;
    const double w = 1.0 - halfZ;
    const double cosR = w + (((1.0 - w) - halfZ) + z * cosPoly);
    switch (quadrant & 3)
    {
        case 0:
            s = sinR;
            c = cosR;
            break;
        case 1:
            s = cosR;
            c = -sinR;
            break;
        case 2:
            s = -sinR;
            c = -cosR;
            break;
        default:
            s = -cosR;
            c = sinR;
            break;
    }
}
} // namespace

void HShifterConvCont::computeHilbertTaps(double* taps)
{
    for (int32 k = 0; k < kHilbertLength; ++k)
    {
        const int32 n = k - kHilbertCentre;
        const int32 distance = n < 0 ? -n : n;
        if (distance % 2 == 0)
            taps[k] = 0.0;
        else
            taps[k] = n < 0 ? -kHilbertOddTaps[distance / 2] : kHilbertOddTaps[distance / 2];
    }
}

HShifterConvCont::HShifterConvCont(int32 id, int32 numChannels)
    : BlockProtocol(id, numChannels, numChannels)
{
    hilbertDelay = kHilbertCentre;
    computeHilbertTaps(hilbertTaps);

    addParameter(kFrequencyShiftIndex, STR16("FrequencyShift"), 100.0, -10000.0, 10000.0,
                 kParamPerInput);
    addParameter(kFreqModIndex, STR16("FreqMod"), 0.0,
                 kParamReadOnly | kParamModulatable | kParamPerInput);
    addParameter(kDelayedBypassIndex, STR16("DelayedBypass"), 0.0, 0);

    hilbertConvolver = Steinberg::owned(new Convolver(0, numChannels));
    const int32 channels = numChannels > 0 ? numChannels : 0;
    hilbertKernels = RowArrays<double>(channels, kHilbertLength);
    for (int32 c = 0; c < channels; ++c)
        std::copy(std::begin(hilbertTaps), std::end(hilbertTaps), hilbertKernels[c]);
    hilbertConvolver->setKernel(hilbertKernels.data(), kHilbertLength, nullptr);
}

HShifterConvCont::~HShifterConvCont()
{
    freeBlockState();
    hilbertConvolver->releaseResources();
}

int32 HShifterConvCont::getLatency()
{
    return hilbertConvolver->getLatency() + hilbertDelay;
}

int32 HShifterConvCont::prepare()
{
    freeBlockState();

    hilbertConvolver->setSampleRate(sampleRate);
    hilbertConvolver->setBlockSize(blockSize);
    hilbertConvolver->prepare();

    const int32 channels = getNumInputs();
    const int32 delay = getLatency();
    const size_t entries = static_cast<size_t>(std::max<int32>(channels, 0)) + 1;
    dryLine = std::make_unique<DelayLine>(std::max<int32>(channels, 1), delay + 1, sampleSize,
                                          sampleRate);
    sampleCounters = std::make_unique<int64[]>(entries);
    lastShifts = std::make_unique<double[]>(entries);
    dryTaps = std::make_unique<DelayTap*[]>(entries);
    hilbertChunk = std::make_unique<double[]>(static_cast<size_t>(kChunkLength));
    dryChunk = std::make_unique<double[]>(static_cast<size_t>(kChunkLength));
    offsetChunk = std::make_unique<double[]>(static_cast<size_t>(kChunkLength));
    for (int32 c = 0; c < channels; ++c)
    {
        dryTaps[c] = dryLine->getTap(delay, c, 1, 0, false);
        sampleCounters[c] = 0;
        lastShifts[c] = getParameterValue(kFrequencyShiftIndex, c);
    }
    omega = kTwoPi / sampleRate;
    plainSwitch.prepare(sampleRate);
    processedSinceReset = false;
    return DSPFunction::prepare();
}

void HShifterConvCont::freeBlockState()
{
    dryTaps.reset();
    dryLine.reset();
    sampleCounters.reset();
    lastShifts.reset();
    hilbertChunk.reset();
    dryChunk.reset();
    offsetChunk.reset();
}

int32 HShifterConvCont::releaseResources()
{
    freeBlockState();
    hilbertConvolver->releaseResources();
    return 0;
}

int32 HShifterConvCont::reset()
{
    if (dryLine)
        dryLine->clear();
    hilbertConvolver->reset();
    clearOutputsPending = true;
    processedSinceReset = false;
    return 0;
}

namespace {

// Below this size a phase step's sine and cosine come from their Taylor polynomials (to x^7 and
// x^6), whose first omitted terms stay under 1e-19 and 3e-17 there.
constexpr double kSmallStep = 1.0 / 32.0;

// cos(x) and sin(x) for |x| < kSmallStep.
inline void smallRotation(double x, double& c, double& s)
{
    const double z = x * x;
    c = 1.0 - z * (1.0 / 2.0 - z * (1.0 / 24.0 - z * (1.0 / 720.0)));
    s = x - x * z * (1.0 / 6.0 - z * (1.0 / 120.0 - z * (1.0 / 5040.0)));
}

} // namespace

template <bool Fading, typename T>
void HShifterConvCont::shiftPass(T* out, const double* dry, const double* hilbert,
                                 const double* offsets, int32 length, int32 first, int64 n,
                                 double f, double stepCos, double stepSin)
{
    double cosPhase = 0.0;
    double sinPhase = 0.0;
    for (int32 i = 0; i < length; ++i)
    {
        const double m = offsets[i];
        const double change = i > 0 ? m - offsets[i - 1] : 0.0;
        if (i == 0 || !(std::fabs(change) < kSmallStep))
        {
            const double t = static_cast<double>(n + i) * omega;
            sineCosine(f * t + (m + f), sinPhase, cosPhase);
        }
        else
        {
            double rotCos = stepCos;
            double rotSin = stepSin;
            if (change != 0.0)
            {
                double c1;
                double s1;
                smallRotation(change, c1, s1);
                rotCos = stepCos * c1 - stepSin * s1;
                rotSin = stepCos * s1 + stepSin * c1;
            }
            const double nextCos = cosPhase * rotCos - sinPhase * rotSin;
            sinPhase = cosPhase * rotSin + sinPhase * rotCos;
            cosPhase = nextCos;
        }
        const double shifted = cosPhase * dry[i] - sinPhase * hilbert[i];
        if constexpr (Fading)
        {
            const double g = plainSwitch.shareAt(first + i);
            out[i] = static_cast<T>((1.0 - g) * shifted + g * dry[i]);
        }
        else
        {
            out[i] = static_cast<T>(shifted);
        }
    }
}

template <typename T>
int32 HShifterConvCont::work(T** inputs, T** outputs, int32 numSamples)
{
    if (!dryLine || !hilbertChunk || !hilbertConvolver->isPrepared())
    {
        // Not prepared: silence.
        silenceOutputs(outputs, numSamples);
        return 0;
    }
    // The switch to the plain path: at once while nothing has been played since prepare or
    // reset, otherwise over the crossfade. Both paths run in every case.
    const double plainValue = getParameterValue(kDelayedBypassIndex, 0);
    plainSwitch.select(plainValue != 0.0 && !std::isnan(plainValue), !processedSinceReset);
    processedSinceReset = true;
    // The shifted signal is heard in the first `heard` samples of the call: all of them, but
    // for a switch on its way to the plain path, which stands there from the sample it arrives
    // at. The oscillator and its modulation run for those samples only, so they stop (and
    // start again) at the same sample however the host divides its blocks.
    const int32 heard =
        plainSwitch.selectsSecond()
            ? static_cast<int32>(std::min<int64>(numSamples, plainSwitch.samplesToTarget()))
            : numSamples;
    const bool fading = !plainSwitch.atFirst();

    const int32 channels = getNumInputs();
    ModulationPass modulation = beginModulation();
    double* const hilbert = hilbertChunk.get();
    double* const dry = dryChunk.get();
    double* const offsets = offsetChunk.get();

    for (int32 c = 0; c < channels; ++c)
    {
        const T* in = inputs[c];
        T* out = outputs[c];
        DelayTap& tap = *dryTaps[c];
        const double f = getParameterValue(kFrequencyShiftIndex, c);
        // "FreqMod" is read every sample; its key lookup is done once per call (modulation
        // changes values, never the parameter list).
        DSPParameter* freqMod = findParameter(kFreqModIndex, c);
        int64 n = sampleCounters[c];
        double last = lastShifts[c];
        if (heard > 0 && f != last && f != 0.0)
        {
            // Keep the phase continuous: the counter the new shift would have needed to reach
            // the phase the old shift stands at now. The shift is constant within the call, so
            // this happens before its first sample or not at all.
            const double q =
                ((((static_cast<double>(n) * last) * omega + last) - f) / (omega * f)) + 0.5;
            n = toCounter(q);
            last = f;
        }
        // The oscillator's phase at sample j is f * (n * omega) + (m + f), n the counter and m
        // the "FreqMod" offset of that sample. It advances by f * omega plus the change of m:
        // the oscillator is a phasor (cos, sin) turned by that step from sample to sample. Its
        // phase is set afresh at the start of every pass and wherever m jumps by kSmallStep or
        // more, so that rounding cannot build up.
        double stepCos;
        double stepSin;
        sineCosine(f * omega, stepSin, stepCos);

        for (int32 start = 0; start < numSamples; start += kChunkLength)
        {
            const int32 length = std::min(kChunkLength, numSamples - start);
            // Both paths of the pass go to buffers of their own, so that the inputs stay
            // readable when the caller passes the same arrays as inputs and outputs.
            hilbertConvolver->convolveChannel(c, in + start, hilbert, length);
            dryLine->writeAndRead(tap, in + start, dry, length, 1.0);
            const int32 shifted = std::clamp(heard - start, 0, length);
            for (int32 i = 0; i < shifted; ++i)
            {
                if (hasModulation)
                    modulation.apply(start + i);
                offsets[i] = freqMod ? freqMod->getValue() : 0.0;
            }
            if (fading)
                shiftPass<true>(out + start, dry, hilbert, offsets, shifted, start, n, f, stepCos,
                                stepSin);
            else
                shiftPass<false>(out + start, dry, hilbert, offsets, shifted, start, n, f, stepCos,
                                 stepSin);
            n += shifted;
            // The oscillator (and its modulation) stands still while it is not heard.
            for (int32 i = shifted; i < length; ++i)
                out[start + i] = static_cast<T>(dry[i]);
        }
        sampleCounters[c] = n;
        lastShifts[c] = last;
    }
    plainSwitch.advance(numSamples);
    return 0;
}

template int32 HShifterConvCont::work(float**, float**, int32);
template int32 HShifterConvCont::work(double**, double**, int32);

} // namespace DSPLib
} // namespace TOLVEK
