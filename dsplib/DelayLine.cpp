#include "dsplib/DelayLine.h"

#include <algorithm>

namespace TOLVEK {
namespace DSPLib {

using Steinberg::int32;

double DelayTap::read()
{
    double y = readNode->frame[channel];

    if (crossfade)
    {
        if (fading)
        {
            if (delay == fadeTarget)
            {
                if (fadePos > 1.0)
                {
                    // The fade is complete: settle on the new delay.
                    fading = false;
                    fadePos = 0.0;
                    fadeGainOld = 1.0;
                    currentDelay = fadeTarget;
                }
                else
                {
                    y = mix(y);
                }
            }
            else
            {
                // The delay moved again: restart the fade from the settled delay.
                fadePos = 0.0;
                fadeGainOld = 1.0;
                fadeTarget = delay;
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
        for (int32 i = 0; i < step; ++i)
            readNode = readNode->next;
        if (crossfade)
            for (int32 i = 0; i < step; ++i)
                fadeNode = fadeNode->next;
    }
    else if (step < 0)
    {
        for (int32 i = 0; i < -step; ++i)
            readNode = readNode->prev;
        if (crossfade)
            for (int32 i = 0; i < -step; ++i)
                fadeNode = fadeNode->prev;
    }
    return y;
}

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

DelayLine::~DelayLine() { deallocate(); }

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

DelayTap* DelayLine::getTap(int32 delay, int32 channel, int32 step, int32 row, bool crossfade)
{
    if (!taps)
        return nullptr;

    DelayTap& t = taps[row][channel];
    t.step = step;
    t.delay = delay;
    const int32 h = writeHeads[channel]->index;
    t.readNode = &nodes[wrap(h + delay)];
    t.crossfade = crossfade;
    if (crossfade)
    {
        // The first crossfaded placement of a tap has no earlier position to fade from: the
        // tap settles on its delay at once.
        if (!t.fadeNode)
            t.currentDelay = delay;
        t.fadeNode = &nodes[wrap(h + t.currentDelay)];
    }
    return &t;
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
