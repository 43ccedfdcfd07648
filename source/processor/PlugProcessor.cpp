#include "source/processor/PlugProcessor.h"

#include "dsplib/Convolver.h"
#include "dsplib/DelayBlocks.h"
#include "dsplib/FilterBlocks.h"
#include "dsplib/FrequencyShifter.h"
#include "dsplib/Lorenz.h"
#include "dsplib/RoutingBlocks.h"
#include "source/factory/plugids.h"
#include "source/processor/IRTables.h"
#include "source/shared/plugdefs.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace Steinberg {
namespace Vst {

using namespace TOLVEK::DSPLib;

constexpr int32 IRSet::kLengths[IRSet::kNumTables];
constexpr double PlugProcessor::kTableBounds[IRSet::kNumTables - 1];

double* IRSet::table(int32 index)
{
    switch (index)
    {
        case 0:
            return table44k;
        case 1:
            return table48k;
        case 2:
            return table88k;
        case 3:
            return table96k;
        case 4:
            return table176k;
        default:
            return table192k;
    }
}

const double* IRSet::table(int32 index) const
{
    return const_cast<IRSet*>(this)->table(index);
}

//------------------------------------------------------------------------
PlugProcessor::PlugProcessor() : PlugProcessorBase(PlugControllerUID, kParamStoreCount)
{
    for (int32 t = 0; t < IRSet::kNumTables; ++t)
    {
        double* dst = irSetA.table(t);
        const int32 length = IRSet::kLengths[t];
        const int32 available = std::min(length, kIRTableLengths[t]);
        for (int32 i = 0; i < available; ++i)
            dst[i] = static_cast<double>(kIRTables[t][i]);
        for (int32 i = available; i < length; ++i)
            dst[i] = 0.0;
    }
    paramStore->values[kMixId] = 0.5;
    paramStore->values[kDelayId] = 0.5;
    paramStore->values[kShiftBypassId] = 0.0;
}

PlugProcessor::~PlugProcessor() = default;

FUnknown* PlugProcessor::createInstance(void* /*context*/)
{
    // The constructor allocates too: memory that runs out there is answered the same way.
    try
    {
        return static_cast<IAudioProcessor*>(new PlugProcessor);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

int32 PlugProcessor::tableIndexForRate(double rate)
{
    for (int32 i = 0; i < IRSet::kNumTables - 1; ++i)
    {
        if (!(rate > kTableBounds[i]))
            return i;
    }
    return IRSet::kNumTables - 1;
}

//------------------------------------------------------------------------
void PlugProcessor::buildGraph()
{
    PlugProcessorBase::buildGraph();

    // Each block goes into the wet path as soon as it is made (see the base's buildGraph).
    lfo = new LorenzLFO(kLfoId);
    wetPath->addController(lfo);
    lfo->setParameter(LorenzLFO::kRateIndex, kLfoRate, true, false);
    lfo->setParameter(LorenzLFO::kDepthIndex, kLfoDepth, true, false);

    wetPath->addFunction(new Mixer(kMonoSumId, 2, 1));
    preDelay = new Delay(kPreDelayId, 1, kPreDelayMaxMs);
    wetPath->addFunction(preDelay);

    lowCut = new HighPassLR(kLowCutId, 1);
    wetPath->addFunction(lowCut);
    lowCut->setParameter(HighPassLR::kFrequencyCutIndex, kLowCutHz, true, false);

    diffuser = new Convolver(kDiffuserId, 1);
    wetPath->addFunction(diffuser);
    const int32 table = tableIndexForRate(sampleRate);
    irLength = IRSet::kLengths[table];
    // The tables are one response sampled at six rates; scaled by their own rate they all have
    // one level. A rate between them takes the nearest table as it is, at that table's level.
    const double gain = kDiffuserGainScale / kIRTableRates[table];
    diffuser->setKernel(irSetA.table(table), irLength, &gain);

    // "Shift Bypass" switches the shifter to its own plain path (the input delayed by its
    // latency) over one crossfade; the compensating delay behind it always passes through.
    shifter = new HShifterConvCont(kShifterId, 1);
    wetPath->addFunction(shifter);
    shifter->connectModulation(lfo, HShifterConvCont::kFreqModIndex, kModReplace, 1);
    shifter->setParameter(HShifterConvCont::kFrequencyShiftIndex, 0, kFrequencyShiftHz, true,
                          false);

    auto* shifterComp = new SmplDelay(kShifterCompDelayId, 1, shifter->getLatency());
    wetPath->addFunction(shifterComp);
    shifterComp->setParameter(kBypassParamIndex, 0, 1.0, true, false);
    wetPath->addFunction(new Splitter(kSideSplitterId, 1, 2));

    // The right channel of the side signal is inverted.
    auto* polarity = new PhaseInverter(kPolarityId, 2);
    wetPath->addFunction(polarity);
    polarity->setParameter(PhaseInverter::kInversionIndex, 1, 1.0, true, false);
}

void PlugProcessor::destroyGraph()
{
    preDelay = nullptr;
    lowCut = nullptr;
    diffuser = nullptr;
    shifter = nullptr;
    lfo = nullptr;
    PlugProcessorBase::destroyGraph();
}

void PlugProcessor::parameterChanged(uint32 id, IParameterChanges* outputChanges)
{
    PlugProcessorBase::parameterChanged(id, outputChanges);
    if (!topGraph)
        return;
    // Values out of 0..1 (or not numbers) can arrive from a restored state or a faulty host;
    // the blocks get them within range.
    const double v = normalizedValue(id);
    switch (id)
    {
        case kMixId:
            if (outputMixer)
            {
                // Inputs 0 and 1: the dry path's channels; 2 and 3: the wet path's.
                outputMixer->setLevel(Mixer::kLevelIndex, 0, 0, 1.0);
                outputMixer->setLevel(Mixer::kLevelIndex, 1, 1, 1.0);
                outputMixer->setLevel(Mixer::kLevelIndex, 2, 0, v);
                outputMixer->setLevel(Mixer::kLevelIndex, 3, 1, v);
            }
            setOutputGain(kOutputGainDbPerMix * v);
            break;
        case kShiftBypassId:
            // On above 0.5, as the controller shows a one-step parameter (and as Bypass is).
            if (shifter)
                shifter->setParameter(HShifterConvCont::kDelayedBypassIndex, 0, v > 0.5 ? 1.0 : 0.0,
                                      true, false);
            break;
        case kDelayId:
            if (preDelay)
                preDelay->setParameter(Delay::kDelayMsIndex, 0, preDelayMs(v), true, false);
            break;
        default:
            break;
    }
}

int32 PlugProcessor::getExtraLatency()
{
    return irLength / 4;
}

bool PlugProcessor::hasOutputGain()
{
    return true;
}

bool PlugProcessor::hasMidSide()
{
    return true;
}

//------------------------------------------------------------------------
// Tail
//------------------------------------------------------------------------
int32 PlugProcessor::computeTailSamples()
{
    // The dry path (a pure delay by the latency) only rings on in the mid/side stage; half of
    // the threshold is left to each path.
    const int32 dryTail = PlugProcessorBase::computeTailSamples();
    if (!topGraph || !lowCut || !diffuser || !shifter || !preDelay || diffuser->getLatency() < 1)
        return dryTail;
    const int64 wetTail = wetTailSamples(kSilenceThreshold * 0.5);
    return static_cast<int32>(std::max<int64>(dryTail, std::max<int64>(0, wetTail)));
}

int64 PlugProcessor::wetTailSamples(double threshold)
{
    // The wet path, from the input on: mono sum (at most full scale), pre-delay, low-cut,
    // diffuser, frequency shifter, then the side branch of the mid/side stage, at the level
    // Mix × the output gain for that Mix, largest at full Mix. With the input stopped, the wet
    // output at the latency plus t is bounded by the summed magnitude of the path's impulse
    // response from there on. The low-cut and the diffuser are linear and fixed: their joint
    // response c is computed exactly. The shifter puts out
    // cos(phase) * c[n - latency] - sin(phase) * (Hilbert * c)[n]: at most the root of the sum of
    // the two squares, whatever the phase. The side high-pass is then applied to that envelope
    // with the magnitudes of its own response. Every figure comes from the blocks themselves.
    const double wetGain = dbToFactor(kOutputGainDbPerMix);

    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    const double cutoff = lowCut->findParameter(HighPassLR::kFrequencyCutIndex)->value;
    computeHighPassLRCoefficients(cutoff, sampleRate, b0, b1, b2, a1, a2);
    const double lowCutPole = std::sqrt(std::max(0.0, a2)); // double pole
    const int64 lowCutDecay = (lowCutPole > 0.0 && lowCutPole < 1.0)
                                  ? static_cast<int64>(std::ceil(36.0 / -std::log(lowCutPole)))
                                  : 64;
    // The diffuser's kernel as it convolves (gain applied), of its latency's length.
    const int64 kernelLength = diffuser->getLatency();
    const double* kernel = diffuser->kernels[0];

    // c: the diffuser's kernel run through the low-cut (both are linear and time-invariant).
    const int64 lengthC = kernelLength + lowCutDecay;
    std::vector<double> c(static_cast<size_t>(lengthC));
    double w1 = 0.0, w2 = 0.0;
    for (int64 n = 0; n < lengthC; ++n)
    {
        const double x = n < kernelLength ? kernel[n] : 0.0;
        const double w = x - a1 * w1 - a2 * w2;
        c[static_cast<size_t>(n)] = b0 * (w + w2) + b1 * w1;
        w2 = w1;
        w1 = w;
    }

    // The shifter's envelope, index i standing for n = i - half around its plain-path delay.
    const int32 half = shifter->hilbertDelay;
    // Half of the Hilbert taps (every other one) are zero: keep the others with their index.
    std::vector<std::pair<int64, double>> activeTaps;
    for (int64 j = 0; j < HShifterConvCont::kHilbertLength; ++j)
        if (shifter->hilbertTaps[j] != 0.0)
            activeTaps.emplace_back(j, shifter->hilbertTaps[j]);
    double sideGain = 1.0, sidePole = 0.0;
    if (midSideStage)
    {
        sideGain = midSideStage->sideGain;
        sidePole = midSideStage->sidePole;
    }
    const int64 sideDecay = (sidePole > 0.0 && sidePole < 1.0)
                                ? static_cast<int64>(std::ceil(36.0 / -std::log(sidePole)))
                                : 1;
    const int64 lengthE = lengthC + 2 * half;
    const int64 lengthZ = lengthE + sideDecay;
    std::vector<double> z(static_cast<size_t>(lengthZ) + 1, 0.0);
    // Positive response of the side high-pass: gain at 0, gain (1 - pole) pole^(m-1) after.
    double q = 0.0; // sum over m >= 1 of pole^(m-1) * envelope[i - m]
    double previous = 0.0;
    for (int64 i = 0; i < lengthZ; ++i)
    {
        double envelope = 0.0;
        if (i < lengthE)
        {
            const int64 n = i - half;
            const double plain = (n >= 0 && n < lengthC) ? c[static_cast<size_t>(n)] : 0.0;
            // Hilbert part: sum over taps j of tap[j] * c[n + half - j].
            double hilbert = 0.0;
            const int64 base = n + half;
            for (const auto& [j, tap] : activeTaps)
            {
                const int64 m = base - j;
                if (m >= 0 && m < lengthC)
                    hilbert += tap * c[static_cast<size_t>(m)];
            }
            envelope = wetGain * std::sqrt(plain * plain + hilbert * hilbert);
        }
        q = previous + sidePole * q;
        z[static_cast<size_t>(i)] = sideGain * envelope + sideGain * (1.0 - sidePole) * q;
        previous = envelope;
    }
    // Whatever z still held at its end decays geometrically with the side pole: add that rest
    // to the last value, then sum from the end.
    if (sidePole > 0.0 && sidePole < 1.0)
        z[static_cast<size_t>(lengthZ - 1)] /= (1.0 - sidePole);
    for (int64 i = lengthZ - 1; i >= 0; --i)
        z[static_cast<size_t>(i)] += z[static_cast<size_t>(i) + 1];
    int64 first = lengthZ;
    for (int64 i = 0; i <= lengthZ; ++i)
    {
        if (z[static_cast<size_t>(i)] < threshold)
        {
            first = i;
            break;
        }
    }
    // z index i is the path's response at D + N + S - half + i samples (D the longest pre-delay
    // "Delay" can set, N and S the diffuser's and the shifter's latencies); the input stopped
    // before sample 0, so the output at the latency L plus t is bounded by z summed from
    // L + t + 1 - (D + N + S - half).
    const int64 longestPreDelay = preDelay->delaySamplesFor(preDelayMs(1.0));
    const int64 latency = static_cast<int64>(graphLatency());
    return first - 1 - latency + longestPreDelay + kernelLength + shifter->getLatency() - half;
}

//------------------------------------------------------------------------
// Skipped silence
//------------------------------------------------------------------------
void PlugProcessor::advanceIdleTime(int32 numSamples)
{
    if (!topGraph || !wetPath || !processChain || !inputCopy)
        return;

    // The modulator's trajectory and the shifter's oscillator run on in time; everything else
    // in the graph holds silence and is linear, so it needs nothing.
    if (lfo)
    {
        double* scratch[1] = {inputCopy->doubleBuffers[0]};
        const int32 chunk = inputCopy->numSamples;
        for (int32 done = 0; done < numSamples && chunk > 0; done += chunk)
            lfo->processDouble(nullptr, scratch, std::min(chunk, numSamples - done));
    }
    // The shifter's oscillator runs unless "Shift Bypass" stands on.
    if (shifter && shifter->sampleCounters && !shifter->isPlainOnly())
    {
        for (int32 c = 0; c < shifter->getNumInputs(); ++c)
            shifter->sampleCounters[c] += numSamples;
    }
}

} // namespace Vst
} // namespace Steinberg
