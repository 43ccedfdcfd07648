#pragma once
// Block FIR convolver: every channel is convolved with its own fixed kernel, block by block,
// with a fixed latency of N samples (N = the kernel length rounded up to a power of two).
// Output sample t of channel c is the sum over j of gain[c] * kernel[c][j] * x[t - N - j].
//
// Long kernels run through a uniformly partitioned convolution in the frequency domain
// (PartitionedConvolution): the kernel is cut into partitions of P samples, and the work of
// each partition is spread over the samples of the next, so every call costs about as much as
// its share of samples. Short kernels, for which it is cheaper, keep the whole-block product:
// each input block of N samples is multiplied with the whole N-sample kernel by a recursive
// Karatsuba product at the first sample after the block filled, overlap-added with the tail of
// the previous block's product, and the N finished samples are read out one per input sample
// while the next block fills. Both give the same samples within rounding. Input and output
// buffers may be the same arrays.

#include "dsplib/Cable.h"
#include "dsplib/DSPFunction.h"
#include "dsplib/RowArrays.h"

#include <memory>

namespace TOLVEK {
namespace DSPLib {

class PartitionedConvolution;
struct Kernels;

class Convolver : public BlockProtocol<Convolver>
{
public:
    Convolver(int32 id, int32 numChannels);
    ~Convolver() override;

    // numChannels kernels back to back: channel c's kernel is kernels[c * length ...].
    // gains: numChannels values, or null for 1 on every channel. The arrays are copied.
    void setKernel(const double* kernels, int32 length, const double* gains);
    // One pointer per channel, each to `length` values.
    void setKernel(const double* const* kernels, int32 length, const double* gains);

    int32 getLatency() override;
    int32 prepare() override;
    int32 releaseResources() override;
    int32 reset() override;

    // The block's own work, without the process protocol: every channel through
    // convolveChannel; silence while the block is not prepared.
    template <typename T>
    int32 work(T** inputs, T** outputs, int32 numSamples);

    // The block's own work for one channel, without the process protocol: reads numSamples
    // samples from `in`, writes as many to `out`. Every channel must be given the same number
    // of samples between two process calls, so the block boundaries stay in step. `in` and
    // `out` may be the same array. The frequency shifter drives its Hilbert filter this way.
    template <typename In, typename Out>
    void convolveChannel(int32 channel, const In* in, Out* out, int32 numSamples);

    // True once prepare has built the per-block state for the current kernel.
    bool isPrepared() const { return preparedLength != 0; }

    // The partition length P of the frequency-domain product, taken at the next prepare:
    // kAutomaticPartition (the default) for the length measured fastest for N, 0 for the
    // whole-block product, or a power of two from 16 to N / 2. A length that N does not allow
    // falls back to the whole-block product.
    static constexpr int32 kAutomaticPartition = -1;
    void setPartitionLength(int32 length) { requestedPartitionLength = length; }
    // P of the prepared state; 0 while it runs the whole-block product or is not prepared.
    int32 getPartitionLength() const;

    // The whole-block product's buffers (absent while the frequency-domain product runs):
    Cable* scratchCable = nullptr; // numChannels x 2N: work space of the block product
    Cable* overlapCable = nullptr; // numChannels x (N - 1): product tail for the next block
    Cable* blockCable = nullptr;   // numChannels x N: the input block being filled
    // numChannels x 2N: the last block product. Once the overlap is added, its first N values
    // are the finished output samples of the current block, read out at the fill position.
    Cable* productCable = nullptr;
    RowArrays<double> kernels;             // per channel: N values, gain applied, zero padded
    std::unique_ptr<double[]> kernelGains; // per channel
    int32 blockLength = 0;                 // N; 0 until the first setKernel
    int32 overlapLength = 0;               // N - 1
    std::unique_ptr<int32[]> fillCounts;   // per channel: samples in the current block, 0..N

private:
    friend class ConvolverTestAccess;

    template <typename Source>
    void storeKernels(Source source, int32 length, const double* gains);
    void allocateKernels();
    void freeKernels();
    void allocateBlockState();
    void freeBlockState();

    // Multiplies channel c's full block with its kernel and overlap-adds the previous tail.
    void runBlockProduct(int32 channel);

    // Full linear convolution of a[0..n-1] and b[0..n-1] into result[0..2n-1] (the last value
    // is 0). n is a power of two; scratch holds at least 2n values.
    static void karatsubaMultiply(double* result, const double* a, const double* b, int32 n,
                                  double* scratch);
    static void directMultiply(double* result, const double* a, const double* b, int32 n);

    const Kernels* products;  // the block product's kernel copy for this processor
    int32 kernelCapacity = 0; // length of each kernels[c] array
    int32 preparedLength = 0; // N the per-block state was built for; 0 while not prepared
    int32 requestedPartitionLength = kAutomaticPartition;
    // The frequency-domain product, from prepare to release; null for the whole-block product.
    std::unique_ptr<PartitionedConvolution> partitioned;
};

} // namespace DSPLib
} // namespace TOLVEK
