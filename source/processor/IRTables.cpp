/*
 * Defines the six impulse-response tables, with their tap counts and sample rates kept in matching
 * order, lowest rate first.
 */
#include "source/processor/IRTables.h"

// Placeholder data: replaced by the generated tables.
namespace Steinberg {
namespace Vst {

namespace {
const float table44[1024] = {};
const float table48[1024] = {};
const float table88[2048] = {};
const float table96[2048] = {};
const float table176[4096] = {};
const float table192[4096] = {};
} // namespace

// Each length must equal the size of the array at the same index below.
const int32 kIRTableLengths[kNumIRTables] = {1024, 1024, 2048, 2048, 4096, 4096};
const double kIRTableRates[kNumIRTables] = {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
const float* const kIRTables[kNumIRTables] = {table44, table48, table88, table96, table176, table192};

} // namespace Vst
} // namespace Steinberg
