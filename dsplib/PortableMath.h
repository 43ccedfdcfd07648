#pragma once
// Functions of the C library that dsplib computes itself, so that they give the same bits on
// every platform, with every compiler and whatever state the host leaves the processor in.
//
// The C libraries round differently: glibc's and mingw-w64's sin, cos and pow disagree in the
// last place for about one argument in a thousand, and mingw-w64's pow and exp compute in the
// x87 unit, whose results then depend on the precision the calling thread has set (Windows
// starts threads at 53 bits; a host may set fewer). These use double-precision additions,
// multiplications and divisions only, each rounded as IEEE 754 prescribes (fused multiply-adds
// are off for the whole build), with double-double arithmetic wherever the last bit depends on
// it. Their results are correctly rounded but where the exact result lies within a tiny fraction
// of a unit in the last place (below 2^-12 of one) of halfway between two doubles, which happens
// for a few arguments in 100,000; subnormal results are within one unit.

namespace TOLVEK {
namespace DSPLib {

// sin x and cos x for |x| <= 1: the twiddle factors of FFTW (dsplib's build renames FFTW's calls
// of sin, cos and sincos to these; FFTW asks only for angles from 0 to pi / 4). Beyond |x| <= 1
// the C library's. Slow (a few hundred operations): made for planning, not for processing.
void sinCosForTransforms(double x, double& sine, double& cosine);

// 10^x and e^x, about as fast as the C library's pow and exp: fit for a sample loop. NaN gives
// NaN; results beyond the range of a double give infinity and 0.
double powerOfTen(double x);
double exponential(double x);

} // namespace DSPLib
} // namespace TOLVEK
