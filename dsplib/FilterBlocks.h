#pragma once
// Recursive high-pass filter blocks.
//
// HighPassLR: second-order Linkwitz-Riley high-pass (two cascaded first-order Butterworth
// sections, -6.02 dB at the cut-off) on every channel, with one smoothed cut-off shared by all
// channels; the coefficients follow the smoothed cut-off sample by sample.
//
// MidSideStatic: left/right to mid/side, a first-order high-pass on each (-3.01 dB at its own
// cut-off, coefficients fixed by prepare) and back to left/right.
//
// Cut-offs at or above half the sample rate would put the poles on or outside the unit circle;
// both blocks therefore limit the cut-off they design with to kMaxCutoffRatio × sample rate.
// A non-finite sample (NaN or infinity) appears in the output of the sample it arrives in, and
// the filter memory it touched is cleared, so clean input afterwards gives clean output.

#include "dsplib/DSPFunction.h"

#include <memory>

namespace TOLVEK {
namespace DSPLib {

// Highest cut-off a filter of this file designs with, as a fraction of the sample rate.
constexpr double kMaxCutoffRatio = 0.49;

// Coefficients of the Linkwitz-Riley high-pass for `cutoff` Hz at `sampleRate` Hz:
// y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] - a2 y[-2]. The cut-off is limited to
// kMaxCutoffRatio × sampleRate.
void computeHighPassLRCoefficients(double cutoff, double sampleRate, double& b0, double& b1,
                                   double& b2, double& a1, double& a2);

//------------------------------------------------------------------------
// HighPassLR: "FrequencyCut" (index 0, Hz, one for all channels, smoothed), 1 to 20000 Hz.
//------------------------------------------------------------------------
class HighPassLR : public BlockProtocol<HighPassLR>
{
public:
    static constexpr int32 kFrequencyCutIndex = 0;

    HighPassLR(int32 id, int32 numChannels);
    ~HighPassLR() override;

    int32 prepare() override;
    int32 releaseResources() override;
    int32 reset() override;

    // The filter itself, without the block protocol. Before prepare (no filter memory yet)
    // the outputs are zeroed.
    template <typename T>
    int32 work(T** inputs, T** outputs, int32 numSamples);

    // Direct-form-II memory per channel: intermediate value one and two samples back; from
    // prepare to releaseResources.
    std::unique_ptr<double[]> w1;
    std::unique_ptr<double[]> w2;
};

//------------------------------------------------------------------------
// MidSideStatic: two channels (0 left, 1 right); "FcutMid" (index 0) and "FcutSide" (index 1),
// 1 to 1000 Hz, read by prepare.
//------------------------------------------------------------------------
class MidSideStatic : public BlockProtocol<MidSideStatic>
{
public:
    static constexpr int32 kFcutMidIndex = 0;
    static constexpr int32 kFcutSideIndex = 1;

    explicit MidSideStatic(int32 id);
    ~MidSideStatic() override;

    int32 prepare() override;
    int32 reset() override;

    // The filter itself, without the block protocol. Sum and difference are formed in the
    // precision of the samples, the filters run in double.
    template <typename T>
    int32 work(T** inputs, T** outputs, int32 numSamples);

    double midGain;
    double midPole;
    double midInput1;
    double midOutput1;
    double sideGain;
    double sidePole;
    double sideInput1;
    double sideOutput1;
};

} // namespace DSPLib
} // namespace TOLVEK
