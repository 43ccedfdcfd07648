#include "dsplib/Kernels.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define ORBISAN_HAVE_AVX2_KERNELS 1
#else
#define ORBISAN_HAVE_AVX2_KERNELS 0
#endif

namespace TOLVEK {
namespace DSPLib {

namespace {

// Products shorter than this are computed directly.
constexpr int32 kKaratsubaThreshold = 30;

typedef double Vec4 __attribute__((vector_size(32)));

#if defined(__clang__)
#define ORBISAN_SHUFFLE4(lo, hi, i0, i1, i2, i3) __builtin_shufflevector(lo, hi, i0, i1, i2, i3)
#else
typedef long long Mask4 __attribute__((vector_size(32)));
#define ORBISAN_SHUFFLE4(lo, hi, i0, i1, i2, i3) __builtin_shuffle(lo, hi, Mask4{i0, i1, i2, i3})
#endif

namespace baselineCopy {
#define ORBISAN_KERNEL
#include "dsplib/KernelBodies.inc"
#undef ORBISAN_KERNEL
} // namespace baselineCopy

constexpr Kernels kBaseline = {baselineCopy::directProduct, baselineCopy::karatsubaProduct,
                               baselineCopy::multiplySpectra, baselineCopy::multiplyAddSpectra};

#if ORBISAN_HAVE_AVX2_KERNELS
// AVX2 and what it implies (AVX, SSE4.2, ...), but not FMA: a fused multiply-add rounds once
// where the baseline copy rounds twice.
namespace avx2Copy {
#define ORBISAN_KERNEL __attribute__((target("avx2")))
#include "dsplib/KernelBodies.inc"
#undef ORBISAN_KERNEL
} // namespace avx2Copy

constexpr Kernels kAvx2 = {avx2Copy::directProduct, avx2Copy::karatsubaProduct,
                           avx2Copy::multiplySpectra, avx2Copy::multiplyAddSpectra};

bool processorHasAvx2()
{
    // Initialises the compiler's processor model in case this runs before its own static
    // initialiser has; asking twice is harmless. "avx2" holds only where the operating system
    // also saves the 256-bit registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

} // namespace

const Kernels& Kernels::baseline()
{
    return kBaseline;
}

const Kernels* Kernels::avx2()
{
#if ORBISAN_HAVE_AVX2_KERNELS
    static const bool available = processorHasAvx2();
    return available ? &kAvx2 : nullptr;
#else
    return nullptr;
#endif
}

const Kernels& Kernels::active()
{
    static const Kernels& chosen = avx2() ? *avx2() : baseline();
    return chosen;
}

} // namespace DSPLib
} // namespace TOLVEK
