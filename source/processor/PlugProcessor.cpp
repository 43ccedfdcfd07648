#include "source/processor/PlugProcessor.h"

#include "dsplib/Convolver.h"
#include "dsplib/DelayBlocks.h"
#include "dsplib/FilterBlocks.h"
#include "dsplib/FrequencyShifter.h"
#include "dsplib/Lorenz.h"
#include "dsplib/RoutingBlocks.h"
#include "source/factory/plugids.h"
#include "source/processor/IRTables.h"

#include <algorithm>
#include <cmath>
#include <new>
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
        case 0: return table44k;
        case 1: return table48k;
        case 2: return table88k;
        case 3: return table96k;
        case 4: return table176k;
        default: return table192k;
    }
}

const double* IRSet::table(int32 index) const
{
    return const_cast<IRSet*>(this)->table(index);
}

//------------------------------------------------------------------------
PlugProcessor::PlugProcessor()
: PlugProcessorBase(PlugControllerUID, kParamStoreCount)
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
    auto* processor = new (std::nothrow) PlugProcessor;
    return processor ? static_cast<IAudioProcessor*>(processor) : nullptr;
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

    auto* lfo = new LorenzLFO(kLfoId);
    lfo->setParameter(LorenzLFO::kRateIndex, kLfoRate, true, false);
    lfo->setParameter(LorenzLFO::kDepthIndex, kLfoDepth, true, false);
    wetPath->addController(lfo);

    wetPath->addFunction(new Mixer(kMonoSumId, 2, 1));
    wetPath->addFunction(new Delay(kPreDelayId, 1, kPreDelayMaxMs));

    auto* lowCut = new HighPassLR(kLowCutId, 1);
    lowCut->setParameter(HighPassLR::kFrequencyCutIndex, kLowCutHz, true, false);
    wetPath->addFunction(lowCut);

    auto* diffuser = new Convolver(kDiffuserId, 1);
    const int32 table = tableIndexForRate(sampleRate);
    irLength = IRSet::kLengths[table];
    const double gain = 26460.0 / sampleRate;
    diffuser->setKernel(irSetA.table(table), irLength, &gain);
    irMagnitudeSum = 0.0;
    for (int32 i = 0; i < irLength; ++i)
        irMagnitudeSum += std::fabs(irSetA.table(table)[i] * gain);
    wetPath->addFunction(diffuser);

    auto* shifter = new HShifterConvCont(kShifterId, 1);
    shifter->connectModulation(lfo, 1, kModReplace, 1);
    shifter->setParameter(0, 0, kFrequencyShiftHz, true, false);
    wetPath->addFunction(shifter);

    wetPath->addFunction(new SmplDelay(kShifterCompDelayId, 1, shifter->getLatency()));
    wetPath->addFunction(new Splitter(kSideSplitterId, 1, 2));

    auto* polarity = new PhaseInverter(kPolarityId, 2);
    polarity->setParameter(0, 1, 1.0, true, false);
    wetPath->addFunction(polarity);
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
            if (auto* mixer = static_cast<Mixer*>(topGraph->findFunction(kOutputMixerId)))
            {
                mixer->setLevel(0, 0, 0, 1.0);
                mixer->setLevel(0, 1, 1, 1.0);
                mixer->setLevel(0, 2, 0, v);
                mixer->setLevel(0, 3, 1, v);
            }
            setOutputGain(-6.0 * v);
            break;
        case kShiftBypassId:
            setBlockParameter(kShifterId, kBypassParamIndex, v);
            setBlockParameter(kShifterCompDelayId, kBypassParamIndex, v == 0.0 ? 1.0 : 0.0);
            break;
        case kDelayId:
            setBlockParameter(kPreDelayId, 0, v * 42.0 + 3.0);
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
namespace {

// Summed magnitude of the impulse response of the low-cut filter from each sample on:
// suffix[t] = sum over n >= t of |h[n]|; suffix[0] is the whole sum.
std::vector<double> lowCutSuffixSums(double sampleRate)
{
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    computeHighPassLRCoefficients(PlugProcessor::kLowCutHz, sampleRate, b0, b1, b2, a1, a2);
    // The double pole lies at sqrt(a2); run the response until n * pole^n is far below any
    // threshold of interest.
    const double pole = std::sqrt(std::max(0.0, a2));
    int64 length = 4096;
    if (pole > 0.0 && pole < 1.0)
        length = std::max<int64>(length, static_cast<int64>(80.0 / -std::log(pole)));
    length = std::min<int64>(length, static_cast<int64>(sampleRate * 20.0));

    std::vector<double> suffix(static_cast<size_t>(length) + 1, 0.0);
    double w1 = 0.0, w2 = 0.0;
    for (int64 n = 0; n < length; ++n)
    {
        const double x = n == 0 ? 1.0 : 0.0;
        const double w = x - a1 * w1 - a2 * w2;
        const double y = b0 * (w + w2) + b1 * w1;
        w2 = w1;
        w1 = w;
        suffix[static_cast<size_t>(n)] = std::fabs(y);
    }
    for (int64 n = length - 1; n >= 0; --n)
        suffix[static_cast<size_t>(n)] += suffix[static_cast<size_t>(n) + 1];
    return suffix;
}

// Smallest t with suffix[t] < threshold (the vector ends in 0).
int64 firstBelow(const std::vector<double>& suffix, double threshold)
{
    for (size_t t = 0; t < suffix.size(); ++t)
    {
        if (suffix[t] < threshold)
            return static_cast<int64>(t);
    }
    return static_cast<int64>(suffix.size());
}

// Smallest t >= 1 with gain * pole^(t-1) < threshold (first-order high-pass).
int64 firstOrderDecay(double gain, double pole, double threshold)
{
    if (!(pole > 0.0 && pole < 1.0) || !(gain > 0.0) || gain < threshold)
        return 1;
    return static_cast<int64>(std::floor(std::log(threshold / gain) / std::log(pole))) + 2;
}

} // namespace

int32 PlugProcessor::computeTailSamples()
{
    // The dry path (a pure delay by the latency) only rings on in the mid/side stage.
    const int32 dryTail = PlugProcessorBase::computeTailSamples();
    if (!topGraph)
        return dryTail;

    // Worst case of the wet path, from the summed magnitude of its impulse response, half of
    // the threshold left to each path. With the input stopped, the wet output at the latency
    // plus t is bounded by gain * sum over the response from there on, where the response is
    // pre-delay -> low-cut A -> diffuser and shifter B (finite) -> side high-pass C. Splitting
    // that sum gives: below the threshold once t >= D + tA + tC + |B| - 1 - extra latency,
    // with tA and tC the decay times of A and C for their share of the budget.
    const double threshold = kSilenceThreshold * 0.5;
    // Mix m scales the side signal by m and the output by 10^(-0.3 m): at most 10^-0.3 (m = 1).
    const double wetGain = std::pow(10.0, -0.3);

    const std::vector<double> lowCut = lowCutSuffixSums(sampleRate);
    const double normA = lowCut.front();

    double hilbertSum = 0.0;
    int32 hilbertHalf = HShifterConvCont::kHilbertCentre;
    if (auto* shifter = static_cast<HShifterConvCont*>(topGraph->findFunction(kShifterId)))
    {
        for (double tap : shifter->hilbertTaps)
            hilbertSum += std::fabs(tap);
        hilbertHalf = shifter->hilbertDelay;
    }
    // The shifter adds its delayed input and its Hilbert-filtered input, each at most unit
    // weight; its response reaches hilbertHalf samples beyond its latency.
    const double normB = irMagnitudeSum * (1.0 + hilbertSum);
    const int64 spanB = static_cast<int64>(irLength) + hilbertHalf; // beyond the convolver's and shifter's latency

    double sideGain = 1.0, sidePole = 0.0;
    if (auto* midSide = static_cast<MidSideStatic*>(topGraph->findFunction(kMidSideId)))
    {
        sideGain = midSide->sideGain;
        sidePole = midSide->sidePole;
    }
    const double normC = 2.0 * sideGain;

    const double budget = threshold * 0.5;
    const int64 tA = normB * normC * wetGain > 0.0 ? firstBelow(lowCut, budget / (wetGain * normB * normC)) : 0;
    const int64 tC = normA * normB * wetGain > 0.0 ? firstOrderDecay(sideGain, sidePole, budget / (wetGain * normA * normB)) : 0;
    const int64 preDelay = static_cast<int64>(45.0 * (sampleRate * 0.001));
    const int64 wetTail = preDelay + tA + tC + spanB - 3 - getExtraLatency();
    return static_cast<int32>(std::max<int64>(dryTail, std::max<int64>(0, wetTail)));
}

//------------------------------------------------------------------------
// Skipped silence
//------------------------------------------------------------------------
void PlugProcessor::advanceIdleTime(int32 numSamples)
{
    if (!topGraph || !wetPath || !processChain || !inputCopy)
        return;
    // While the processing chain is bypassed (and not fading) nothing in it runs.
    const double chainBypass = processChain->getParameterValue(kBypassParamIndex, 0);
    if (chainBypass != 0.0 && !std::isnan(chainBypass) && processChain->bypassFadeState == 0)
        return;

    // The modulator's trajectory and the shifter's oscillator run on in time; everything else
    // in the graph holds silence and is linear, so it needs nothing.
    if (DSPFunction* lfo = wetPath->getController(kLfoId))
    {
        double* scratch[1] = {inputCopy->doubleBuffers[0]};
        const int32 chunk = inputCopy->numSamples;
        for (int32 done = 0; done < numSamples && chunk > 0; done += chunk)
            lfo->processDouble(nullptr, scratch, std::min(chunk, numSamples - done));
    }
    if (auto* shifter = static_cast<HShifterConvCont*>(topGraph->findFunction(kShifterId)))
    {
        const double bypass = shifter->getParameterValue(kBypassParamIndex, 0);
        const bool running = bypass == 0.0 || std::isnan(bypass) || shifter->bypassFadeState != 0;
        if (running && shifter->sampleCounters)
        {
            for (int32 c = 0; c < shifter->getNumInputs(); ++c)
                shifter->sampleCounters[c] += numSamples;
        }
    }
}

} // namespace Vst
} // namespace Steinberg
