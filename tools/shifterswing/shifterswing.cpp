// shifterswing: how the side level depends on the sample rate where the frequency shifter is weak.
//
// The frequency shifter's Hilbert filter has the same 511 taps at every sample rate, so the
// lowest frequency it turns by 90 degrees accurately rises with the rate. Below it the shifted
// signal's level follows the oscillator's phase: a sustained sine's side signal swells and
// fades slowly, and on average it comes out quieter. This tool runs the whole processor (Mix 1,
// the other settings at their defaults) and measures after 2 s to settle (more than the latency,
// the fade-in and the diffuser's length at every rate).
//
// By default it plays a sine in both channels, measures the side signal's RMS level in 100 ms
// windows over 120 s (the argument sets another length) and prints the difference of the
// loudest and the quietest window in dB for each rate and frequency.
//
// With --level it plays white noise (a fixed seed) the same in both channels for 120 s (or the
// argument's length) and prints the side signal's level in the 300 Hz to 2 kHz band
// (its power over the input's, from spectra averaged over the whole length) relative to that at
// 44.1 kHz in dB, for each rate, with the shifter on and with Shift Bypass on.
//
//     shifterswing [seconds]
//     shifterswing --level [seconds]

#include "dsplib/RealFft.h"
#include "source/processor/PlugProcessor.h"
#include "source/shared/plugdefs.h"
#include "tests/support/process_call.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using TOLVEK::DSPLib::RealFft;

namespace {

constexpr int32 kBlock = 512;
constexpr double kSettleSeconds = 2.0;

// The changes of the first process call: one point at its first sample for each parameter.
class FirstChanges : public IParameterChanges
{
public:
    void add(ParamID id, ParamValue value)
    {
        if (count < kCapacity)
            queues[count++].set(id, value);
    }

    tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getParameterCount() override { return count; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index >= 0 && index < count ? &queues[index] : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override
    {
        return nullptr;
    }

private:
    class OnePoint : public IParamValueQueue
    {
    public:
        void set(ParamID paramId, ParamValue paramValue)
        {
            id = paramId;
            value = paramValue;
        }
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

    private:
        ParamID id = 0;
        ParamValue value = 0.0;
    };

    static constexpr int32 kCapacity = 2;
    OnePoint queues[kCapacity];
    int32 count = 0;
};

// Runs the whole processor at `rate` (stereo, 64-bit, blocks of kBlock samples) with Mix 1 and
// the given Shift Bypass, the other parameters at their defaults, for kSettleSeconds and then
// `seconds` more. fill(left, right) writes each block's input; measure(input, left, right) reads
// each block that starts after the settling time (input is the left input channel). False when
// the processor does not run at that rate.
template <typename Fill, typename Measure>
bool runProcessor(double rate, bool shiftBypass, double seconds, Fill&& fill, Measure&& measure)
{
    IPtr<PlugProcessor> processor = owned(new PlugProcessor);
    processor->initialize(nullptr);
    SpeakerArrangement arr = SpeakerArr::kStereo;
    processor->setBusArrangements(&arr, 1, &arr, 1);
    ProcessSetup setup{kRealtime, kSample64, kBlock, rate};
    processor->setupProcessing(setup);
    if (processor->setActive(true) != kResultOk)
        return false;
    processor->setProcessing(true);

    std::vector<double> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    double* in[2] = {inL.data(), inR.data()};
    double* out[2] = {outL.data(), outR.data()};
    orbisan::test::ProcessCall<double> call(in, 2, out, 2, kBlock);
    FirstChanges changes;
    changes.add(kMixId, 1.0);
    changes.add(kShiftBypassId, shiftBypass ? 1.0 : 0.0);
    call.data.inputParameterChanges = &changes;

    const int64 settle = static_cast<int64>(kSettleSeconds * rate);
    const int64 total = settle + static_cast<int64>(seconds * rate);
    for (int64 pos = 0; pos < total; pos += kBlock)
    {
        fill(inL.data(), inR.data());
        processor->process(call.data);
        call.data.inputParameterChanges = nullptr;
        if (pos >= settle)
            measure(inL.data(), outL.data(), outR.data());
    }
    processor->setProcessing(false);
    processor->setActive(false);
    processor->terminate();
    return true;
}

// The swing of the side level of a sine in dB, or a negative number when the processor cannot
// run.
double sideSwingDb(double rate, double frequency, double seconds)
{
    const int64 window = static_cast<int64>(0.1 * rate);
    const double step = 2.0 * M_PI * frequency / rate;
    int64 pos = 0;
    auto sine = [&](double* left, double* right) {
        for (int32 k = 0; k < kBlock; ++k)
            left[k] = right[k] = 0.5 * std::sin(step * static_cast<double>(pos + k));
        pos += kBlock;
    };
    double sum = 0.0, loudest = 0.0, quietest = 1e300;
    int64 inWindow = 0;
    auto swing = [&](const double*, const double* left, const double* right) {
        for (int32 k = 0; k < kBlock; ++k)
        {
            const double side = 0.5 * (left[k] - right[k]);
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
    };
    if (!runProcessor(rate, false, seconds, sine, swing))
        return -1.0;
    return quietest > 0.0 ? 20.0 * std::log10(loudest / quietest) : -1.0;
}

// The power spectrum of a signal summed over Hann-windowed frames overlapping by half.
class SummedSpectrum
{
public:
    explicit SummedSpectrum(int32 frameSize)
        : fft(frameSize), frame(RealFft::allocateAligned(static_cast<size_t>(frameSize))),
          bins(RealFft::allocateAligned(static_cast<size_t>(frameSize) + 2)),
          held(static_cast<size_t>(frameSize)), window(static_cast<size_t>(frameSize)),
          power(static_cast<size_t>(frameSize / 2 + 1), 0.0)
    {
        for (int32 k = 0; k < frameSize; ++k)
            window[k] = 0.5 - 0.5 * std::cos(2.0 * M_PI * k / frameSize);
    }

    void push(const double* samples, int32 n)
    {
        const int32 size = fft.getSize();
        for (int32 k = 0; k < n; ++k)
        {
            held[filled++] = samples[k];
            if (filled < size)
                continue;
            for (int32 i = 0; i < size; ++i)
                frame[i] = held[i] * window[i];
            fft.forward(frame.get(), bins.get());
            for (size_t b = 0; b < power.size(); ++b)
                power[b] += bins[2 * b] * bins[2 * b] + bins[2 * b + 1] * bins[2 * b + 1];
            std::memmove(held.data(), held.data() + size / 2, sizeof(double) * (size / 2));
            filled = size / 2;
        }
    }

    // The power of the bins from low to high Hz at `rate`.
    double band(double rate, double low, double high) const
    {
        const double binHz = rate / fft.getSize();
        double sum = 0.0;
        for (size_t b = 0; b < power.size(); ++b)
            if (b * binHz >= low && b * binHz <= high)
                sum += power[b];
        return sum;
    }

private:
    RealFft fft;
    RealFft::AlignedBuffer frame, bins;
    std::vector<double> held, window, power;
    int32 filled = 0;
};

// The side signal's power over the input's in the 300 Hz to 2 kHz band, for white noise the
// same in both channels (the same noise at every rate), in dB; NaN when the processor cannot
// run.
double sideBandGainDb(double rate, bool shiftBypass, double seconds)
{
    constexpr double kLow = 300.0, kHigh = 2000.0;
    uint64 state = 0x2545F4914F6CDD1DULL;
    auto noise = [&](double* left, double* right) {
        for (int32 k = 0; k < kBlock; ++k)
        {
            state ^= state << 13; // xorshift64
            state ^= state >> 7;
            state ^= state << 17;
            left[k] = right[k] = static_cast<double>(state >> 11) * 0x1p-53 - 0.5;
        }
    };
    // Frames of at least 0.1 s: bins of 10 Hz or less.
    int32 frameSize = 2;
    while (frameSize < 0.1 * rate)
        frameSize *= 2;
    SummedSpectrum input(frameSize), side(frameSize);
    std::vector<double> sideBlock(kBlock);
    auto measure = [&](const double* in, const double* left, const double* right) {
        for (int32 k = 0; k < kBlock; ++k)
            sideBlock[k] = 0.5 * (left[k] - right[k]);
        input.push(in, kBlock);
        side.push(sideBlock.data(), kBlock);
    };
    if (!runProcessor(rate, shiftBypass, seconds, noise, measure))
        return std::nan("");
    return 10.0 * std::log10(side.band(rate, kLow, kHigh) / input.band(rate, kLow, kHigh));
}

void printSwing(double seconds)
{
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
}

void printLevel(double seconds)
{
    const double rates[] = {8000.0,  22050.0,  32000.0,  44100.0,  48000.0,  88200.0,
                            96000.0, 176400.0, 192000.0, 352800.0, 384000.0, 768000.0};
    const double reference[2] = {sideBandGainDb(44100.0, false, seconds),
                                 sideBandGainDb(44100.0, true, seconds)};
    std::printf("side level over 300 Hz to 2 kHz, white noise over %.0f s, relative to 44.1 kHz "
                "(dB)\n",
                seconds);
    std::printf("%10s%10s%16s\n", "kHz", "shifter", "Shift Bypass");
    for (double rate : rates)
        std::printf("%10g%10.2f%16.2f\n", rate / 1000.0,
                    sideBandGainDb(rate, false, seconds) - reference[0],
                    sideBandGainDb(rate, true, seconds) - reference[1]);
}

} // namespace

int main(int argc, char** argv)
{
    const bool level = argc > 1 && std::strcmp(argv[1], "--level") == 0;
    const int secondsArg = level ? 2 : 1;
    const double seconds = argc > secondsArg ? std::atof(argv[secondsArg]) : 120.0;
    if (level)
        printLevel(seconds);
    else
        printSwing(seconds);
    return 0;
}
