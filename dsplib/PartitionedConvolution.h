#pragma once
// Uniformly partitioned convolution in the frequency domain: the Convolver's engine for long
// kernels.
//
// Each channel's N-tap kernel is cut into K = N / P partitions of P taps, kept as spectra of 2P
// points. Whenever P more input samples are in, the last 2P inputs are transformed and the
// spectrum joins a frequency-domain delay line of the K latest. Partition m's output,
// the inverse transform of the sum over k of (kernel partition k) x (the spectrum of input
// partition m - k), gives P samples of the linear convolution (overlap-save):
//     conv[mP + i] = sum over j of kernel[j] * x[mP + i - j],  0 <= i < P.
// They are ready one partition after input partition m is complete and are read K - 1
// partitions later still, so output sample t is conv[t - N]: the latency is exactly N, as with
// the Convolver's whole-block product, and the result equals the direct convolution within
// rounding.
//
// The work is spread over the samples: the K spectrum products and the inverse transform of
// partition m are done while input partition m + 1 fills, each process call doing the share of
// them that its samples stand for. The call that completes a partition adds one forward
// transform. No call does the whole product of a block.
//
// Every buffer and both transforms are made by the constructor; process allocates nothing and
// takes no lock. Channels are independent, and the result does not depend on how the input is
// split into calls: every sum is formed in the same order whatever the call sizes.

#include "dsplib/RealFft.h"

#include "pluginterfaces/base/ftypes.h"

#include <memory>

namespace TOLVEK {
namespace DSPLib {

using Steinberg::int32;

struct Kernels;

class PartitionedConvolution
{
public:
    // blockLength N and partitionLength P: powers of two, with isValidPartitionLength(N, P).
    PartitionedConvolution(int32 numChannels, int32 blockLength, int32 partitionLength);
    ~PartitionedConvolution();
    PartitionedConvolution(const PartitionedConvolution&) = delete;
    PartitionedConvolution& operator=(const PartitionedConvolution&) = delete;

    // False when the arguments were not valid or FFTW gave no plan; nothing else then works.
    bool isReady() const { return ready; }
    int32 getPartitionLength() const { return partitionLength; }

    // Loads channel c's kernel: N values, gain applied, zero padded.
    void setKernel(int32 channel, const double* kernel);
    // Drops every input, spectrum and output sample held; the partition boundaries stay.
    void clear();
    // numSamples samples of one channel from `in` to `out` (which may be the same array): each
    // input sample is taken before the output sample of the same index is written.
    template <typename In, typename Out>
    void process(int32 channel, const In* in, Out* out, int32 numSamples);

    // Partition lengths the engine supports for a block of N: 16 <= P <= N / 2 (the result of a
    // partition is complete one partition after its input, so it can be read N - P samples late
    // only when N >= 2P), both powers of two.
    static bool isValidPartitionLength(int32 blockLength, int32 partitionLength);
    // The partition length the Convolver runs a block of N with by default; 0 where the
    // whole-block Karatsuba product costs less.
    static int32 defaultPartitionLength(int32 blockLength);

private:
    struct Channel
    {
        double* window;  // 2P: the previous and the current input partition
        double* result;  // 2P: the last inverse transform
        double* output;  // N: finished output samples, read at (sample index) mod N
        double* sum;     // one spectrum: the sum of products of the partition in work
        double* inputs;  // K spectra: the frequency-domain delay line
        double* kernel;  // K spectra: the kernel partitions, scaled by 1 / 2P
        int32 fill;      // samples in the current input partition, 0..P
        int32 stepsDone; // steps of the partition in work done, 0..K + 1
        int32 newest;    // delay-line slot of the newest input spectrum
        int32 readPos;   // output position of the next sample, 0..N - 1
        int32 resultPos; // output position of the partition in work
    };

    // Starts work on the input partition just completed: its spectrum joins the delay line.
    void beginPartition(Channel& ch);
    // Steps 0..K - 1 add one kernel partition's product each; step K transforms the sum back
    // and stores the finished samples.
    void runSteps(Channel& ch, int32 target);

    RealFft fft;
    const Kernels* kernels; // the spectrum products for this processor
    std::unique_ptr<Channel[]> channels;
    RealFft::AlignedBuffer storage;
    int32 numChannels = 0;
    int32 blockLength = 0;
    int32 partitionLength = 0;
    int32 partitionCount = 0; // K
    int32 spectrumStride = 0; // doubles per spectrum: 2 (P + 1), rounded up to stay aligned
    bool ready = false;
};

} // namespace DSPLib
} // namespace TOLVEK
