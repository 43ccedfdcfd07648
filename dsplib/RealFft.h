#pragma once
// Fourier transform of real signals of one fixed length, through FFTW. A spectrum is held as
// size / 2 + 1 complex bins (0 to the Nyquist bin), each as its real and imaginary part next to
// each other: 2 * (size / 2 + 1) doubles.
//
// Making and destroying the plans takes a process-wide lock: FFTW's planner keeps global state,
// and hosts create and activate plug-in instances on several threads at once. Plans are made in
// FFTW_ESTIMATE mode, without timing anything, so the same length always gets the same plan and
// the same rounding; FFTW's twiddle factors come from dsplib's own sine and cosine
// (PortableMath.h), so they are the same on every platform too. Running a transform allocates
// nothing and takes no lock; transforms of different arrays may run on any threads at once.
//
// Every array handed to forward and inverse must be aligned to kAlignment bytes (allocate gives
// such arrays; offsets into them must keep it): FFTW's vector code depends on the alignment the
// plan was made for.

#include "pluginterfaces/base/ftypes.h"

#include <cstddef>
#include <memory>

struct fftw_plan_s;

namespace TOLVEK {
namespace DSPLib {

using Steinberg::int32;

class RealFft
{
public:
    static constexpr std::size_t kAlignment = 64;

    // size: a power of two, at least 2. Plans both directions; isValid tells whether it worked.
    explicit RealFft(int32 size);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    bool isValid() const { return forwardPlan && inversePlan; }
    int32 getSize() const { return size; }

    // time[0..size-1] -> spectrum; time is left as it was.
    void forward(const double* time, double* spectrum) const;
    // spectrum -> time[0..size-1], unscaled: inverse(forward(x)) = size * x. The spectrum is
    // overwritten.
    void inverse(double* spectrum, double* time) const;

    // count doubles, zeroed, aligned to kAlignment; release with freeAligned.
    static double* allocateAligned(std::size_t count);
    static void freeAligned(double* buffer);
    // Owner of a block from allocateAligned.
    struct AlignedDeleter
    {
        void operator()(double* buffer) const { freeAligned(buffer); }
    };
    using AlignedBuffer = std::unique_ptr<double[], AlignedDeleter>;

private:
    fftw_plan_s* forwardPlan = nullptr;
    fftw_plan_s* inversePlan = nullptr;
    int32 size = 0;
};

} // namespace DSPLib
} // namespace TOLVEK
