#pragma once
// Lorenz-attractor modulators: the Lorenz system integrated with the forward Euler method, one
// step per sample, put out as a slowly wandering chaotic signal.
//
// LorenzLFO (a Controller, one output): "Rate" (index 0, 0 to 10), "Depth" (index 1, 0 to 10),
// "Scale" (index 2, no range). Output = (x × Scale) × Depth while Scale is exactly
// kLorenzScale, else (y × Scale) × Depth.
// LorenzOSC (a Generator, any number of outputs): "Freq" (index 0, no range). Every output
// carries x × kLorenzScale.
//
// The time step per sample is Rate (or Freq) / sample rate. The Euler scheme diverges for steps
// above about 0.025 (and the Lorenz flow run backwards always does), after which the state would
// be infinite or NaN for good; the step is therefore kept within 0 to kLorenzMaxStep.
//
// The trajectory starts at x = y = z = 1 with the block and is never set back: prepare, reset
// and releaseResources leave it where it is.

#include "dsplib/DSPFunction.h"

namespace TOLVEK {
namespace DSPLib {

// The 32-bit float nearest 2.666, widened to 64 bits.
constexpr double kLorenzBeta = 2.6659998893737793;
// The 32-bit float nearest 0.05107, widened to 64 bits.
constexpr double kLorenzScale = 0.05107000097632408;
// Largest Euler step per sample (the scheme stays bounded up to about 0.025).
constexpr double kLorenzMaxStep = 0.02;

// The Lorenz system's state, its last derivative and the time step, shared by both blocks.
struct LorenzState
{
    double dx = 0.0;
    double dy = 0.0;
    double dz = 0.0;
    double dt = 0.0;
    double x = 1.0;
    double y = 1.0;
    double z = 1.0;
    double sigma = 10.0;
    double rho = 28.0;
    double beta = kLorenzBeta;

    // A run of steps on a copy of the state held in locals (registers), given back to the state
    // at its end by store.
    struct Steps
    {
        explicit Steps(const LorenzState& s)
            : dx(s.dx), dy(s.dy), dz(s.dz), dt(s.dt), x(s.x), y(s.y), z(s.z), sigma(s.sigma),
              rho(s.rho), beta(s.beta)
        {
        }
        // One forward Euler step of the Lorenz system, from the state before the step.
        void step()
        {
            dx = (y - x) * sigma;
            dy = (rho - z) * x - y;
            dz = x * y - z * beta;
            z = z + dz * dt;
            x = x + dx * dt;
            y = y + dy * dt;
        }
        void store(LorenzState& s) const
        {
            s.dx = dx;
            s.dy = dy;
            s.dz = dz;
            s.x = x;
            s.y = y;
            s.z = z;
        }
        double dx, dy, dz, dt, x, y, z;
        const double sigma, rho, beta;
    };
};

//------------------------------------------------------------------------
class LorenzLFO : public BlockProtocol<LorenzLFO, Controller>, public LorenzState
{
public:
    static constexpr int32 kRateIndex = 0;
    static constexpr int32 kDepthIndex = 1;
    static constexpr int32 kScaleIndex = 2;

    explicit LorenzLFO(int32 id);
    ~LorenzLFO() override;

    // The block's own work, without the process protocol (there are no inputs).
    template <typename T>
    int32 work(T** inputs, T** outputs, int32 numSamples);
};

//------------------------------------------------------------------------
class LorenzOSC : public BlockProtocol<LorenzOSC, Generator>, public LorenzState
{
public:
    static constexpr int32 kFreqIndex = 0;

    LorenzOSC(int32 id, int32 outputCount);
    ~LorenzOSC() override;

    // The block's own work, without the process protocol (there are no inputs).
    template <typename T>
    int32 work(T** inputs, T** outputs, int32 numSamples);
};

} // namespace DSPLib
} // namespace TOLVEK
