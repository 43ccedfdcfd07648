#pragma once
// The diffuser's impulse responses: one response sampled at six rates, stored as
// single-precision constants of the module.

#include "pluginterfaces/base/ftypes.h"

namespace Steinberg {
namespace Vst {

constexpr int32 kNumIRTables = 6;

// Tap counts, in table order: 1024, 1024, 2048, 2048, 4096, 4096.
extern const int32 kIRTableLengths[kNumIRTables];
// Sample rate each table was sampled at: 44100, 48000, 88200, 96000, 176400, 192000 Hz.
extern const double kIRTableRates[kNumIRTables];
// Tap values of each table (kIRTableLengths[i] values).
extern const float* const kIRTables[kNumIRTables];

} // namespace Vst
} // namespace Steinberg
