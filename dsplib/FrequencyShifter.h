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
//
// "DelayedBypass" (non-zero: on) switches the output to the plain path, the input delayed by
// the block's latency, over one crossfade of kBypassFadeMs. Both paths keep running either way,
// so a switch never starts from a cleared filter and never puts an undelayed copy out; the
// oscillator stands still from the sample at which the crossfade reaches the plain path until
// the call that switches back, so the output does not depend on how the calls divide the
// samples. Set before the first process call after prepare or reset, it takes effect at once.
// (The reserved "Bypass" keeps the protocol's meaning: the undelayed input, the block's work
// skipped.)

#include "dsplib/Convolver.h"
#include "dsplib/Crossfade.h"
#include "dsplib/DSPFunction.h"
#include "dsplib/DelayLine.h"
#include "dsplib/RowArrays.h"

#include "pluginterfaces/base/ftypes.h"
#include "pluginterfaces/base/smartpointer.h"

#include <memory>

namespace TOLVEK {
namespace DSPLib {

using Steinberg::int64;

class HShifterConvCont : public BlockProtocol<HShifterConvCont>
{
public:
    static constexpr int32 kHilbertLength = 511;
    static constexpr int32 kHilbertCentre = 255;
    // Parameter indices.
    static constexpr int32 kFrequencyShiftIndex = 0;
    static constexpr int32 kFreqModIndex = 1;
    static constexpr int32 kDelayedBypassIndex = 2;

    HShifterConvCont(int32 id, int32 numChannels);
    ~HShifterConvCont() override;

    int32 getLatency() override;
    int32 prepare() override;
    int32 releaseResources() override;
    int32 reset() override;

    // The block's own work, without the process protocol: per channel, the call runs in passes
    // of kChunkLength samples; each pass filters its input into hilbertChunk, delays it into
    // dryChunk and reads its "FreqMod" offsets, and the oscillator, a phasor turned by the
    // phase step from sample to sample and set afresh from the phase at the start of each pass,
    // combines the two. The inputs of a pass are read before its outputs are written. Silence
    // while the block is not prepared.
    template <typename T>
    int32 work(T** inputs, T** outputs, int32 numSamples);

    // The switch stands at the plain path: the oscillator and its modulation stand still (the
    // counters keep their values), the filters keep running.
    bool isPlainOnly() const { return plainSwitch.atSecond(); }

    // Fills taps[0..510] with the Hilbert FIR: 0 at even distances from the centre tap 255,
    // (2 / (pi * n)) * w(n) at odd distances n, w being the Dolph-Chebyshev window of length
    // 511 with 100 dB sidelobe attenuation, normalised to w(0) = 1. The taps are constants
    // (dsplib/HilbertTaps.h, written by tools/hilbertgen): computed at run time, their last bits
    // would follow the maths library and the host's x87 precision setting.
    static void computeHilbertTaps(double* taps);

    // From prepare to releaseResources:
    std::unique_ptr<DelayLine> dryLine;      // plain path, 768 nodes
    std::unique_ptr<DelayTap*[]> dryTaps;    // per channel, at delay 767, on dryLine
    std::unique_ptr<int64[]> sampleCounters; // per channel: oscillator counter
    std::unique_ptr<double[]> lastShifts;    // per channel: the shift the counter belongs to
    // From construction to destruction:
    Steinberg::IPtr<Convolver> hilbertConvolver; // the only reference: not part of any graph
    RowArrays<double> hilbertKernels;            // per channel: a copy of hilbertTaps
    double omega = 0.0;                          // 2 pi / sampleRate
    int32 hilbertDelay = kHilbertCentre;
    double hilbertTaps[kHilbertLength] = {};

private:
    // Samples per pass of the Hilbert filter within a process call.
    static constexpr int32 kChunkLength = 256;
    // One pass worth of the Hilbert-filtered input, of the plain path and of the "FreqMod"
    // offsets; from prepare to release.
    std::unique_ptr<double[]> hilbertChunk;
    std::unique_ptr<double[]> dryChunk;
    std::unique_ptr<double[]> offsetChunk;

    // The switch between the shifted signal (first) and the plain path (second), and whether
    // the block has processed since prepare or reset (before that a switch needs no fade).
    Crossfade plainSwitch;
    bool processedSinceReset = false;

    // The oscillator and the output of one pass of one channel: the shifted signal, or its
    // crossfade with the plain path while the switch fades (sample i of the pass is sample
    // first + i of the call).
    template <bool Fading, typename T>
    void shiftPass(T* out, const double* dry, const double* hilbert, const double* offsets,
                   int32 length, int32 first, int64 n, double f, double stepCos, double stepSin);

    void freeBlockState();
};

} // namespace DSPLib
} // namespace TOLVEK
