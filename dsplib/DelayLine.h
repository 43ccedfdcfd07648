#pragma once
// Multichannel ring buffer of 64-bit samples with one write head per channel and read taps.
//
// Nodes form a ring: a write fills the channel's head node and moves the head along `next`
// (towards lower indices, wrapping from 0 to length - 1). For a head at index h the node at
// h + k (wrapped) holds the sample written k writes ago; a tap at delay d placed before a write
// and read after it returns the sample written d writes before the current one.
//
// Taps placed with the crossfade enabled glide to a new delay: when the delay differs from the
// one the tap settled on (`currentDelay`), the tap mixes the old read position (`fadeNode`)
// down and the new one (`readNode`) up, linearly over about sampleRate / 2.5 reads (0.4 s, the
// fade time). The tap settles on the new delay when the fade ends. The first placement of a
// tap with the crossfade takes its delay at once: there is no earlier position to fade from.
//
// A delay placed while a fade runs never moves either read position mid-fade (that would make
// the output jump): the running fade goes on to its target, and a fade to the newest delay
// follows it at once. While a newer delay waits, the running fade and the fade that follows it
// run at twice the rate, so that the tap reaches the last delay placed within one fade time of
// that placement, and a delay that keeps moving is followed with a lag of at most about one
// fade time. A crossfaded tap is meant to be placed anew before every write (as the millisecond
// delay block does): those placements put the read positions where the fades need them.
//
// Nothing is allocated after construction; `write` and `read` are pointer moves.

#include "dsplib/RowArrays.h"

#include "pluginterfaces/base/ftypes.h"

#include <memory>

namespace TOLVEK {
namespace DSPLib {

class DelayNode
{
public:
    double* frame = nullptr;    // one sample per channel
    DelayNode* prev = nullptr;  // written one write earlier
    DelayNode* next = nullptr;  // written one write later
    Steinberg::int32 index = 0; // position in the node array
};

class DelayTap
{
public:
    // Returns the sample at the read position (faded when a crossfade runs) and advances.
    double read();

    Steinberg::int32 row = 0;
    Steinberg::int32 channel = 0;
    Steinberg::int32 delay = 0;
    Steinberg::int32 step = 1;
    DelayNode* readNode = nullptr;
    DelayNode* fadeNode = nullptr;
    bool crossfade = false;
    double fadePos = 0.0;     // weight of the readNode value during a fade
    double fadeGainOld = 1.0; // weight of the fadeNode value during a fade
    double fadeStep = 0.0;    // 2.5 / sampleRate, set by the line
    bool fading = false;
    Steinberg::int32 currentDelay = 0; // delay the tap has settled on; fadeNode reads there
    Steinberg::int32 fadeTarget = 0;   // delay the running fade moves to
    // The running fade began where the one before it ended with a newer delay waiting: it runs
    // at twice the rate, as does a fade while a newer delay waits behind it.
    bool catchingUp = false;

private:
    inline double mix(double y)
    {
        const double out = fadeGainOld * fadeNode->frame[channel] + fadePos * y;
        const double change = (catchingUp || delay != fadeTarget) ? fadeStep + fadeStep : fadeStep;
        fadeGainOld -= change;
        fadePos += change;
        return out;
    }
};

class DelayLine
{
public:
    DelayLine(Steinberg::int32 numChannels, Steinberg::int32 length, Steinberg::int32 sampleSize,
              double sampleRate);
    DelayLine(Steinberg::int32 numChannels, Steinberg::int32 length, Steinberg::int32 sampleSize,
              double sampleRate, Steinberg::int32 tapRows);
    ~DelayLine();

    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    // Builds nodes, taps and heads; called by the constructors.
    void allocate(double sampleRate);
    // Frees everything; afterwards only the destructor may follow.
    void deallocate();

    // Stores x in the channel's head node and moves the head on.
    inline void write(double x, Steinberg::int32 channel)
    {
        DelayNode*& head = writeHeads[channel];
        head->frame[channel] = x;
        head = head->next;
        isClear = false;
    }

    // Runs n samples of the tap's channel through the line: each input sample is written, then
    // the tap read and the result times gain written out, exactly as n pairs of write and
    // DelayTap::read. For a tap of step 1 with no fade running and none about to start (a
    // crossfaded tap placed at the delay it has settled on); the read positions move with the
    // head by index, without walking the ring. An input sample is read before the output
    // sample of the same index is written, so in and out may be the same array.
    template <typename In, typename Out>
    void writeAndRead(DelayTap& tap, const In* in, Out* out, Steinberg::int32 n, double gain);

    // Places the tap of (row, channel) at `delay` writes behind the channel's head.
    // Null when the line has no taps.
    DelayTap* getTap(Steinberg::int32 delay, Steinberg::int32 channel, Steinberg::int32 step,
                     Steinberg::int32 row, bool crossfade);

    // Zeroes every sample unless nothing was written since the last clear. Taps and heads stay.
    void clear();

    // The node at (head index of the channel + offset), wrapped once.
    DelayNode* nodeAt(Steinberg::int32 offset, Steinberg::int32 channel);

    Steinberg::int32 numChannels = 0;
    Steinberg::int32 length = 0;
    Steinberg::int32 sampleSize = 1;
    std::unique_ptr<DelayNode[]> nodes;
    bool isClear = true;
    Steinberg::int32 tapRows = 1;
    RowArrays<DelayTap> taps; // tapRows rows of numChannels taps
    std::unique_ptr<DelayNode*[]> writeHeads;

private:
    inline Steinberg::int32 wrap(Steinberg::int32 i) const
    {
        if (i >= length)
            return i - length;
        if (i < 0)
            return i + length;
        return i;
    }

    // Backing store of every frame: length × numChannels samples.
    std::unique_ptr<double[]> samples;
};

// Per-sample paths, inline so that they compile into the sample loops of the blocks.

inline double DelayTap::read()
{
    double y = readNode->frame[channel];

    if (crossfade)
    {
        if (fading)
        {
            if (fadePos > 1.0)
            {
                // The fade is complete: settle on its target. A newer delay that waits is
                // faded to at once, catching up; the next placement puts the read position on
                // it (this read still returns the settled position).
                fadePos = 0.0;
                fadeGainOld = 1.0;
                currentDelay = fadeTarget;
                catchingUp = delay != fadeTarget;
                fading = catchingUp;
                fadeTarget = delay;
            }
            else
            {
                y = mix(y);
            }
        }
        else if (delay != currentDelay)
        {
            // A fade starts. Its first read is mixed too, so it still returns the old
            // position and the output stays continuous.
            fading = true;
            fadeTarget = delay;
            y = mix(y);
        }
    }

    if (step > 0)
    {
        for (Steinberg::int32 i = 0; i < step; ++i)
            readNode = readNode->next;
        if (crossfade)
            for (Steinberg::int32 i = 0; i < step; ++i)
                fadeNode = fadeNode->next;
    }
    else if (step < 0)
    {
        for (Steinberg::int32 i = 0; i < -step; ++i)
            readNode = readNode->prev;
        if (crossfade)
            for (Steinberg::int32 i = 0; i < -step; ++i)
                fadeNode = fadeNode->prev;
    }
    return y;
}

template <typename In, typename Out>
inline void DelayLine::writeAndRead(DelayTap& tap, const In* in, Out* out, Steinberg::int32 n,
                                    double gain)
{
    if (n <= 0)
        return;
    const Steinberg::int32 channel = tap.channel;
    const Steinberg::int32 stride = numChannels;
    double* const base = samples.get() + channel;
    const Steinberg::int32 last = length - 1;
    // A write and a read each move one node along the ring: one index down, wrapping at 0.
    Steinberg::int32 h = writeHeads[channel]->index;
    Steinberg::int32 r = tap.readNode->index;
    const bool moveFade = tap.crossfade && tap.fadeNode;
    for (Steinberg::int32 j = 0; j < n; ++j)
    {
        base[static_cast<size_t>(h) * static_cast<size_t>(stride)] = static_cast<double>(in[j]);
        h = h == 0 ? last : h - 1;
        const double y = base[static_cast<size_t>(r) * static_cast<size_t>(stride)];
        r = r == 0 ? last : r - 1;
        out[j] = static_cast<Out>(y * gain);
    }
    if (moveFade)
    {
        Steinberg::int32 f = tap.fadeNode->index - n % length;
        tap.fadeNode = &nodes[f < 0 ? f + length : f];
    }
    writeHeads[channel] = &nodes[h];
    tap.readNode = &nodes[r];
    isClear = false;
}

inline DelayTap* DelayLine::getTap(Steinberg::int32 delay, Steinberg::int32 channel,
                                   Steinberg::int32 step, Steinberg::int32 row, bool crossfade)
{
    if (!taps)
        return nullptr;

    DelayTap& t = taps[row][channel];
    t.step = step;
    t.delay = delay;
    const Steinberg::int32 h = writeHeads[channel]->index;
    t.crossfade = crossfade;
    Steinberg::int32 readDelay = delay;
    if (crossfade)
    {
        // The first crossfaded placement of a tap has no earlier position to fade from: the
        // tap settles on its delay at once.
        if (!t.fadeNode)
            t.currentDelay = delay;
        // While a fade runs, it keeps reading towards its own target; a newer delay waits.
        if (t.fading)
            readDelay = t.fadeTarget;
    }
    DelayNode* const readAt = &nodes[wrap(h + readDelay)];
    t.readNode = readAt;
    if (crossfade) // a settled tap reads both positions from one node
        t.fadeNode = t.currentDelay == readDelay ? readAt : &nodes[wrap(h + t.currentDelay)];
    return &t;
}

} // namespace DSPLib
} // namespace TOLVEK
