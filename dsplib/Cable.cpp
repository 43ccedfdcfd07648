#include "dsplib/Cable.h"

#include <cstddef>
#include <cstring>

namespace TOLVEK {
namespace DSPLib {

Cable::Cable(int32 numChannels_, int32 numSamples_, int32 sampleSize_)
    : floatBuffers(nullptr), doubleBuffers(nullptr), numChannels(numChannels_),
      numSamples(numSamples_), sampleSize(sampleSize_ == 0 ? 0 : 1), bytesPerChannel(0)
{
    if (numSamples > 0)
        bytesPerChannel = numSamples * (sampleSize == 1 ? 8 : 4);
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
    if (numSamples < 1)
        return;
    const std::size_t n = static_cast<std::size_t>(numSamples);
    for (int32 c = 0; c < numChannels; ++c)
    {
        if (sampleSize == 1)
        {
            if (doubleBuffers && doubleBuffers[c])
                std::memset(doubleBuffers[c], 0, n * sizeof(double));
        }
        else if (floatBuffers && floatBuffers[c])
        {
            std::memset(floatBuffers[c], 0, n * sizeof(float));
        }
    }
}

void Cable::allocateBuffers()
{
    if (numChannels < 1)
        return;
    if (getBuffers())
        freeBuffers(); // never leak the buffers of an earlier allocation
    const std::size_t channels = static_cast<std::size_t>(numChannels);
    if (sampleSize == 1)
    {
        doubleBuffers = new double*[channels];
        for (std::size_t c = 0; c < channels; ++c)
            doubleBuffers[c] =
                numSamples >= 1 ? new double[static_cast<std::size_t>(numSamples)]() : nullptr;
    }
    else
    {
        floatBuffers = new float*[channels];
        for (std::size_t c = 0; c < channels; ++c)
            floatBuffers[c] =
                numSamples >= 1 ? new float[static_cast<std::size_t>(numSamples)]() : nullptr;
    }
}

void Cable::freeBuffers()
{
    if (sampleSize == 1)
    {
        if (doubleBuffers)
        {
            for (int32 c = 0; c < numChannels; ++c)
                delete[] doubleBuffers[c];
            delete[] doubleBuffers;
            doubleBuffers = nullptr;
        }
    }
    else if (floatBuffers)
    {
        for (int32 c = 0; c < numChannels; ++c)
            delete[] floatBuffers[c];
        delete[] floatBuffers;
        floatBuffers = nullptr;
    }
}

} // namespace DSPLib
} // namespace TOLVEK
