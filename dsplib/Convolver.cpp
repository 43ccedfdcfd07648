/*
 * Convolves each channel with its own kernel. The kernel is scaled by a per-channel gain and
 * zero-padded to a power-of-two block length N, and N is also the reported latency. setKernel
 * stores the kernels and prepare builds the per-block state. That state is a
 * PartitionedConvolution when the requested or default partition length is valid and the object
 * comes up ready; otherwise it is four Cables for a whole-block product. In the block path each
 * channel collects N input samples while it emits the previous block's product, then multiplies
 * kernel by block and carries the N - 1 sample tail into the next block.
 */
#include "dsplib/Convolver.h"

#include "dsplib/Kernels.h"
#include "dsplib/PartitionedConvolution.h"

#include <algorithm>
#include <cstring>

namespace TOLVEK {
namespace DSPLib {

namespace {
// Longest kernel accepted: the block product's buffers hold 2N samples, counted in an int32.
constexpr int32 kMaxKernelLength = 1 << 29;
} // namespace

void Convolver::karatsubaMultiply(double* result, const double* a, const double* b, int32 n,
                                  double* scratch)
{
    Kernels::active().karatsubaProduct(result, a, b, n, scratch);
}

void Convolver::directMultiply(double* result, const double* a, const double* b, int32 n)
{
    Kernels::active().directProduct(result, a, b, n);
}

// products holds the kernel set active at construction, and runBlockProduct uses that set instead
// of asking Kernels::active() again on each block.
Convolver::Convolver(int32 id, int32 numChannels)
    : BlockProtocol(id, numChannels, numChannels), products(&Kernels::active())
{
}

Convolver::~Convolver()
{
    freeBlockState();
    freeKernels();
}

//------------------------------------------------------------------------
// Kernel set-up
//------------------------------------------------------------------------
void Convolver::setKernel(const double* source, int32 length, const double* gains)
{
    // A null or empty source returns early and leaves any earlier kernels as they were.
    if (!source || length <= 0)
        return;
    // The source is laid out channel after channel: with length 300, channel 1 starts at source +
    // 300.
    storeKernels([source, length](int32 c) { return source + static_cast<size_t>(c) * length; },
                 length, gains);
}

void Convolver::setKernel(const double* const* source, int32 length, const double* gains)
{
    if (!source || length <= 0)
        return;
    storeKernels([source](int32 c) { return source[c]; }, length, gains);
}

template <typename Source>
void Convolver::storeKernels(Source source, int32 length, const double* gains)
{
    // Longer kernels are ignored without any report, and the earlier kernels stay.
    if (length > kMaxKernelLength)
        return;
    // Rounds up to a power of two: length 300 gives n 512 and overlapLength 511, and taps 300 to
    // 511 are zeroed below.
    int32 n = 1;
    while (n < length)
        n <<= 1;

    // A kernel of another block length gets storage of its own size.
    if (kernels && kernelCapacity != n)
        freeKernels();
    blockLength = n;
    overlapLength = n - 1;
    if (!kernels)
        allocateKernels();

    const int32 channels = getNumInputs();
    for (int32 c = 0; c < channels; ++c)
    {
        // The gain is folded into the stored taps, and a null gains array means unity gain. A
        // non-null array is read once per input channel.
        kernelGains[c] = gains ? gains[c] : 1.0;
        const double* src = source(c);
        double* dst = kernels[c];
        for (int32 j = 0; j < length; ++j)
            dst[j] = kernelGains[c] * src[j];
        for (int32 j = length; j < n; ++j)
            dst[j] = 0.0;
    }

    // A prepared block whose block length changed gets state of the new size.
    if (preparedLength != 0 && preparedLength != n)
    {
        freeBlockState();
        allocateBlockState();
    }
    else if (partitioned)
    {
        for (int32 c = 0; c < channels; ++c)
            partitioned->setKernel(c, kernels[c]);
    }
}

void Convolver::allocateKernels()
{
    const int32 channels = std::max<int32>(getNumInputs(), 0);
    kernelGains = std::make_unique<double[]>(static_cast<size_t>(channels) + 1);
    kernels = RowArrays<double>(channels, blockLength);
    kernelCapacity = blockLength;
}

void Convolver::freeKernels()
{
    kernels = RowArrays<double>();
    kernelGains.reset();
    kernelCapacity = 0;
}

//------------------------------------------------------------------------
// Per-block state
//------------------------------------------------------------------------
int32 Convolver::getLatency()
{
    // N is returned even when a partitioned engine runs. The benchmark divides it by the call size
    // to get the length of its timing cycle.
    return blockLength;
}

void Convolver::allocateBlockState()
{
    const int32 n = blockLength;
    if (n <= 0)
        return;
    const int32 channels = std::max<int32>(getNumInputs(), 0);
    // An invalid partition length, or an engine that is not ready, falls back to the Cables below.
    const int32 partition = requestedPartitionLength == kAutomaticPartition
                                ? PartitionedConvolution::defaultPartitionLength(n)
                                : requestedPartitionLength;
    if (PartitionedConvolution::isValidPartitionLength(n, partition))
    {
        partitioned = std::make_unique<PartitionedConvolution>(channels, n, partition);
        if (!partitioned->isReady())
            partitioned.reset();
        for (int32 c = 0; partitioned && c < channels; ++c)
            partitioned->setKernel(c, kernels[c]);
    }
    if (!partitioned)
    {
        // Every Cable is double and zeroed when created, so the first N output samples are
        // silence. The 2N buffers hold the full product of two N-sample sequences.
        scratchCable = new Cable(channels, 2 * n, 1);
        overlapCable = new Cable(channels, n - 1, 1);
        blockCable = new Cable(channels, n, 1);
        productCable = new Cable(channels, 2 * n, 1);
    }
    // The counts start at zero: the first block begins empty, and no product runs until N samples
    // are in.
    fillCounts = std::make_unique<int32[]>(static_cast<size_t>(channels) + 1);
    preparedLength = n;
}

int32 Convolver::getPartitionLength() const
{
    return partitioned ? partitioned->getPartitionLength() : 0;
}

void Convolver::freeBlockState()
{
    // release drops this object's reference, and nulling the pointer makes a second freeBlockState
    // do nothing.
    auto dropCable = [](Cable*& cable) {
        if (cable)
        {
            cable->release();
            cable = nullptr;
        }
    };
    dropCable(scratchCable);
    dropCable(overlapCable);
    dropCable(blockCable);
    dropCable(productCable);
    partitioned.reset();
    fillCounts.reset();
    // With preparedLength 0, work outputs silence until prepare runs again.
    preparedLength = 0;
}

int32 Convolver::prepare()
{
    // prepare always rebuilds, so a changed partition request or N takes effect here.
    freeBlockState();
    allocateBlockState();
    return DSPFunction::prepare();
}

int32 Convolver::releaseResources()
{
    freeBlockState();
    return 0;
}

int32 Convolver::reset()
{
    // Zeroes the buffers but leaves fillCounts as they are, so each channel keeps its place in the
    // block.
    for (Cable* cable : {scratchCable, overlapCable, blockCable, productCable})
        if (cable)
            cable->clear();
    if (partitioned)
        partitioned->clear();
    clearOutputsPending = true;
    return 0;
}

//------------------------------------------------------------------------
// Processing
//------------------------------------------------------------------------
template <typename T>
int32 Convolver::work(T** inputs, T** outputs, int32 numSamples)
{
    if (preparedLength == 0)
    {
        // Nothing to convolve with: silence.
        silenceOutputs(outputs, numSamples);
        return 0;
    }
    const int32 channels = getNumInputs();
    // inputs and outputs are indexed by the same channel number; the constructor gives the block
    // as many outputs as inputs.
    for (int32 c = 0; c < channels; ++c)
        convolveChannel(c, inputs[c], outputs[c], numSamples);
    return 0;
}

template int32 Convolver::work(float**, float**, int32);
template int32 Convolver::work(double**, double**, int32);

template <typename In, typename Out>
void Convolver::convolveChannel(int32 channel, const In* in, Out* out, int32 numSamples)
{
    const int32 n = blockLength;
    if (partitioned)
    {
        partitioned->process(channel, in, out, numSamples);
        // The partitions are aligned with the blocks of N: keep the block's fill count too.
        if (numSamples > 0)
        {
            // Keeps the count in 1..N the way the block path does. Example: N 512, count 512, 64
            // new samples: 512 + 63 = 575, 575 % 512 = 63, plus 1 gives 64.
            const long long filled = static_cast<long long>(fillCounts[channel]) + numSamples - 1;
            fillCounts[channel] = static_cast<int32>(filled % n) + 1;
        }
        return;
    }
    double* block = blockCable->doubleBuffers[channel];
    const double* ready = productCable->doubleBuffers[channel];
    int32 fill = fillCounts[channel];
    int32 k = 0;
    while (k < numSamples)
    {
        // The product runs only when the next sample arrives. Output position i then reads
        // ready[i] from the previous product, which gives the latency of N samples.
        if (fill == n)
        {
            runBlockProduct(channel);
            fill = 0;
        }
        // Example: N 512, fill 500, 64 samples: a run of 12, then the product, fill 0, then a run
        // of 52.
        const int32 run = std::min(n - fill, numSamples - k);
        // Every input sample of the run is stored before the output samples are written, so
        // the same array may serve as input and output.
        for (int32 i = 0; i < run; ++i)
            block[fill + i] = static_cast<double>(in[k + i]);
        for (int32 i = 0; i < run; ++i)
            out[k + i] = static_cast<Out>(ready[fill + i]);
        fill += run;
        k += run;
    }
    fillCounts[channel] = fill;
}

template void Convolver::convolveChannel<double, double>(int32, const double*, double*, int32);
template void Convolver::convolveChannel<float, float>(int32, const float*, float*, int32);
template void Convolver::convolveChannel<float, double>(int32, const float*, double*, int32);

void Convolver::runBlockProduct(int32 channel)
{
    const int32 n = blockLength;
    double* __restrict product = productCable->doubleBuffers[channel];
    double* __restrict overlap = overlapCable->doubleBuffers[channel];
    products->karatsubaProduct(product, kernels[channel], blockCable->doubleBuffers[channel], n,
                               scratchCable->doubleBuffers[channel]);
    // The first N - 1 samples take the previous block's tail; the new tail is kept for the next.
    for (int32 l = 0; l < n - 1; ++l)
        product[l] += overlap[l];
    // Product samples N to 2N - 2 become the tail; the last sample of the 2N buffer is not
    // carried.
    for (int32 m = 0; m < n - 1; ++m)
        overlap[m] = product[n + m];
}

} // namespace DSPLib
} // namespace TOLVEK
