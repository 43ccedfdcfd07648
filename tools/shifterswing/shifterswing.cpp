// shifterswing: how far the side level of a sustained sine swings at low frequencies.
//
// The frequency shifter's Hilbert filter has the same 511 taps at every sample rate, so the
// lowest frequency it turns by 90 degrees accurately rises with the rate. Below it the shifted
// signal's level follows the oscillator's phase: a sustained sine's side signal swells and
// fades slowly. This tool runs the whole processor (Mix 1, the other settings at their
// defaults) on a sine in both channels, measures the side signal's RMS level in 100 ms windows
// over 120 s (after 2 s to settle; the first argument sets another length) and prints the difference of the loudest and the quietest
// window in dB for each rate and frequency.
//
//     shifterswing [seconds]

#include "source/shared/plugdefs.h"
#include "source/processor/PlugProcessor.h"
#include "tests/support/process_call.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// One parameter change of one point, for the first process call.
class OneChange : public IParamValueQueue, public IParameterChanges
{
public:
    OneChange(ParamID paramId, ParamValue paramValue) : id(paramId), value(paramValue) {}
    tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint(int32, int32& offset, ParamValue& v) override
    {
        offset = 0;
        v = value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }
    int32 PLUGIN_API getParameterCount() override { return 1; }
    IParamValueQueue* PLUGIN_API getParameterData(int32) override { return this; }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override
    {
        return nullptr;
    }

private:
    ParamID id;
    ParamValue value;
};

// The swing of the side level in dB, or a negative number when the processor cannot run.
double sideSwingDb(double rate, double frequency, double seconds)
{
    constexpr int32 kBlock = 512;
    IPtr<PlugProcessor> processor = owned(new PlugProcessor);
    processor->initialize(nullptr);
    SpeakerArrangement arr = SpeakerArr::kStereo;
    processor->setBusArrangements(&arr, 1, &arr, 1);
    ProcessSetup setup{kRealtime, kSample64, kBlock, rate};
    processor->setupProcessing(setup);
    if (processor->setActive(true) != kResultOk)
        return -1.0;
    processor->setProcessing(true);

    std::vector<double> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    double* in[2] = {inL.data(), inR.data()};
    double* out[2] = {outL.data(), outR.data()};
    orbisan::test::ProcessCall<double> call(in, 2, out, 2, kBlock);
    OneChange mix(kMixId, 1.0);
    call.data.inputParameterChanges = &mix;

    const int64 settle = static_cast<int64>(2.0 * rate);
    const int64 total = settle + static_cast<int64>(seconds * rate);
    const int64 window = static_cast<int64>(0.1 * rate);
    const double step = 2.0 * M_PI * frequency / rate;
    double sum = 0.0, loudest = 0.0, quietest = 1e300;
    int64 inWindow = 0;
    for (int64 pos = 0; pos < total; pos += kBlock)
    {
        for (int32 k = 0; k < kBlock; ++k)
            inL[k] = inR[k] = 0.5 * std::sin(step * static_cast<double>(pos + k));
        processor->process(call.data);
        call.data.inputParameterChanges = nullptr;
        for (int32 k = 0; k < kBlock && pos + k >= settle; ++k)
        {
            const double side = 0.5 * (outL[k] - outR[k]);
            sum += side * side;
            if (++inWindow == window)
            {
                const double rms = std::sqrt(sum / static_cast<double>(window));
                loudest = std::max(loudest, rms);
                quietest = std::min(quietest, rms);
                sum = 0.0;
                inWindow = 0;
            }
        }
    }
    processor->setProcessing(false);
    processor->setActive(false);
    processor->terminate();
    return quietest > 0.0 ? 20.0 * std::log10(loudest / quietest) : -1.0;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 120.0;
    const double rates[] = {48000.0, 96000.0, 192000.0};
    const double frequencies[] = {150.0, 400.0};
    std::printf("side level swing of a sustained sine over %.0f s (dB)\n", seconds);
    std::printf("%10s", "Hz \\ kHz");
    for (double rate : rates)
        std::printf("%10.0f", rate / 1000.0);
    std::printf("\n");
    for (double f : frequencies)
    {
        std::printf("%10.0f", f);
        for (double rate : rates)
            std::printf("%10.2f", sideSwingDb(rate, f, seconds));
        std::printf("\n");
    }
    return 0;
}
