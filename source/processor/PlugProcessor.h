#pragma once
// The product's processing component: the stereo widener's signal chain inside the framework
// graph of PlugProcessorBase.

#include "source/processor/PlugProcessorBase.h"

namespace TOLVEK {
namespace DSPLib {
class Convolver;
class Delay;
class HighPassLR;
class HShifterConvCont;
class LorenzLFO;
} // namespace DSPLib
} // namespace TOLVEK

namespace Steinberg {
namespace Vst {

// Ids of the product's blocks inside the wet path.
enum ProductBlockIds : int32
{
    kMonoSumId = 0,
    kPreDelayId = 1,
    kLowCutId = 2,
    kDiffuserId = 3,
    kShifterId = 4,
    kLfoId = 5,
    kShifterCompDelayId = 6, // always passes through: "Shift Bypass" switches within the shifter
    kPolarityId = 7,
    kSideSplitterId = 8,
};

// The diffuser's impulse responses, one per sample rate family, as 64-bit taps.
struct IRSet
{
    static constexpr int32 kNumTables = 6;
    static constexpr int32 kLengths[kNumTables] = {1024, 1024, 2048, 2048, 4096, 4096};

    double table44k[1024];
    double table48k[1024];
    double table88k[2048];
    double table96k[2048];
    double table176k[4096];
    double table192k[4096];

    double* table(int32 index);
    const double* table(int32 index) const;
};

class PlugProcessor : public PlugProcessorBase
{
public:
    // Rate bounds between the tables: a rate above bound i takes table i + 1 or later.
    static constexpr double kTableBounds[IRSet::kNumTables - 1] = {46050.0, 68100.0, 92100.0,
                                                                   136200.0, 184200.0};
    static constexpr double kLowCutHz = 38.21986820896493;
    static constexpr double kFrequencyShiftHz = 0.1009;
    static constexpr double kLfoRate = 2.0869999999999997;
    static constexpr double kLfoDepth = 1.51;
    static constexpr int32 kPreDelayMaxMs = 100;
    // "Delay" (normalised 0..1) sets the pre-delay to kPreDelayMinMs + kPreDelayRangeMs × value.
    static constexpr double kPreDelayMinMs = 3.0;
    static constexpr double kPreDelayRangeMs = 42.0;
    // The diffuser's kernel gain is kDiffuserGainScale / the rate of the table it convolves
    // with (0.6 for the 44.1 kHz table).
    static constexpr double kDiffuserGainScale = 26460.0;
    // "Mix" (normalised 0..1) sets the output gain to kOutputGainDbPerMix × value dB.
    static constexpr double kOutputGainDbPerMix = -6.0;

    // The pre-delay in ms for a normalised "Delay" value.
    static double preDelayMs(double value) { return value * kPreDelayRangeMs + kPreDelayMinMs; }

    PlugProcessor();
    ~PlugProcessor() override;

    // The factory's create function: a new processor as its IAudioProcessor, or null when no
    // memory is left.
    static FUnknown* createInstance(void* context);

    // Index of the table that serves a sample rate.
    static int32 tableIndexForRate(double rate);

    void buildGraph() override;
    void destroyGraph() override;
    void parameterChanged(uint32 id, IParameterChanges* outputChanges) override;
    int32 getExtraLatency() override;
    bool hasOutputGain() override;
    bool hasMidSide() override;
    int32 computeTailSamples() override;
    void advanceIdleTime(int32 numSamples) override;

    int32 irLength = 0;
    IRSet irSetA;

    // The product's blocks the processor works on by their own type, borrowed from the graph:
    // set where buildGraph creates them, null while there is no graph.
    TOLVEK::DSPLib::Delay* preDelay = nullptr;
    TOLVEK::DSPLib::HighPassLR* lowCut = nullptr;
    TOLVEK::DSPLib::Convolver* diffuser = nullptr;
    TOLVEK::DSPLib::HShifterConvCont* shifter = nullptr;
    TOLVEK::DSPLib::LorenzLFO* lfo = nullptr;

private:
    // The wet path's tail beyond the latency (see computeTailSamples), for the threshold given.
    int64 wetTailSamples(double threshold);
};

} // namespace Vst
} // namespace Steinberg
