#pragma once
// Frequency shifter: moves every frequency component of each channel by the same number of
// hertz (single-sideband modulation).
//
// Each channel is split into two copies that are both 767 samples late: its Hilbert transform
// (a 511-tap FIR run through an inner Convolver, 512 + 255 samples late) and the plain signal
// (a delay line). A quadrature oscillator combines them:
//     output = cos(phase) * plain - sin(phase) * hilbert.
// "FrequencyShift" is the shift in hertz (per channel, read once per process call); "FreqMod"
// adds a phase offset in radians, read every sample and usually driven by a modulation link.
// When the shift changes, the oscillator's phase stays continuous. Input and output buffers
// may be the same arrays.

#include "dsplib/Convolver.h"
#include "dsplib/DSPFunction.h"
#include "dsplib/DelayLine.h"

#include "pluginterfaces/base/ftypes.h"

namespace TOLVEK {
namespace DSPLib {

using Steinberg::int64;

class HShifterConvCont : public DSPFunction
{
public:
    static constexpr int32 kHilbertLength = 511;
    static constexpr int32 kHilbertCentre = 255;

    HShifterConvCont(int32 id, int32 numChannels);
    ~HShifterConvCont() override;

    int32 getLatency() override;
    int32 prepare() override;
    int32 releaseResources() override;
    int32 reset() override;
    int32 processDouble(double** inputs, double** outputs, int32 numSamples) override;
    int32 processFloat(float** inputs, float** outputs, int32 numSamples) override;

    // Fills taps[0..510] with the Hilbert FIR: 0 at even distances from the centre tap 255,
    // (2 / (pi * n)) * w(n) at odd distances n, w being the Dolph-Chebyshev window of length
    // 511 with 100 dB sidelobe attenuation, normalised to w(0) = 1.
    static void computeHilbertTaps(double* taps);

    DelayLine* dryLine = nullptr;          // plain path, 768 nodes; from prepare to release
    DelayTap** dryTaps = nullptr;          // per channel, at delay 767
    Convolver* hilbertConvolver = nullptr; // owned outright, not part of any graph
    double** hilbertKernels = nullptr;     // per channel: a copy of hilbertTaps
    int64* sampleCounters = nullptr;       // per channel: oscillator counter
    double* lastShifts = nullptr;          // per channel: the shift the counter belongs to
    double omega = 0.0;                    // 2 pi / sampleRate
    int32 hilbertDelay = kHilbertCentre;
    double hilbertTaps[kHilbertLength] = {};

private:
    // Samples per pass of the Hilbert filter within a process call.
    static constexpr int32 kChunkLength = 256;
    // One pass worth of Hilbert-filtered input; from prepare to release.
    double* hilbertChunk = nullptr;

    // The block's own work: per channel, the Hilbert filter runs over the call in passes of
    // kChunkLength samples into hilbertChunk, and the oscillator combines each pass with the
    // plain path, reading every input sample before writing the output sample of that index.
    template <typename T>
    void processBody(T** inputs, T** outputs, int32 numSamples);
    void freeBlockState();
};

} // namespace DSPLib
} // namespace TOLVEK
