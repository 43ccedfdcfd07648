#pragma once
// The numeric inner loops of the block convolution: the Karatsuba block product and the spectrum
// products of the partitioned convolution.
//
// They are compiled twice, once for processors with AVX2 and once for the x86-64 baseline, and
// the copy to run is chosen once by asking the processor (no loader support needed, so the choice
// works the same in a Linux or a Windows module and in every sanitizer build). Both copies do
// the same operations in the same order and neither fuses a multiply with an add, so they give
// the same results to the bit: the processor a host runs on changes the speed, never the output.

#include "pluginterfaces/base/ftypes.h"

namespace TOLVEK {
namespace DSPLib {

using Steinberg::int32;

struct Kernels
{
    // Full linear convolution of a[0..n-1] and b[0..n-1] into result[0..2n-1] (the last value
    // is 0), term by term.
    void (*directProduct)(double* result, const double* a, const double* b, int32 n);
    // The same by Karatsuba's recursion, for n a power of two; scratch holds at least 2n values.
    void (*karatsubaProduct)(double* result, const double* a, const double* b, int32 n,
                             double* scratch);
    // sum = a * b and sum += a * b, bin by bin: complex bins, the real and the imaginary part
    // next to each other. The three arrays do not overlap.
    void (*multiplySpectra)(double* sum, const double* a, const double* b, int32 bins);
    void (*multiplyAddSpectra)(double* sum, const double* a, const double* b, int32 bins);

    // The copy every processor runs.
    static const Kernels& baseline();
    // The AVX2 copy, or null where the processor (or its operating system) lacks AVX2.
    static const Kernels* avx2();
    // The copy for this processor. The processor is asked on the first call only; any thread
    // may call this, at any time, including during static initialisation.
    static const Kernels& active();
};

} // namespace DSPLib
} // namespace TOLVEK
