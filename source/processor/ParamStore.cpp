/*
 * Serialises the parameter values and bypass flag as a little-endian stream: writeState emits
 * header, values and bypass word in that order, and readState reads the same order into scratch
 * before committing anything.
 */
#include "source/processor/ParamStore.h"

#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ibstream.h"

#include <algorithm>
#include <new>

namespace Steinberg {
namespace Vst {

// A negative count becomes zero, so values holds no entries and the stream carries only header and
// bypass.
ParamStore::ParamStore(int32 count_)
    : values(std::make_unique<double[]>(static_cast<size_t>(count_ > 0 ? count_ : 0))),
      count(count_ > 0 ? count_ : 0)
{
}

ParamStore::~ParamStore() = default;

tresult ParamStore::writeState(IBStream* stream) const
{
    if (!stream)
        return kResultFalse;
    IBStreamer streamer(stream, kLittleEndian);
    if (!streamer.writeInt64u(header))
        return kResultFalse;
    for (int32 i = 0; i < count; ++i)
    {
        if (!streamer.writeDouble(values[i]))
            return kResultFalse;
    }
    if (!streamer.writeInt32(bypass ? 1 : 0))
        return kResultFalse;
    return kResultOk;
}

tresult ParamStore::readState(IBStream* stream)
{
    if (!stream)
        return kResultFalse;
    // Everything is read first and stored only once the whole state is there: a stream that
    // ends early leaves the store as it was.
    std::unique_ptr<double[]> read(
        new (std::nothrow) double[static_cast<size_t>(count > 0 ? count : 1)]);
    // The scratch holds at least one double, so a zero count still gets a non-null buffer.
    if (!read)
        return kOutOfMemory;
    IBStreamer streamer(stream, kLittleEndian);
    // The header is read only to move past it; the stored header keeps its value.
    uint64 scratchHeader = 0;
    if (!streamer.readInt64u(scratchHeader))
        return kResultFalse;
    for (int32 i = 0; i < count; ++i)
    {
        if (!streamer.readDouble(read[i]))
            return kResultFalse;
    }
    int32 bypassWord = 0;
    if (!streamer.readInt32(bypassWord))
        return kResultFalse;
    std::copy(read.get(), read.get() + count, values.get());
    bypass = bypassWord > 0;
    return kResultOk;
}

} // namespace Vst
} // namespace Steinberg
