#include "dsplib/Convolver.h"

#include "dsplib/Multiversion.h"
#include "dsplib/PartitionedConvolution.h"

#include <algorithm>
#include <cstring>

namespace TOLVEK {
namespace DSPLib {

namespace {
// Longest kernel accepted: the block product's buffers hold 2N samples, counted in an int32.
constexpr int32 kMaxKernelLength = 1 << 29;
// Products shorter than this are computed directly.
constexpr int32 kKaratsubaThreshold = 30;

//------------------------------------------------------------------------
// Block product
//------------------------------------------------------------------------
void directProduct(double* result, const double* a, const double* b, int32 n)
{
    for (int32 i = 0; i < 2 * n; ++i)
        result[i] = 0.0;
    for (int32 i = 0; i < n; ++i)
        for (int32 j = 0; j < n; ++j)
            result[i + j] += a[i] * b[j];
}

// Direct product of two 16-value factors, the leaf of every Karatsuba recursion from N = 32 on.
// Computed four outputs at a time: output vector v (outputs 4v..4v+3) gathers a[i] times
// b[4v - i ..] for i rising, so each output sums its terms in the same order as the generic
// direct product (terms outside b are zeros, which leave the sums unchanged). The shifted runs
// of b are built in registers from its four aligned quarters.
typedef double Vec4 __attribute__((vector_size(32)));

#if defined(__clang__)
#define ORBISAN_SHUFFLE4(lo, hi, i0, i1, i2, i3) __builtin_shufflevector(lo, hi, i0, i1, i2, i3)
#else
typedef long long Mask4 __attribute__((vector_size(32)));
#define ORBISAN_SHUFFLE4(lo, hi, i0, i1, i2, i3) __builtin_shuffle(lo, hi, Mask4{i0, i1, i2, i3})
#endif

ORBISAN_MULTIVERSION void directProduct16(double* __restrict result, const double* __restrict a,
                                          const double* __restrict b)
{
    // quarter[k + 1] = b[4k .. 4k + 3] for k = 0..3; zeros before and after.
    Vec4 quarter[6];
    quarter[0] = Vec4{0.0, 0.0, 0.0, 0.0};
    quarter[5] = Vec4{0.0, 0.0, 0.0, 0.0};
    for (int32 k = 0; k < 4; ++k)
        std::memcpy(&quarter[k + 1], b + 4 * k, sizeof(Vec4));

    // shifted[r][k] = b[4k - r .. 4k - r + 3] for k = 0..4, r = 0..3.
    Vec4 shifted[4][5];
    for (int32 k = 0; k < 5; ++k)
    {
        const Vec4 lo = quarter[k];
        const Vec4 hi = quarter[k + 1];
        shifted[0][k] = hi;
        shifted[1][k] = ORBISAN_SHUFFLE4(lo, hi, 3, 4, 5, 6);
        shifted[2][k] = ORBISAN_SHUFFLE4(lo, hi, 2, 3, 4, 5);
        shifted[3][k] = ORBISAN_SHUFFLE4(lo, hi, 1, 2, 3, 4);
    }

#pragma GCC unroll 8
    for (int32 v = 0; v < 8; ++v)
    {
        // Terms a[i] * b[4v - i + l] with some lane inside b: 4v - 15 <= i <= 4v + 3.
        const int32 first = 4 * v - 15 > 0 ? 4 * v - 15 : 0;
        const int32 last = 4 * v + 3 < 15 ? 4 * v + 3 : 15;
        Vec4 acc = {0.0, 0.0, 0.0, 0.0};
#pragma GCC unroll 16
        for (int32 i = first; i <= last; ++i)
        {
            const Vec4 ai = {a[i], a[i], a[i], a[i]};
            acc += ai * shifted[i & 3][v - (i >> 2)];
        }
        std::memcpy(result + 4 * v, &acc, sizeof(acc));
    }
}

ORBISAN_MULTIVERSION void karatsubaProduct(double* result, const double* a, const double* b,
                                           int32 n, double* scratch)
{
    if (n < kKaratsubaThreshold)
    {
        if (n == 16)
            directProduct16(result, a, b);
        else
            directProduct(result, a, b, n);
        return;
    }
    const int32 h = n / 2;
    {
        // The differences of the halves, in result[0..n-1] (not needed after M is formed).
        double* __restrict da = result;
        double* __restrict db = result + h;
        const double* __restrict aLow = a;
        const double* __restrict aHigh = a + h;
        const double* __restrict bLow = b;
        const double* __restrict bHigh = b + h;
        for (int32 t = 0; t < h; ++t)
            da[t] = aHigh[t] - aLow[t];
        for (int32 t = 0; t < h; ++t)
            db[t] = bLow[t] - bHigh[t];
    }
    // M = (a_high - a_low) * (b_low - b_high), in scratch[0..n-1]
    karatsubaProduct(scratch, result, result + h, h, scratch + n);
    // Z0 = a_low * b_low in result[0..n-1], Z2 = a_high * b_high in result[n..2n-1]
    karatsubaProduct(result, a, b, h, scratch + n);
    karatsubaProduct(result + n, a + h, b + h, h, scratch + n);
    // Z0 + Z2 + M = a_low * b_high + a_high * b_low, added at offset h in one pass over the four
    // quarters of the result.
    {
        const double* __restrict q0 = result;
        double* __restrict q1 = result + h;
        double* __restrict q2 = result + n;
        const double* __restrict q3 = result + n + h;
        const double* __restrict mLow = scratch;
        const double* __restrict mHigh = scratch + h;
        for (int32 t = 0; t < h; ++t)
        {
            const double s = q1[t] + q2[t];
            q1[t] = (s + q0[t]) + mLow[t];
            q2[t] = (s + q3[t]) + mHigh[t];
        }
    }
}

} // namespace

void Convolver::karatsubaMultiply(double* result, const double* a, const double* b, int32 n,
                                  double* scratch)
{
    karatsubaProduct(result, a, b, n, scratch);
}

void Convolver::directMultiply(double* result, const double* a, const double* b, int32 n)
{
    directProduct(result, a, b, n);
}

Convolver::Convolver(int32 id, int32 numChannels) : BlockProtocol(id, numChannels, numChannels) {}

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
    if (!source || length <= 0)
        return;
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
    if (length > kMaxKernelLength)
        return;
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
    return blockLength;
}

void Convolver::allocateBlockState()
{
    const int32 n = blockLength;
    if (n <= 0)
        return;
    const int32 channels = std::max<int32>(getNumInputs(), 0);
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
        scratchCable = new Cable(channels, 2 * n, 1);
        overlapCable = new Cable(channels, n - 1, 1);
        blockCable = new Cable(channels, n, 1);
        productCable = new Cable(channels, 2 * n, 1);
    }
    fillCounts = std::make_unique<int32[]>(static_cast<size_t>(channels) + 1);
    preparedLength = n;
}

int32 Convolver::getPartitionLength() const
{
    return partitioned ? partitioned->getPartitionLength() : 0;
}

void Convolver::freeBlockState()
{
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
    preparedLength = 0;
}

int32 Convolver::prepare()
{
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
        if (fill == n)
        {
            runBlockProduct(channel);
            fill = 0;
        }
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
    karatsubaMultiply(product, kernels[channel], blockCable->doubleBuffers[channel], n,
                      scratchCable->doubleBuffers[channel]);
    // The first N - 1 samples take the previous block's tail; the new tail is kept for the next.
    for (int32 l = 0; l < n - 1; ++l)
        product[l] += overlap[l];
    for (int32 m = 0; m < n - 1; ++m)
        overlap[m] = product[n + m];
}

} // namespace DSPLib
} // namespace TOLVEK
