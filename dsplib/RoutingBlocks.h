#pragma once
// Small effect blocks that move channels around and scale them: Gain (per-channel dB gain),
// Splitter (inputs fanned out over more outputs), Mixer (routing matrix with one level per
// output/input pair) and PhaseInverter (per-channel polarity).
//
// None of them holds signal state, latency or tail: the base prepare, releaseResources and
// reset serve them unchanged.

#include "dsplib/DSPFunction.h"
#include "dsplib/PortableMath.h"
#include "dsplib/RowArrays.h"

#include "pluginterfaces/base/ftypes.h"

#include <memory>

namespace TOLVEK {
namespace DSPLib {

using Steinberg::uint8;

// A level or gain in dB as the linear factor 10^(0.05 × dB), the same to the bit on every
// platform.
inline double dbToFactor(double db)
{
    return powerOfTen(0.05 * db);
}

//------------------------------------------------------------------------
// Gain: "Gain" (index 0, dB, one per channel, smoothed, modulatable), -96 to 12 dB.
//------------------------------------------------------------------------
class Gain : public BlockProtocol<Gain>
{
public:
    static constexpr int32 kGainIndex = 0;

    Gain(int32 id, int32 numChannels);
    ~Gain() override;

    // The block's own work, without the process protocol.
    template <typename T>
    int32 work(T** inputs, T** outputs, int32 numSamples);

private:
    // Per channel, the last dB value read and its linear factor, for the sample loop of a
    // modulated gain; sized by the constructor.
    std::unique_ptr<double[]> lastDb;
    std::unique_ptr<double[]> lastFactor;
};

//------------------------------------------------------------------------
// Splitter: output o carries input (o mod numInputs).
//------------------------------------------------------------------------
class Splitter : public BlockProtocol<Splitter>
{
public:
    Splitter(int32 id, int32 inputCount, int32 outputCount);
    ~Splitter() override;

    // The block's own work, without the process protocol.
    template <typename T>
    int32 work(T** inputs, T** outputs, int32 numSamples);
};

//------------------------------------------------------------------------
// Mixer: output o = sum over routed inputs i of level(o, i) × input i.
// "Level" (index 0) has one instance per pair, channel = input + output × numInputs; a linear
// level is a factor, a dB level acts as 10^(0.05 × level). Levels are smoothed.
// The output buffers must be distinct from the input buffers.
//------------------------------------------------------------------------
class Mixer : public BlockProtocol<Mixer>
{
public:
    enum LevelMode : int32
    {
        kLevelLinear = 0,
        kLevelDecibels = 1,
    };
    static constexpr int32 kLevelIndex = 0;

    Mixer(int32 id, int32 inputCount, int32 outputCount);
    Mixer(int32 id, int32 inputCount, int32 outputCount, int32 levelMode);
    ~Mixer() override;

    // The block's own work, without the process protocol.
    template <typename T>
    int32 work(T** inputs, T** outputs, int32 numSamples);

    // Copies numOutputs × numInputs routing bytes (row o, column i = byte i + o × numInputs)
    // and reassigns every level; null changes nothing.
    void setRouting(const uint8* newRouting);
    // Sets value and default of the parameter (index, input + output × numInputs).
    // A pair outside the matrix changes nothing.
    void setLevel(int32 index, int32 input, int32 output, double value);
    // Reads (and, for a smoothed level, advances) the parameter of the pair; 0.0 for a pair
    // outside the matrix.
    double getLevel(int32 index, int32 input, int32 output);
    // Reassigns every level from the current routing and mode.
    void resetLevels();
    // Constructors' last step: routing all 1, "Level" added, levels assigned.
    void initLevels();

    int32 levelMode;
    RowArrays<uint8> routing; // numOutputs rows of numInputs bytes

private:
    bool inMatrix(int32 input, int32 output) const;

    // One routed pair as the sample loop sees it: its input, its parameter and a copy of the
    // parameter's smoothing state, taken at the start of a call and written back at its end
    // while the level glides.
    struct LevelSlot
    {
        DSPParameter* parameter; // null: the pair has no parameter and reads 0
        int32 input;
        bool smoothed;
        double value;
        double coeff;
        double pole;
        double state;
        double factor; // the constant factor of a level that does not glide within the call
    };
    // Per-call table, sized by the constructor: row o holds output o's routed pairs in input
    // order, routedCount[o] of them.
    std::unique_ptr<LevelSlot[]> levelSlots;
    std::unique_ptr<int32[]> routedCount;
};

//------------------------------------------------------------------------
// PhaseInverter: "Inversion" (index 0, one per channel, 0 to 1); non-zero inverts.
//------------------------------------------------------------------------
class PhaseInverter : public BlockProtocol<PhaseInverter>
{
public:
    static constexpr int32 kInversionIndex = 0;

    PhaseInverter(int32 id, int32 numChannels);
    ~PhaseInverter() override;

    // The block's own work, without the process protocol.
    template <typename T>
    int32 work(T** inputs, T** outputs, int32 numSamples);
};

} // namespace DSPLib
} // namespace TOLVEK
