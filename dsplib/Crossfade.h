#pragma once
// A switch between two signals that are both running, over one linear crossfade: the output is
// (1 - g) * first + g * second, g moving from 0 to 1 (towards the second signal) or back in
// kBypassFadeMs. While the switch stands still the output is one of the two signals exactly.
// It neither allocates nor locks; a block or processor keeps one per switch.
//
// Besides the gain the switch counts its place on the way in whole samples, so the sample at
// which a fade arrives is the same however the calls divide the samples: the gain (which adds
// up its steps with a rounding that depends on where the calls end) takes its target exactly
// at that sample. A fade that runs from one end to the other takes ceil(sampleRate *
// kBypassFadeMs / 1000) samples.

#include "dsplib/DSPFunction.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TOLVEK {
namespace DSPLib {

using Steinberg::int64;

class Crossfade
{
public:
    // The step per sample for a fade of kBypassFadeMs at `sampleRate`. The position is kept.
    void prepare(double sampleRate)
    {
        const double samples = sampleRate * 0.001 * kBypassFadeMs;
        step = sampleRate > 0.0 ? 1.0 / samples : 1.0;
        const double whole = std::ceil(samples);
        length = whole >= 1.0 && whole < 1e15 ? static_cast<int64>(whole) : 1;
        // The place that goes with the gain kept.
        if (gain <= 0.0)
            place = 0;
        else if (gain >= 1.0)
            place = length;
        else
            place = std::clamp<int64>(static_cast<int64>(gain * static_cast<double>(length)), 1,
                                      length - 1);
    }

    // Aims the switch at the second signal (or the first). With `immediate` it stands there at
    // once; otherwise it fades from where it is.
    void select(bool second, bool immediate)
    {
        target = second ? 1.0 : 0.0;
        if (immediate)
            settle();
    }
    // Stands at the target at once (nothing has been played that a fade would lead from).
    void settle()
    {
        gain = target;
        place = target == 1.0 ? length : 0;
    }

    // Standing at the first signal / at the second one.
    bool atFirst() const { return place == 0 && target == 0.0; }
    bool atSecond() const { return place == length && target == 1.0; }
    bool selectsSecond() const { return target == 1.0; }
    // The share of the second signal at the next sample.
    double share() const { return gain; }
    // Samples until the switch stands at its target (0 while it stands).
    int64 samplesToTarget() const { return target == 1.0 ? length - place : place; }

    // The share of the second signal at sample k of a call that starts now.
    double shareAt(int32 k) const
    {
        if (k >= samplesToTarget())
            return target;
        const double g = target > gain ? gain + step * k : gain - step * k;
        if (target > gain)
            return g < target ? g : target;
        return g > target ? g : target;
    }

    // out[k] = (1 - g_k) * first[k] + g_k * second[k] for the numSamples samples of a call that
    // starts now (the position is not advanced). out may be first or second.
    template <typename T>
    void blend(const T* first, const T* second, T* out, int32 numSamples) const
    {
        if (atFirst())
        {
            if (out != first)
                std::memmove(out, first, sizeof(T) * static_cast<size_t>(numSamples));
            return;
        }
        if (atSecond())
        {
            if (out != second)
                std::memmove(out, second, sizeof(T) * static_cast<size_t>(numSamples));
            return;
        }
        for (int32 k = 0; k < numSamples; ++k)
        {
            const double g = shareAt(k);
            out[k] = static_cast<T>((1.0 - g) * static_cast<double>(first[k]) +
                                    g * static_cast<double>(second[k]));
        }
    }

    // Moves the position on by numSamples samples.
    void advance(int32 numSamples)
    {
        if (numSamples <= 0 || samplesToTarget() == 0)
            return;
        gain = shareAt(numSamples);
        const int64 moved = std::min<int64>(numSamples, samplesToTarget());
        place += target == 1.0 ? moved : -moved;
    }

private:
    double gain = 0.0;   // share of the second signal
    double target = 0.0; // 0 or 1
    double step = 1.0;
    int64 length = 1; // samples of a fade from one end to the other
    int64 place = 0;  // samples on the way from the first signal, 0 to length
};

} // namespace DSPLib
} // namespace TOLVEK
