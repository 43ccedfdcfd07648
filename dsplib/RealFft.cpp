#include "dsplib/RealFft.h"

#include "dsplib/PortableMath.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <new>

namespace TOLVEK {
namespace DSPLib {

namespace {

// FFTW's planner and plan destruction are not thread-safe; only the execution of a plan is.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// RealFft objects that have planned (guarded by plannerLock). When the last one goes, FFTW's
// planner gives back the memory it keeps between plans, so a module unloaded after its last
// instance was deactivated leaves nothing of FFTW's behind.
int plannedTransforms = 0;

} // namespace

double* RealFft::allocateAligned(std::size_t count)
{
    if (count == 0)
        count = 1;
    void* memory = ::operator new(count * sizeof(double), std::align_val_t(kAlignment));
    std::memset(memory, 0, count * sizeof(double));
    return static_cast<double*>(memory);
}

void RealFft::freeAligned(double* buffer)
{
    if (buffer)
        ::operator delete(buffer, std::align_val_t(kAlignment));
}

RealFft::RealFft(int32 length)
{
    if (length < 2 || (length & (length - 1)) != 0)
        return;
    size = length;
    // The arrays only give the planner the alignment of the ones it will be run on: FFTW_ESTIMATE
    // neither reads nor writes them.
    // Held by owners, so that the first is freed when the second cannot be had.
    AlignedBuffer timeOwner(allocateAligned(static_cast<std::size_t>(length)));
    AlignedBuffer spectrumOwner(allocateAligned(static_cast<std::size_t>(length + 2)));
    double* time = timeOwner.get();
    fftw_complex* bins = reinterpret_cast<fftw_complex*>(spectrumOwner.get());
    {
        std::lock_guard<std::mutex> guard(plannerLock());
        forwardPlan = fftw_plan_dft_r2c_1d(length, time, bins, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        inversePlan = fftw_plan_dft_c2r_1d(length, bins, time, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        ++plannedTransforms;
    }
}

RealFft::~RealFft()
{
    if (size == 0)
        return; // never planned
    std::lock_guard<std::mutex> guard(plannerLock());
    if (forwardPlan)
        fftw_destroy_plan(forwardPlan);
    if (inversePlan)
        fftw_destroy_plan(inversePlan);
    if (--plannedTransforms == 0)
        fftw_cleanup();
}

void RealFft::forward(const double* time, double* spectrum) const
{
    // The plan preserves its input (FFTW_PRESERVE_INPUT); FFTW's signature just lacks the const.
    fftw_execute_dft_r2c(forwardPlan, const_cast<double*>(time),
                         reinterpret_cast<fftw_complex*>(spectrum));
}

void RealFft::inverse(double* spectrum, double* time) const
{
    fftw_execute_dft_c2r(inversePlan, reinterpret_cast<fftw_complex*>(spectrum), time);
}

} // namespace DSPLib
} // namespace TOLVEK

// FFTW's calls of sin, cos and sincos, renamed in the copy of the library the module links (see
// dsplib/CMakeLists.txt). Defined here, beside the calls into FFTW, so that the linker has them
// whenever it takes in FFTW.
extern "C" {
void orbisan_fftw_sincos(double x, double* sine, double* cosine)
{
    TOLVEK::DSPLib::sinCosForTransforms(x, *sine, *cosine);
}

double orbisan_fftw_sin(double x)
{
    double sine = 0.0, cosine = 0.0;
    TOLVEK::DSPLib::sinCosForTransforms(x, sine, cosine);
    return sine;
}

double orbisan_fftw_cos(double x)
{
    double sine = 0.0, cosine = 0.0;
    TOLVEK::DSPLib::sinCosForTransforms(x, sine, cosine);
    return cosine;
}
}
