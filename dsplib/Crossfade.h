#pragma once
// A switch between two signals that are both running, over one linear crossfade: the output is
// (1 - g) * first + g * second, g moving from 0 to 1 (towards the second signal) or back in
// kBypassFadeMs. While the switch stands still the output is one of the two signals exactly.
// It neither allocates nor locks; a block or processor keeps one per switch.

#include "dsplib/DSPFunction.h"

#include <cstring>

namespace TOLVEK {
namespace DSPLib {

class Crossfade
{
public:
    // The step per sample for a fade of kBypassFadeMs at `sampleRate`. The position is kept.
    void prepare(double sampleRate)
    {
        step = sampleRate > 0.0 ? 1.0 / (sampleRate * 0.001 * kBypassFadeMs) : 1.0;
    }

    // Aims the switch at the second signal (or the first). With `immediate` it stands there at
    // once; otherwise it fades from where it is.
    void select(bool second, bool immediate)
    {
        target = second ? 1.0 : 0.0;
        if (immediate)
            gain = target;
    }
    // Stands at the target at once (nothing has been played that a fade would lead from).
    void settle() { gain = target; }

    // Standing at the first signal / at the second one.
    bool atFirst() const { return gain == 0.0 && target == 0.0; }
    bool atSecond() const { return gain == 1.0 && target == 1.0; }
    bool selectsSecond() const { return target == 1.0; }
    // The share of the second signal at the next sample.
    double share() const { return gain; }

    // The share of the second signal at sample k of a call that starts now.
    double shareAt(int32 k) const
    {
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
        if (gain != target && numSamples > 0)
            gain = shareAt(numSamples);
    }

private:
    double gain = 0.0;   // share of the second signal
    double target = 0.0; // 0 or 1
    double step = 1.0;
};

} // namespace DSPLib
} // namespace TOLVEK
