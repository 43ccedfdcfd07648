/*
 * Owns the sample storage of a Cable. The constructor works out how many bytes clear zeroes per
 * channel, then allocates one RowArrays of the chosen precision, and its row pointers become
 * floatBuffers or doubleBuffers. allocateBuffers releases any earlier storage before building new
 * storage. freeBuffers nulls both pointer arrays and empties both storages. clear zeroes
 * bytesPerChannel bytes of every channel that has a buffer.
 */
#include "dsplib/Cable.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace TOLVEK {
namespace DSPLib {

using Steinberg::int64;
using Steinberg::kMaxInt32;

Cable::Cable(int32 numChannels_, int32 numSamples_, int32 sampleSize_)
    : floatBuffers(nullptr), doubleBuffers(nullptr), numChannels(numChannels_),
      numSamples(numSamples_), sampleSize(sampleSize_ == 0 ? 0 : 1), bytesPerChannel(0)
{
    if (numSamples > 0)
    {
        // Channels beyond 2 GiB (far beyond any block or kernel) keep the int32 width: clear then
        // zeroes less than the whole channel, never more.
        const int64 bytes = static_cast<int64>(numSamples) * (sampleSize == 1 ? 8 : 4);
        // Example: 1000 double samples give 8000 bytes and 1000 float samples give 4000. A zero or
        // negative sample count leaves bytesPerChannel at 0.
        bytesPerChannel = static_cast<int32>(std::min<int64>(bytes, kMaxInt32));
    }
    allocateBuffers();
}

Cable::~Cable()
{
    freeBuffers();
}

void* Cable::getBuffers() const
{
    if (sampleSize == 1)
        return doubleBuffers;
    return floatBuffers;
}

void Cable::clear()
{
    // With no samples bytesPerChannel is 0, so there is nothing to zero.
    if (numSamples < 1)
        return;
    for (int32 c = 0; c < numChannels; ++c)
    {
        void* channel = nullptr;
        if (sampleSize == 1)
            channel = doubleBuffers ? doubleBuffers[c] : nullptr;
        else
            channel = floatBuffers ? floatBuffers[c] : nullptr;
        if (channel)
            std::memset(channel, 0, static_cast<std::size_t>(bytesPerChannel));
    }
}

void Cable::allocateBuffers()
{
    // With no channels both pointer arrays stay null, so getBuffers returns null.
    if (numChannels < 1)
        return;
    if (getBuffers())
        freeBuffers(); // never leak the buffers of an earlier allocation
    if (sampleSize == 1)
    {
        doubleStorage = RowArrays<double>(numChannels, numSamples);
        doubleBuffers = doubleStorage.data();
    }
    else
    {
        floatStorage = RowArrays<float>(numChannels, numSamples);
        floatBuffers = floatStorage.data();
    }
}

void Cable::freeBuffers()
{
    // Both pointers are nulled before the storage goes, so neither is left pointing into freed
    // rows.
    doubleBuffers = nullptr;
    floatBuffers = nullptr;
    doubleStorage = RowArrays<double>();
    floatStorage = RowArrays<float>();
}

} // namespace DSPLib
} // namespace TOLVEK
