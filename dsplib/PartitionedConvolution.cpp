#include "dsplib/PartitionedConvolution.h"

#include "dsplib/Kernels.h"

#include <algorithm>
#include <cstring>

namespace TOLVEK {
namespace DSPLib {

namespace {

constexpr int32 kMinPartitionLength = 16;
// Spectra start on kAlignment-byte boundaries.
constexpr int32 kStrideDoubles = static_cast<int32>(RealFft::kAlignment / sizeof(double));

bool isPowerOfTwo(int32 n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

} // namespace

bool PartitionedConvolution::isValidPartitionLength(int32 blockLength, int32 partitionLength)
{
    return isPowerOfTwo(blockLength) && isPowerOfTwo(partitionLength) &&
           partitionLength >= kMinPartitionLength && partitionLength <= blockLength / 2;
}

int32 PartitionedConvolution::defaultPartitionLength(int32 blockLength)
{
    // Measured with bench_convolver: up to N = 64 the whole-block product costs no more. The
    // fewer the partitions the fewer spectrum products per sample (K), so the mean cost falls
    // up to P = N / 2; beyond P = 512 it falls little more while the transform in the call that
    // completes a partition keeps growing.
    if (blockLength < 128)
        return 0;
    return std::min(blockLength / 2, 512);
}

PartitionedConvolution::PartitionedConvolution(int32 numChannels_, int32 blockLength_,
                                               int32 partitionLength_)
    : fft(isValidPartitionLength(blockLength_, partitionLength_) ? 2 * partitionLength_ : 0),
      kernels(&Kernels::active())
{
    if (numChannels_ < 0 || !fft.isValid())
        return;
    numChannels = numChannels_;
    blockLength = blockLength_;
    partitionLength = partitionLength_;
    partitionCount = blockLength / partitionLength;
    spectrumStride =
        (2 * (partitionLength + 1) + kStrideDoubles - 1) / kStrideDoubles * kStrideDoubles;

    const std::size_t p = static_cast<std::size_t>(partitionLength);
    const std::size_t spectrum = static_cast<std::size_t>(spectrumStride);
    const std::size_t spectra = spectrum * static_cast<std::size_t>(partitionCount);
    // Every piece is a multiple of kStrideDoubles long, so each one stays aligned.
    const std::size_t perChannel =
        2 * p + 2 * p + static_cast<std::size_t>(blockLength) + spectrum + 2 * spectra;
    storage.reset(RealFft::allocateAligned(perChannel * static_cast<std::size_t>(numChannels)));
    channels = std::make_unique<Channel[]>(static_cast<std::size_t>(numChannels) + 1);
    double* next = storage.get();
    auto take = [&next](std::size_t count) {
        double* piece = next;
        next += count;
        return piece;
    };
    for (int32 c = 0; c < numChannels; ++c)
    {
        Channel& ch = channels[c];
        ch.window = take(2 * p);
        ch.result = take(2 * p);
        ch.output = take(static_cast<std::size_t>(blockLength));
        ch.sum = take(spectrum);
        ch.inputs = take(spectra);
        ch.kernel = take(spectra);
        ch.fill = 0;
        ch.stepsDone = partitionCount + 1; // nothing in work yet
        ch.newest = 0;
        ch.readPos = 0;
        ch.resultPos = 0;
    }
    ready = true;
}

PartitionedConvolution::~PartitionedConvolution() = default;

void PartitionedConvolution::setKernel(int32 channel, const double* kernel)
{
    if (!ready || channel < 0 || channel >= numChannels || !kernel)
        return;
    Channel& ch = channels[channel];
    const int32 p = partitionLength;
    // The transforms are unscaled: the kernel carries the 1 / 2P of the inverse. 2P is a power
    // of two, so the scaling rounds nothing.
    const double scale = 1.0 / (2.0 * p);
    double* padded = ch.result; // free until the first inverse transform
    for (int32 k = 0; k < partitionCount; ++k)
    {
        for (int32 j = 0; j < p; ++j)
            padded[j] = scale * kernel[k * p + j];
        std::fill(padded + p, padded + 2 * p, 0.0);
        fft.forward(padded, ch.kernel + k * spectrumStride);
    }
    std::fill(padded, padded + 2 * p, 0.0);
}

void PartitionedConvolution::clear()
{
    if (!ready)
        return;
    const std::size_t p = static_cast<std::size_t>(partitionLength);
    const std::size_t spectra =
        static_cast<std::size_t>(spectrumStride) * static_cast<std::size_t>(partitionCount);
    for (int32 c = 0; c < numChannels; ++c)
    {
        Channel& ch = channels[c];
        std::fill(ch.window, ch.window + 2 * p, 0.0);
        std::fill(ch.output, ch.output + blockLength, 0.0);
        std::fill(ch.sum, ch.sum + spectrumStride, 0.0);
        std::fill(ch.inputs, ch.inputs + spectra, 0.0);
    }
}

template <typename In, typename Out>
void PartitionedConvolution::process(int32 channel, const In* in, Out* out, int32 numSamples)
{
    Channel& ch = channels[channel];
    const int32 p = partitionLength;
    const int32 steps = partitionCount + 1;
    for (int32 k = 0; k < numSamples;)
    {
        if (ch.fill == p)
            beginPartition(ch);
        // A run never crosses a partition boundary, so it never wraps the output buffer either.
        const int32 run = std::min(p - ch.fill, numSamples - k);
        double* __restrict window = ch.window + p + ch.fill;
        for (int32 i = 0; i < run; ++i)
            window[i] = static_cast<double>(in[k + i]);
        const double* __restrict finished = ch.output + ch.readPos;
        for (int32 i = 0; i < run; ++i)
            out[k + i] = static_cast<Out>(finished[i]);
        ch.readPos = (ch.readPos + run) & (blockLength - 1);
        ch.fill += run;
        k += run;
        // The steps of the partition in work that the samples of this partition stand for,
        // rounded up: all of them once the partition is full.
        runSteps(ch, (steps * ch.fill + p - 1) / p);
    }
}

template void PartitionedConvolution::process<double, double>(int32, const double*, double*, int32);
template void PartitionedConvolution::process<float, float>(int32, const float*, float*, int32);
template void PartitionedConvolution::process<float, double>(int32, const float*, double*, int32);

void PartitionedConvolution::beginPartition(Channel& ch)
{
    const int32 p = partitionLength;
    runSteps(ch, partitionCount + 1); // the previous partition is done by now; make sure
    ch.newest = ch.newest + 1 == partitionCount ? 0 : ch.newest + 1;
    fft.forward(ch.window, ch.inputs + ch.newest * spectrumStride);
    std::memcpy(ch.window, ch.window + p, sizeof(double) * static_cast<std::size_t>(p));
    // The partition just completed started P samples ago; its output is read N samples after
    // its input, at the same position of the output buffer.
    ch.resultPos = (ch.readPos - p) & (blockLength - 1);
    ch.stepsDone = 0;
    ch.fill = 0;
}

void PartitionedConvolution::runSteps(Channel& ch, int32 target)
{
    const int32 p = partitionLength;
    for (; ch.stepsDone < target; ++ch.stepsDone)
    {
        const int32 k = ch.stepsDone;
        if (k < partitionCount)
        {
            int32 slot = ch.newest - k;
            if (slot < 0)
                slot += partitionCount;
            const double* kernel = ch.kernel + k * spectrumStride;
            const double* input = ch.inputs + slot * spectrumStride;
            if (k == 0)
                kernels->multiplySpectra(ch.sum, kernel, input, p + 1);
            else
                kernels->multiplyAddSpectra(ch.sum, kernel, input, p + 1);
        }
        else
        {
            // The second half of the circular convolution is the linear one (overlap-save).
            fft.inverse(ch.sum, ch.result);
            std::memcpy(ch.output + ch.resultPos, ch.result + p,
                        sizeof(double) * static_cast<std::size_t>(p));
        }
    }
}

} // namespace DSPLib
} // namespace TOLVEK
