// The processor's setState while inactive: a whole stream is accepted, a shorter one refused
// and changes nothing, and getState gives back what was accepted.
#include "fuzz/ProcessorRig.h"

using namespace orbisan::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One processor for the whole session: building one is costly, and restore() starts every
    // input from the same state.
    static ProcessorRig rig(ProcessorRig::kInactive);
    const StateBytes bytes{data, size};
    rig.restore(bytes);
    rig.checkRestored(bytes);
    return 0;
}
