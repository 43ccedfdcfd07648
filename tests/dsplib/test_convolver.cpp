/*
 * Checks the Convolver block against a plain time-domain convolution delayed by the block's
 * latency, for both its whole-block product and its partitioned frequency-domain product.
 * ConvolverTestAccess exposes the private Karatsuba and direct products so they can be compared
 * with a long-double reference, and the Kernels tests compare the AVX2 and baseline copies bit for
 * bit. Most signal tests build a block through makeConvolver, which calls setKernel,
 * setSampleRate, setBlockSize and prepare in that order, and then feed it through runSplit in
 * calls of varying sizes, in place or into separate outputs. Further tests cover kernel copying
 * and zero padding, reset, bypass, release and re-preparation, the choice of partition length, the
 * float entry, how a NaN spreads, and processing without heap allocation.
 */
#include "dsplib/Convolver.h"
#include "dsplib/Kernels.h"

#include "tests/dsplib/DspTestSupport.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace TOLVEK {
namespace DSPLib {

// Reaches the block product routines, which are private to the block.
class ConvolverTestAccess
{
public:
    // Scratch must hold 2n doubles, and result receives 2n values, as every caller here provides.
    static void karatsuba(double* result, const double* a, const double* b, int32 n,
                          double* scratch)
    {
        Convolver::karatsubaMultiply(result, a, b, n, scratch);
    }
    static void direct(double* result, const double* a, const double* b, int32 n)
    {
        Convolver::directMultiply(result, a, b, n);
    }
};

namespace {

using Signal = std::vector<double>;

using orbisan::test::randomSignal;
using orbisan::test::kFadeSamples48k;

// y[t] = gain * sum_j kernel[j] * x[t - delay - j]
Signal referenceConvolution(const Signal& x, const Signal& kernel, double gain, int32 delay)
{
    // The output keeps the length of x, and samples before the delay stay zero. The bound j <=
    // base keeps x's index from going below zero. Example: with delay 2 and t = 3, base is 1, so
    // y[3] = gain × (kernel[0]·x[1] + kernel[1]·x[0]).
    Signal y(x.size(), 0.0);
    for (size_t t = 0; t < x.size(); ++t)
    {
        if (t < static_cast<size_t>(delay))
            continue;
        const size_t base = t - static_cast<size_t>(delay);
        double sum = 0.0;
        for (size_t j = 0; j < kernel.size() && j <= base; ++j)
            sum += kernel[j] * x[base - j];
        y[t] = gain * sum;
    }
    return y;
}

// Compares only the shared prefix when the lengths differ.
double maxAbsDiff(const Signal& a, const Signal& b)
{
    double worst = 0.0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

// The kernel length comes from the first kernel, so all kernels must be that long. The pointer
// array only has to live through setKernel, because the block copies the kernels
// (BothFormsCopyTheKernelsWithTheirGains checks this).
Steinberg::IPtr<Convolver> makeConvolver(int32 channels, const std::vector<Signal>& kernels,
                                         const double* gains, int32 blockSize)
{
    auto conv = Steinberg::owned(new Convolver(1, channels));
    std::vector<const double*> ptrs;
    for (const Signal& k : kernels)
        ptrs.push_back(k.data());
    conv->setKernel(ptrs.data(), static_cast<int32>(kernels[0].size()), gains);
    conv->setSampleRate(48000.0);
    conv->setBlockSize(blockSize);
    conv->prepare();
    return conv;
}

// Runs `x` (one signal per channel) through the block in calls of the sizes in `splits`
// (repeated), in place or into separate outputs.
std::vector<Signal> runSplit(Convolver& conv, const std::vector<Signal>& x,
                             const std::vector<int32>& splits, bool inPlace)
{
    // The split sizes repeat in a cycle, and the last call is cut to what remains. Example: with
    // total 10 and splits {3, 4}, the calls are 3, 4 and 3. When working in place, the result is
    // read back from the modified input copies.
    const size_t channels = x.size();
    const size_t total = x[0].size();
    std::vector<Signal> in = x;
    std::vector<Signal> out(channels, Signal(total, 0.0));
    std::vector<double*> inPtrs(channels), outPtrs(channels);
    size_t pos = 0;
    size_t s = 0;
    while (pos < total)
    {
        const size_t n =
            std::min<size_t>(static_cast<size_t>(splits[s++ % splits.size()]), total - pos);
        for (size_t c = 0; c < channels; ++c)
        {
            inPtrs[c] = in[c].data() + pos;
            outPtrs[c] = inPlace ? inPtrs[c] : out[c].data() + pos;
        }
        conv.processDouble(inPtrs.data(), outPtrs.data(), static_cast<int32>(n));
        pos += n;
    }
    return inPlace ? in : out;
}

//------------------------------------------------------------------------
// Block product
//------------------------------------------------------------------------
TEST(ConvolverProduct, KaratsubaAgreesWithDirectProduct)
{
    // n doubles from 1 to 4096. Both outputs start at -1.0, so any of the 2n slots a product fails
    // to write shows up as a difference.
    for (int32 n = 1; n <= 4096; n *= 2)
    {
        const Signal a = randomSignal(static_cast<size_t>(n), 1u + static_cast<unsigned>(n));
        const Signal b = randomSignal(static_cast<size_t>(n), 7u * static_cast<unsigned>(n));
        Signal direct(2 * static_cast<size_t>(n), -1.0);
        Signal karatsuba(2 * static_cast<size_t>(n), -1.0);
        Signal scratch(2 * static_cast<size_t>(n), 0.0);
        ConvolverTestAccess::direct(direct.data(), a.data(), b.data(), n);
        ConvolverTestAccess::karatsuba(karatsuba.data(), a.data(), b.data(), n, scratch.data());

        // Reference in long double: the full linear convolution, 2n - 1 values.
        double worst = 0.0;
        // A full convolution of two length-n inputs has 2n - 1 terms. The bounds on i keep both i
        // and t - i inside [0, n). Example: with n = 4 and t = 5, i runs from 2 to 3.
        for (int32 t = 0; t < 2 * n - 1; ++t)
        {
            long double exact = 0.0L;
            for (int32 i = std::max(0, t - n + 1); i <= std::min(t, n - 1); ++i)
                exact += static_cast<long double>(a[static_cast<size_t>(i)]) *
                         b[static_cast<size_t>(t - i)];
            worst = std::max(
                worst, std::fabs(karatsuba[static_cast<size_t>(t)] - static_cast<double>(exact)));
            // The tolerance grows with n because more products are summed per term.
            EXPECT_NEAR(direct[static_cast<size_t>(t)], static_cast<double>(exact), 1e-12 * n)
                << "n " << n;
        }
        EXPECT_LT(worst, 1e-12 * n) << "n " << n;
        if (n <= 16) // no split: the same sums in the same order
        {
            EXPECT_EQ(karatsuba, direct) << "n " << n;
        }
        // The final slot of the 2n-value buffer lies past the 2n - 1 real terms, and both routines
        // must still write it as zero.
        EXPECT_EQ(karatsuba[2 * static_cast<size_t>(n) - 1], 0.0) << "n " << n;
        EXPECT_EQ(direct[2 * static_cast<size_t>(n) - 1], 0.0) << "n " << n;
    }
}

TEST(ConvolverProduct, KaratsubaOfUnitImpulseReproducesTheOtherFactor)
{
    // An impulse at index 3 shifts b by three. The expected result is result[t] = b[t - 3] for 3 ≤
    // t < 259 and zero everywhere else, including the first three slots and the tail.
    const int32 n = 256;
    Signal a(n, 0.0);
    a[3] = 1.0;
    const Signal b = randomSignal(n, 5);
    Signal result(2 * n), scratch(2 * n);
    ConvolverTestAccess::karatsuba(result.data(), a.data(), b.data(), n, scratch.data());
    for (int32 t = 0; t < 2 * n; ++t)
    {
        const double expected = (t >= 3 && t < n + 3) ? b[static_cast<size_t>(t - 3)] : 0.0;
        EXPECT_NEAR(result[static_cast<size_t>(t)], expected, 1e-15) << t;
    }
}

// The kernel copy chosen while the test program's statics are initialised: it must be the one
// chosen later, whatever the order in which the statics of the program run.
const Kernels* const kKernelsChosenAtStart = &Kernels::active();

// Compares raw bytes, so unlike == it tells -0.0 from 0.0 and treats identical NaNs as equal.
bool sameBits(const Signal& x, const Signal& y)
{
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
}

TEST(ConvolverProduct, KernelCopyIsChosenOnceAndIsTheAvx2OneWhereItRuns)
{
    // avx2() returns null when that copy is not available, and the baseline copy is expected in
    // that case.
    const Kernels* expected = Kernels::avx2() ? Kernels::avx2() : &Kernels::baseline();
    EXPECT_EQ(&Kernels::active(), expected);
    // The pointer taken during static initialisation must match the one taken now, so the choice
    // is made once.
    EXPECT_EQ(kKernelsChosenAtStart, expected);
}

// Both copies round every operation the same way (no fused multiply-add), so the processor
// never changes the output: called one by one, they must give the same bits.
TEST(ConvolverProduct, Avx2AndBaselineCopiesGiveTheSameBits)
{
    const Kernels* avx2 = Kernels::avx2();
    if (!avx2)
        GTEST_SKIP() << "the processor has no AVX2";
    const Kernels& baseline = Kernels::baseline();

    // 8: the generic direct product; 16: the vector leaf; from 32 on: Karatsuba's recursion.
    for (int32 n : {8, 16, 32, 256, 4096})
    {
        const Signal a = randomSignal(static_cast<size_t>(n), 11u + static_cast<unsigned>(n));
        const Signal b = randomSignal(static_cast<size_t>(n), 13u * static_cast<unsigned>(n));
        Signal viaBaseline(2 * static_cast<size_t>(n)), viaAvx2(2 * static_cast<size_t>(n));
        Signal scratch(2 * static_cast<size_t>(n));
        baseline.karatsubaProduct(viaBaseline.data(), a.data(), b.data(), n, scratch.data());
        avx2->karatsubaProduct(viaAvx2.data(), a.data(), b.data(), n, scratch.data());
        EXPECT_TRUE(sameBits(viaBaseline, viaAvx2)) << "Karatsuba, n " << n;
        baseline.directProduct(viaBaseline.data(), a.data(), b.data(), n);
        avx2->directProduct(viaAvx2.data(), a.data(), b.data(), n);
        EXPECT_TRUE(sameBits(viaBaseline, viaAvx2)) << "direct, n " << n;
    }

    // Bin counts with and without a remainder after the vector loop.
    for (int32 bins : {1, 3, 513})
    {
        // Each bin takes two doubles, so the counts 1, 3 and 513 give 2, 6 and 1026 values.
        const size_t values = 2 * static_cast<size_t>(bins);
        const Signal a = randomSignal(values, 17u + static_cast<unsigned>(bins));
        const Signal b = randomSignal(values, 19u + static_cast<unsigned>(bins));
        const Signal start = randomSignal(values, 23u + static_cast<unsigned>(bins));
        Signal viaBaseline(values), viaAvx2(values);
        baseline.multiplySpectra(viaBaseline.data(), a.data(), b.data(), bins);
        avx2->multiplySpectra(viaAvx2.data(), a.data(), b.data(), bins);
        EXPECT_TRUE(sameBits(viaBaseline, viaAvx2)) << "product, bins " << bins;
        // Both copies accumulate onto the same starting values. The last check confirms that the
        // accumulation actually changed them.
        viaBaseline = start;
        viaAvx2 = start;
        baseline.multiplyAddSpectra(viaBaseline.data(), a.data(), b.data(), bins);
        avx2->multiplyAddSpectra(viaAvx2.data(), a.data(), b.data(), bins);
        EXPECT_TRUE(sameBits(viaBaseline, viaAvx2)) << "product added, bins " << bins;
        EXPECT_FALSE(sameBits(viaBaseline, start)) << "bins " << bins;
    }
}

//------------------------------------------------------------------------
// Kernel set-up
//------------------------------------------------------------------------
TEST(ConvolverKernel, BlockLengthIsTheNextPowerOfTwo)
{
    // The block length is the smallest power of two at or above the kernel length, the overlap is
    // one less, and the latency equals the block length. Example: 511 taps give 512, an overlap of
    // 511 and a latency of 512.
    const struct
    {
        int32 length;
        int32 blockLength;
    } cases[] = {{1, 1}, {2, 2}, {3, 4}, {511, 512}, {512, 512}, {1024, 1024}, {1025, 2048}};
    for (const auto& tc : cases)
    {
        auto conv = Steinberg::owned(new Convolver(1, 1));
        // Before any kernel is set, the latency is 0.
        EXPECT_EQ(conv->getLatency(), 0);
        const Signal k = randomSignal(static_cast<size_t>(tc.length), 3);
        conv->setKernel(k.data(), tc.length, nullptr);
        EXPECT_EQ(conv->blockLength, tc.blockLength) << tc.length;
        EXPECT_EQ(conv->overlapLength, tc.blockLength - 1) << tc.length;
        EXPECT_EQ(conv->getLatency(), tc.blockLength) << tc.length;
        EXPECT_EQ(conv->kernels[0][tc.length - 1], k.back());
        // The copied kernel is zero-padded from its last tap up to the block length.
        for (int32 j = tc.length; j < tc.blockLength; ++j)
            EXPECT_EQ(conv->kernels[0][j], 0.0) << tc.length << " " << j;
    }
}

TEST(ConvolverKernel, BothFormsCopyTheKernelsWithTheirGains)
{
    // In the flat form, channel c's taps start at flat + c × length. Gains are multiplied into the
    // copies: 0.5 × {1, 2, 3} gives {0.5, 1, 1.5}, and 2 × {-1, -2, -3} gives {-2, -4, -6}. The
    // fourth entry is padding up to block length 4.
    Signal flat = {1.0, 2.0, 3.0, -1.0, -2.0, -3.0};
    Signal ch0 = {1.0, 2.0, 3.0};
    Signal ch1 = {-1.0, -2.0, -3.0};
    const double* perChannel[] = {ch0.data(), ch1.data()};
    const double gains[] = {0.5, 2.0};

    // The second constructor argument is the channel count, as in makeConvolver. The first
    // argument differs between a and b, and the results must not.
    auto a = Steinberg::owned(new Convolver(1, 2));
    auto b = Steinberg::owned(new Convolver(2, 2));
    a->setKernel(flat.data(), 3, gains);
    b->setKernel(perChannel, 3, gains);
    // The caller's arrays may go away.
    std::fill(flat.begin(), flat.end(), 99.0);
    std::fill(ch0.begin(), ch0.end(), 99.0);

    const double expected[2][4] = {{0.5, 1.0, 1.5, 0.0}, {-2.0, -4.0, -6.0, 0.0}};
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(a->kernelGains[c], gains[c]);
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_EQ(a->kernels[c][j], expected[c][j]) << c << " " << j;
            EXPECT_EQ(b->kernels[c][j], expected[c][j]) << c << " " << j;
        }
    }

    // Null gains mean a gain of 1.0, and the kernel is copied unscaled.
    auto unity = Steinberg::owned(new Convolver(3, 1));
    unity->setKernel(ch1.data(), 3, nullptr);
    EXPECT_EQ(unity->kernelGains[0], 1.0);
    EXPECT_EQ(unity->kernels[0][2], -3.0);
}

TEST(ConvolverKernel, NullKernelOrEmptyLengthChangesNothing)
{
    // A null kernel of either form, or a length of zero or below, leaves no kernel and a block
    // length of 0. After a valid kernel, an empty one keeps the earlier kernel.
    auto conv = Steinberg::owned(new Convolver(1, 1));
    const double k[] = {1.0, 2.0};
    conv->setKernel(static_cast<const double*>(nullptr), 2, nullptr);
    conv->setKernel(static_cast<const double* const*>(nullptr), 2, nullptr);
    conv->setKernel(k, 0, nullptr);
    conv->setKernel(k, -4, nullptr);
    EXPECT_EQ(conv->blockLength, 0);
    EXPECT_FALSE(conv->kernels);

    conv->setKernel(k, 2, nullptr);
    conv->setKernel(k, 0, nullptr);
    EXPECT_EQ(conv->blockLength, 2);
    EXPECT_EQ(conv->kernels[0][1], 2.0);
}

//------------------------------------------------------------------------
// Signal path
//------------------------------------------------------------------------
TEST(ConvolverSignal, ImpulseGivesTheScaledKernelAfterTheLatency)
{
    // 300 taps round up to a block length of 512, which is also the latency.
    const Signal kernel = randomSignal(300, 11); // N = 512
    const double gain = 0.75;
    auto conv = makeConvolver(1, {kernel}, &gain, 256);
    Signal x(2048, 0.0);
    x[0] = 1.0;
    const Signal y = runSplit(*conv, {x}, {256}, false)[0];
    for (size_t t = 0; t < y.size(); ++t)
    {
        const double expected =
            (t >= 512 && t < 512 + kernel.size()) ? gain * kernel[t - 512] : 0.0;
        ASSERT_NEAR(y[t], expected, 1e-15) << t;
    }
}

TEST(ConvolverSignal, OneTapKernelIsAOneSampleDelay)
{
    // A single tap gives block length 1, latency 1 and no overlap, so y[0] = 0 and y[t] = -2·x[t -
    // 1].
    const double k[] = {-2.0};
    auto conv = Steinberg::owned(new Convolver(1, 1));
    conv->setKernel(k, 1, nullptr);
    conv->setBlockSize(8);
    conv->prepare();
    EXPECT_EQ(conv->getLatency(), 1);
    EXPECT_EQ(conv->overlapLength, 0);
    const Signal x = randomSignal(50, 2);
    // The call sizes 3, 1 and 8 mix short calls with one equal to the prepared block size.
    const Signal y = runSplit(*conv, {x}, {3, 1, 8}, false)[0];
    EXPECT_EQ(y[0], 0.0);
    for (size_t t = 1; t < x.size(); ++t)
        EXPECT_DOUBLE_EQ(y[t], -2.0 * x[t - 1]) << t;
}

struct SplitCase
{
    const char* name;
    int32 kernelLength;
    std::vector<int32> splits;
    bool inPlace;
};

class ConvolverSplit : public ::testing::TestWithParam<SplitCase>
{
};

// The output is the direct convolution delayed by N, however the input is divided into calls.
TEST_P(ConvolverSplit, OutputIsTheDelayedDirectConvolution)
{
    const SplitCase& tc = GetParam();
    const Signal k0 = randomSignal(static_cast<size_t>(tc.kernelLength), 21);
    const Signal k1 = randomSignal(static_cast<size_t>(tc.kernelLength), 22);
    const double gains[] = {1.0, -0.5};
    // The block size is set to the largest call size, so no call exceeds what prepare allowed for.
    const int32 maxBlock = *std::max_element(tc.splits.begin(), tc.splits.end());
    auto conv = makeConvolver(2, {k0, k1}, gains, maxBlock);
    const int32 n = conv->getLatency();

    // 5N + 777 samples cover several blocks and end partway through one.
    const size_t total = static_cast<size_t>(5 * n + 777);
    const std::vector<Signal> x = {randomSignal(total, 31), randomSignal(total, 32)};
    const std::vector<Signal> y = runSplit(*conv, x, tc.splits, tc.inPlace);

    const Signal ref0 = referenceConvolution(x[0], k0, gains[0], n);
    const Signal ref1 = referenceConvolution(x[1], k1, gains[1], n);
    // The tolerance grows with the square root of the kernel length, since rounding errors add up
    // over the taps.
    const double tolerance = 1e-12 * std::sqrt(static_cast<double>(tc.kernelLength)) * 10.0;
    EXPECT_LT(maxAbsDiff(y[0], ref0), tolerance);
    EXPECT_LT(maxAbsDiff(y[1], ref1), tolerance);
    // The first N output samples must be exactly zero, not merely small.
    for (int32 t = 0; t < n; ++t)
        ASSERT_EQ(y[0][static_cast<size_t>(t)], 0.0) << t;
}

// The cases include a kernel of 16 taps ("Direct16") and one of 1025 taps, which needs a block
// length of 2048.
INSTANTIATE_TEST_SUITE_P(Splits, ConvolverSplit,
                         ::testing::Values(SplitCase{"OneCallPerSample", 100, {1}, false},
                                           SplitCase{"OddSizes", 300, {7, 13, 1, 129}, false},
                                           SplitCase{"ExactlyN", 512, {512}, false},
                                           SplitCase{"LongerThanN", 200, {1000, 3}, false},
                                           SplitCase{"ManyBlocksPerCall", 33, {500, 17}, false},
                                           SplitCase{"Direct16", 16, {5, 40}, false},
                                           SplitCase{"InPlaceOdd", 300, {7, 13, 1, 129}, true},
                                           SplitCase{"InPlaceLongerThanN", 1000, {3000, 1}, true},
                                           SplitCase{"Length1025", 1025, {64}, false}),
                         [](const ::testing::TestParamInfo<SplitCase>& test) {
                             return test.param.name;
                         });

TEST(ConvolverSignal, ResetSilencesUntilTheNextBlockAndDropsThePast)
{
    const Signal kernel = randomSignal(64, 51); // N = 64
    auto conv = makeConvolver(1, {kernel}, nullptr, 64);
    Signal x = randomSignal(64 * 5 + 10, 52);
    runSplit(*conv, {x}, {64}, false); // fill counts now stand 10 samples into a block

    conv->reset();
    // Silence after the reset: nothing from before may come out.
    const Signal silence(64 * 4, 0.0);
    // Calls of 20 samples do not line up with the 64-sample blocks.
    const Signal y = runSplit(*conv, {silence}, {20}, false)[0];
    for (double v : y)
        ASSERT_EQ(v, 0.0);

    // Block boundaries did not move: a new impulse right after the reset comes out N samples
    // plus the rest of the current block later.
    conv->reset();
    Signal impulse(64 * 3, 0.0);
    impulse[0] = 1.0;
    const Signal z = runSplit(*conv, {impulse}, {64}, false)[0];
    for (size_t t = 0; t < z.size(); ++t)
    {
        const double expected = (t >= 64 && t - 64 < kernel.size()) ? kernel[t - 64] : 0.0;
        ASSERT_NEAR(z[t], expected, 1e-15) << t;
    }
}

TEST(ConvolverSignal, BypassedBlockHoldsItsState)
{
    const Signal kernel = randomSignal(32, 61);
    // Bypass is requested by setting its parameter to 1.0 before any audio is processed.
    auto conv = makeConvolver(1, {kernel}, nullptr, 512);
    conv->setParameter(kBypassParamIndex, 1.0, false, false);
    // Run the crossfade to its end, then a little more.
    const Signal fade = randomSignal(kFadeSamples48k + 500, 62);
    runSplit(*conv, {fade}, {512}, false);
    ASSERT_EQ(conv->bypassFadeState, 0);
    const int32 fill = conv->fillCounts[0];

    Signal in = randomSignal(100, 63), out(100, 0.0);
    double* ip = in.data();
    double* op = out.data();
    conv->processDouble(&ip, &op, 100);
    // While bypassed, the fill count stays put, so the block's place in its buffer does not move.
    EXPECT_EQ(conv->fillCounts[0], fill);
    EXPECT_EQ(out, in); // pass-through
}

TEST(ConvolverLifecycle, ReleaseTwiceAndUnpreparedAreHarmless)
{
    auto conv = Steinberg::owned(new Convolver(1, 1));
    // Releasing before anything was allocated must still return 0.
    EXPECT_EQ(conv->releaseResources(), 0);
    const double k[] = {1.0, 0.5, 0.25};
    conv->setKernel(k, 3, nullptr);
    EXPECT_EQ(conv->releaseResources(), 0);

    // Processing without preparation gives silence.
    Signal in = randomSignal(16, 71), out(16, 1.0);
    double* ip = in.data();
    double* op = out.data();
    // Unprepared processing returns 0 and overwrites the outputs, which started at 1.0, with
    // zeros.
    EXPECT_EQ(conv->processDouble(&ip, &op, 16), 0);
    for (double v : out)
        EXPECT_EQ(v, 0.0);

    conv->setBlockSize(16);
    EXPECT_EQ(conv->prepare(), 0);
    EXPECT_EQ(conv->prepare(), 0); // prepared again: rebuilt, not leaked
    EXPECT_EQ(conv->releaseResources(), 0);
    EXPECT_EQ(conv->releaseResources(), 0);
    EXPECT_EQ(conv->productCable, nullptr);
    EXPECT_EQ(conv->fillCounts, nullptr);
    // Release frees the product cable and the fill counts but keeps the kernel: 3 taps still give
    // block length 4.
    EXPECT_EQ(conv->blockLength, 4);
    EXPECT_TRUE(conv->kernels);
}

TEST(ConvolverLifecycle, LongerKernelAfterPrepareRebuildsTheBlockState)
{
    // Prepared with a one-tap kernel (N = 1), then given 700 taps (N = 1024) with no further
    // prepare call. Processing must still follow the new length.
    auto conv = makeConvolver(1, {Signal{1.0}}, nullptr, 64);
    const Signal longer = randomSignal(700, 81); // N = 1024
    conv->setKernel(longer.data(), 700, nullptr);
    EXPECT_EQ(conv->getLatency(), 1024);
    Signal x(4096, 0.0);
    x[0] = 1.0;
    const Signal y = runSplit(*conv, {x}, {64}, false)[0];
    EXPECT_LT(maxAbsDiff(y, referenceConvolution(x, longer, 1.0, 1024)), 1e-13);
}

//------------------------------------------------------------------------
// Frequency-domain product
//------------------------------------------------------------------------
double peakOf(const Signal& x)
{
    // The largest magnitude in the signal, used to make tolerances relative to the size of the
    // output.
    double peak = 0.0;
    for (double v : x)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

TEST(ConvolverPartitions, LengthChoiceAndFallback)
{
    // A running length of 0 means the whole-block product, which is the only case that has a
    // product cable. Requests are honoured only when they are powers of two below N: 8 is refused
    // here, while 16 is accepted in the ShortestPartition case.
    const struct
    {
        int32 kernelLength;
        int32 requested;
        int32 running; // 0: the whole-block product
    } cases[] = {
        {64, Convolver::kAutomaticPartition, 0},  // short kernels: Karatsuba
        {65, Convolver::kAutomaticPartition, 64}, // N = 128
        {511, Convolver::kAutomaticPartition, 256},
        {1024, Convolver::kAutomaticPartition, 512},
        {4096, Convolver::kAutomaticPartition, 512},
        {4096, 0, 0},
        {4096, 256, 256},
        {64, 32, 32},   // P = N / 2, the longest that keeps the latency at N
        {64, 64, 0},    // P = N: not possible, whole-block product
        {64, 8, 0},     // below the shortest partition
        {1024, 100, 0}, // not a power of two
    };
    for (const auto& tc : cases)
    {
        const Signal k = randomSignal(static_cast<size_t>(tc.kernelLength), 5);
        auto conv = Steinberg::owned(new Convolver(1, 2));
        conv->setPartitionLength(tc.requested);
        conv->setKernel(std::vector<const double*>{k.data(), k.data()}.data(), tc.kernelLength,
                        nullptr);
        // The partition length reads 0 until prepare runs, and again after releaseResources.
        EXPECT_EQ(conv->getPartitionLength(), 0);
        conv->prepare();
        EXPECT_EQ(conv->getPartitionLength(), tc.running)
            << tc.kernelLength << " asked " << tc.requested;
        EXPECT_EQ(conv->productCable != nullptr, tc.running == 0);
        // The latency stays N whatever the partition length.
        EXPECT_EQ(conv->getLatency(), conv->blockLength);
        conv->releaseResources();
        EXPECT_EQ(conv->getPartitionLength(), 0);
    }
}

struct PartitionCase
{
    const char* name;
    int32 kernelLength;
    int32 partitionLength;
    std::vector<int32> splits;
    bool inPlace;
};

class ConvolverPartitionSplit : public ::testing::TestWithParam<PartitionCase>
{
};

// The delayed direct convolution within 1e-12 of the peak, and bit for bit the same samples
// however the input is divided into calls: the work is spread over the calls, but every sum is
// formed in the same order.
TEST_P(ConvolverPartitionSplit, DelayedDirectConvolutionWhateverTheCalls)
{
    const PartitionCase& tc = GetParam();
    const Signal k0 = randomSignal(static_cast<size_t>(tc.kernelLength), 121);
    const Signal k1 = randomSignal(static_cast<size_t>(tc.kernelLength), 122);
    const double gains[] = {0.25, -2.0};
    // Here setKernel comes before setPartitionLength, the reverse of the order in
    // LengthChoiceAndFallback. The requested length must hold in either order.
    auto make = [&] {
        auto conv = Steinberg::owned(new Convolver(1, 2));
        conv->setKernel(std::vector<const double*>{k0.data(), k1.data()}.data(), tc.kernelLength,
                        gains);
        conv->setPartitionLength(tc.partitionLength);
        conv->setBlockSize(512);
        conv->prepare();
        return conv;
    };
    auto conv = make();
    ASSERT_EQ(conv->getPartitionLength(), tc.partitionLength);
    const int32 n = conv->getLatency();

    // 4N + 1111 samples span several blocks and end partway through one.
    const size_t total = static_cast<size_t>(4 * n + 1111);
    const std::vector<Signal> x = {randomSignal(total, 131), randomSignal(total, 132)};
    const std::vector<Signal> y = runSplit(*conv, x, tc.splits, tc.inPlace);
    const Signal ref[] = {referenceConvolution(x[0], k0, gains[0], n),
                          referenceConvolution(x[1], k1, gains[1], n)};
    for (size_t c = 0; c < 2; ++c)
    {
        // The bound is relative to the reference peak, because the partitioned sums carry FFT
        // rounding.
        EXPECT_LT(maxAbsDiff(y[c], ref[c]), 1e-12 * peakOf(ref[c])) << "channel " << c;
        for (int32 t = 0; t < n; ++t)
            ASSERT_EQ(y[c][static_cast<size_t>(t)], 0.0) << t;
    }

    // A fresh block takes the whole input in one call. EXPECT_EQ on the vectors demands the same
    // values as the split run.
    auto whole = make();
    const std::vector<Signal> oneCall = runSplit(*whole, x, {static_cast<int32>(total)}, false);
    EXPECT_EQ(y[0], oneCall[0]);
    EXPECT_EQ(y[1], oneCall[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Partitions, ConvolverPartitionSplit,
    ::testing::Values(PartitionCase{"ShortestPartition", 64, 16, {1, 5, 16, 40}, false},
                      PartitionCase{"TwoPartitions", 1000, 512, {32}, false},
                      PartitionCase{"HilbertLength", 511, 128, {256, 7, 100}, false},
                      PartitionCase{"DiffuserAt192k", 4096, 512, {32}, false},
                      PartitionCase{"SmallPartitionsOddCalls", 3000, 64, {7, 13, 1, 129}, false},
                      PartitionCase{"CallsLongerThanN", 700, 128, {3000, 1}, true},
                      PartitionCase{"InPlaceOdd", 1025, 256, {7, 13, 1, 129}, true}),
    [](const ::testing::TestParamInfo<PartitionCase>& caseInfo) { return caseInfo.param.name; });

TEST(ConvolverPartitions, FloatEntryRoundsTheDoubleResult)
{
    const Signal kernel = randomSignal(900, 141);
    auto d = makeConvolver(1, {kernel}, nullptr, 64);
    // One channel with sample size 0 uses the float entry. 900 taps give N = 1024, and the
    // assertion checks that a partitioned product was chosen.
    auto f = Steinberg::owned(new Convolver(2, 1));
    f->setKernel(kernel.data(), 900, nullptr);
    f->setSampleSize(0);
    f->prepare();
    ASSERT_GT(f->getPartitionLength(), 0);

    Signal x = randomSignal(5000, 142);
    // Rounding the input to float first gives both blocks identical input values. The float output
    // must then equal the double output rounded to float.
    for (double& v : x)
        v = static_cast<float>(v);
    const Signal yd = runSplit(*d, {x}, {64, 37}, false)[0];
    std::vector<float> xf(x.begin(), x.end());
    // Calls of 50 samples, with the last call shortened to whatever remains.
    for (size_t pos = 0; pos < x.size(); pos += 50)
    {
        float* io = xf.data() + pos; // in place
        f->processFloat(&io, &io, static_cast<int32>(std::min<size_t>(50, x.size() - pos)));
    }
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_EQ(xf[t], static_cast<float>(yd[t])) << t;
}

// A reset anywhere in a partition, with part of the previous partition's products already
// summed: silence until new input arrives, and new input comes out exactly N samples later.
TEST(ConvolverPartitions, ResetDropsEveryPartitionInWork)
{
    const Signal kernel = randomSignal(1024, 151);
    auto conv = makeConvolver(1, {kernel}, nullptr, 64);
    // Changing the partition length after the first prepare takes a second prepare to rebuild with
    // 256.
    conv->setPartitionLength(256); // four partitions
    conv->prepare();
    ASSERT_EQ(conv->getPartitionLength(), 256);
    // Each offset ends the earlier run at a different position inside the 256-sample partitions.
    for (int32 offset : {0, 1, 100, 255})
    {
        Signal x = randomSignal(static_cast<size_t>(3000 + offset), 152);
        runSplit(*conv, {x}, {64}, false);
        conv->reset();
        const Signal silence(3000, 0.0);
        const Signal y = runSplit(*conv, {silence}, {33}, false)[0];
        for (double v : y)
            ASSERT_EQ(v, 0.0) << "offset " << offset;

        conv->reset();
        Signal impulse(2500, 0.0);
        impulse[0] = 1.0;
        const Signal z = runSplit(*conv, {impulse}, {50}, false)[0];
        for (size_t t = 0; t < z.size(); ++t)
        {
            // New input must come out exactly N = 1024 samples later, whatever the offset.
            const double expected = t >= 1024 && t - 1024 < kernel.size() ? kernel[t - 1024] : 0.0;
            ASSERT_NEAR(z[t], expected, 1e-15) << "offset " << offset << " t " << t;
        }
    }
}

TEST(ConvolverPartitions, NewKernelOfTheSameLengthTakesEffect)
{
    // The same length keeps block length 512. The new kernel and its gain of 3 must replace the
    // old ones without another prepare.
    const Signal first = randomSignal(512, 161);
    const Signal second = randomSignal(512, 162);
    auto conv = makeConvolver(1, {first}, nullptr, 64);
    ASSERT_GT(conv->getPartitionLength(), 0);
    const double gain = 3.0;
    conv->setKernel(second.data(), 512, &gain);
    const Signal x = randomSignal(3000, 163);
    const Signal y = runSplit(*conv, {x}, {64}, false)[0];
    const Signal ref = referenceConvolution(x, second, gain, 512);
    EXPECT_LT(maxAbsDiff(y, ref), 1e-12 * peakOf(ref));
}

// A NaN sample spoils the spectra of the two input partitions that hold it, so up to N + P
// output samples, and nothing after them.
TEST(ConvolverPartitions, NonFiniteInputPassesWithItsPartitions)
{
    const Signal kernel = randomSignal(1024, 181);
    auto conv = makeConvolver(1, {kernel}, nullptr, 64);
    // 1024 taps give an automatic partition length of 512.
    const int32 p = conv->getPartitionLength();
    ASSERT_EQ(p, 512);
    Signal x = randomSignal(8192, 182);
    x[1000] = std::numeric_limits<double>::quiet_NaN();
    const Signal y = runSplit(*conv, {x}, {64}, false)[0];
    // The NaN is zeroed for the reference, so every sample outside the spoiled range is checked
    // against finite values.
    x[1000] = 0.0;
    const Signal ref = referenceConvolution(x, kernel, 1.0, 1024);
    // The partition holding sample 1000 starts at 512; its result and the next one's are read
    // from 512 + N on.
    const size_t first = 512 + 1024, last = first + 1024 + 512;
    for (size_t t = 0; t < y.size(); ++t)
    {
        if (t >= first && t < last)
            ASSERT_TRUE(std::isnan(y[t])) << t;
        else
            ASSERT_NEAR(y[t], ref[t], 1e-12 * peakOf(ref)) << t;
    }
}

TEST(ConvolverPartitions, ProcessingDoesNotAllocate)
{
    const Signal kernel = randomSignal(4096, 171);
    // Two channels of 4096 taps, prepared for calls of 32 samples.
    auto conv = makeConvolver(2, {kernel, kernel}, nullptr, 32);
    ASSERT_GT(conv->getPartitionLength(), 0);
    std::vector<Signal> x = {randomSignal(10000, 172), randomSignal(10000, 173)};
    double* in[] = {x[0].data(), x[1].data()};
    // Only whole 32-sample calls are made: 312 of them, the last starting at 9952.
    for (int32 pos = 0; pos + 32 <= 10000; pos += 32)
    {
        double* io[] = {in[0] + pos, in[1] + pos};
        EXPECT_NO_ALLOCATION(conv->processDouble(io, io, 32));
    }
    EXPECT_NO_ALLOCATION(conv->reset());
    // The float call is 2500 samples long, far more than the prepared block size of 32. Both
    // channels point at the same buffer, and no allocation may happen.
    std::vector<float> f(5000, 0.25f);
    float* fp[] = {f.data(), f.data()};
    EXPECT_NO_ALLOCATION(conv->processFloat(fp, fp, 2500));
}

} // namespace
} // namespace DSPLib
} // namespace TOLVEK
