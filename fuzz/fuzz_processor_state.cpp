// The processor's setState while inactive: a whole stream is accepted, a shorter one refused,
// and getState gives back every field that was there whole, over what the processor held.
#include "fuzz/ProcessorRig.h"

using namespace orbisan::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const StateBytes bytes{data, size};
    ProcessorRig rig;
    FUZZ_CHECK(rig.setState(data, size) == (bytes.complete() ? kResultOk : kResultFalse));
    FUZZ_CHECK(rig.getState() == ProcessorRig::restored(rig.initialState, bytes));
    return 0;
}
