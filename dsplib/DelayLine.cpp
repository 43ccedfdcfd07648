#include "dsplib/DelayLine.h"

#include <algorithm>

namespace TOLVEK {
namespace DSPLib {

using Steinberg::int32;

DelayLine::DelayLine(int32 numChannels, int32 length, int32 sampleSize, double sampleRate)
    : DelayLine(numChannels, length, sampleSize, sampleRate, 1)
{
}

DelayLine::DelayLine(int32 numChannels, int32 length, int32 sampleSize, double sampleRate,
                     int32 tapRows)
    : numChannels(numChannels), length(length), sampleSize(sampleSize), tapRows(tapRows)
{
    allocate(sampleRate);
}

DelayLine::~DelayLine()
{
    deallocate();
}

void DelayLine::allocate(double sampleRate)
{
    nodes = new DelayNode[length]();

    if (tapRows >= 1)
    {
        taps = new DelayTap*[tapRows];
        const double fadeStep = 2.5 / sampleRate;
        for (int32 r = 0; r < tapRows; ++r)
        {
            taps[r] = new DelayTap[numChannels];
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
        samples = new double[static_cast<size_t>(length) * static_cast<size_t>(numChannels)]();

    for (int32 i = 0; i < length; ++i)
    {
        DelayNode& node = nodes[i];
        if (samples)
            node.frame = samples + static_cast<size_t>(i) * static_cast<size_t>(numChannels);
        node.index = i;
        node.next = i > 0 ? &nodes[i - 1] : &nodes[length - 1];
        node.next->prev = &node;
    }

    writeHeads = new DelayNode*[numChannels];
    for (int32 c = 0; c < numChannels; ++c)
        writeHeads[c] = &nodes[0];
}

void DelayLine::deallocate()
{
    if (taps)
    {
        for (int32 r = 0; r < tapRows; ++r)
            delete[] taps[r];
        delete[] taps;
        taps = nullptr;
    }
    delete[] writeHeads;
    writeHeads = nullptr;
    delete[] samples;
    samples = nullptr;
    delete[] nodes;
    nodes = nullptr;
}

void DelayLine::clear()
{
    if (isClear)
        return;
    if (samples)
        std::fill(samples, samples + static_cast<size_t>(length) * static_cast<size_t>(numChannels),
                  0.0);
    isClear = true;
}

DelayNode* DelayLine::nodeAt(int32 offset, int32 channel)
{
    return &nodes[wrap(writeHeads[channel]->index + offset)];
}

} // namespace DSPLib
} // namespace TOLVEK
