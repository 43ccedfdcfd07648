/*
 * Builds the ring that DelayLine's inline write, read and tap paths run on, and resets or frees
 * it. allocate lays out the node array, a grid of taps stamped with their row, channel and fade
 * step, one zeroed sample block that every node's frame points into, and one write head per
 * channel, all starting at node 0. clear zeroes the samples but keeps heads and taps where they
 * are, and nodeAt gives the node at an offset from a channel's head.
 */
#include "dsplib/DelayLine.h"

#include <algorithm>

namespace TOLVEK {
namespace DSPLib {

using Steinberg::int32;

DelayLine::DelayLine(int32 channelCount, int32 nodeCount, int32 sampleSize_, double sampleRate)
    : DelayLine(channelCount, nodeCount, sampleSize_, sampleRate, 1)
{
}

// The four-argument constructor delegates here with one tap row.
DelayLine::DelayLine(int32 channelCount, int32 nodeCount, int32 sampleSize_, double sampleRate,
                     int32 rowCount)
    : numChannels(channelCount), length(nodeCount), sampleSize(sampleSize_), tapRows(rowCount)
{
    allocate(sampleRate);
}

DelayLine::~DelayLine() = default;

void DelayLine::allocate(double sampleRate)
{
    const size_t nodeCount = static_cast<size_t>(length);
    const size_t channelCount = static_cast<size_t>(numChannels > 0 ? numChannels : 0);
    nodes = std::make_unique<DelayNode[]>(nodeCount);

    if (tapRows >= 1)
    {
        taps = RowArrays<DelayTap>(tapRows, numChannels);
        // Example: at 48000 Hz the step is about 5.2e-5, so a fade at the normal rate runs about
        // 19200 reads.
        const double fadeStep = 2.5 / sampleRate;
        for (int32 r = 0; r < tapRows; ++r)
        {
            for (int32 c = 0; c < numChannels; ++c)
            {
                taps[r][c].row = r;
                taps[r][c].channel = c;
                taps[r][c].fadeStep = fadeStep;
            }
        }
    }

    // All frames share one zeroed block, so a walk along the ring stays in one array.
    if (numChannels >= 1)
        samples = std::make_unique<double[]>(nodeCount * channelCount);

    for (int32 i = 0; i < length; ++i)
    {
        DelayNode& node = nodes[i];
        if (samples)
            node.frame = samples.get() + static_cast<size_t>(i) * channelCount;
        node.index = i;
        // With a length of 1, the single node's next and prev both point to itself.
        node.next = i > 0 ? &nodes[i - 1] : &nodes[length - 1];
        node.next->prev = &node;
    }

    writeHeads = std::make_unique<DelayNode*[]>(channelCount);
    for (int32 c = 0; c < numChannels; ++c)
        writeHeads[c] = &nodes[0];
}

void DelayLine::deallocate()
{
    taps = RowArrays<DelayTap>();
    writeHeads.reset();
    samples.reset();
    nodes.reset();
}

void DelayLine::clear()
{
    // write and writeAndRead reset the flag, so the fill is skipped only when nothing was written
    // since the last clear.
    if (isClear)
        return;
    if (samples)
        std::fill(samples.get(),
                  samples.get() + static_cast<size_t>(length) * static_cast<size_t>(numChannels),
                  0.0);
    isClear = true;
}

DelayNode* DelayLine::nodeAt(int32 offset, int32 channel)
{
    // wrap corrects only one overrun, so head index plus offset must lie in [-length, 2 * length);
    // for example, length 10, head 7 and offset 5 give 12, which wraps to 2.
    return &nodes[wrap(writeHeads[channel]->index + offset)];
}

} // namespace DSPLib
} // namespace TOLVEK
