#pragma once
// The processor's parameter value store and its state stream.
//
// Stream layout (little-endian, no padding, 12 + 8 * count bytes; 76 for kParamStoreCount):
//   uint64  header (written 0, ignored on reading)
//   float64 values[0 .. count-1], indexed by parameter id
//   int32   bypass (written 1 or 0, read as on when above 0)

#include "pluginterfaces/base/ftypes.h"
#include "pluginterfaces/base/funknown.h"

#include <memory>

namespace Steinberg {
class IBStream;

namespace Vst {

// Number of values the processor and the controller keep in their stores.
constexpr int32 kParamStoreCount = 8;

class ParamStore
{
public:
    // count must not be negative; all values start at 0.0, header at 0 and bypass off.
    explicit ParamStore(int32 count);
    ~ParamStore();

    ParamStore(const ParamStore&) = delete;
    ParamStore& operator=(const ParamStore&) = delete;

    // Writes the state stream. kResultOk when every field was written, kResultFalse otherwise
    // (also for a null stream).
    tresult writeState(IBStream* stream) const;

    // Reads the state stream into the store, all or nothing. kResultOk when every field was read
    // and stored; kResultFalse for a null stream or a stream that ends before the bypass word
    // (kOutOfMemory when no scratch memory is left): the store then stays as it was. Bytes after
    // the bypass word are not read.
    tresult readState(IBStream* stream);

    std::unique_ptr<double[]> values; // normalised value per parameter id
    bool bypass = false;              // state of "Bypass"
    uint64 header = 0;                // first word of the stream
    int32 count = 0;                  // number of entries in values
};

} // namespace Vst
} // namespace Steinberg
