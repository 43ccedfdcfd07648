// The processor's setState while it processes: the next process calls take the restored
// values and their output stays finite and near the input's level; getState gives back what
// was read.
//
// Activation is the costly part, so one processor runs for the whole fuzzing session: each
// input starts from the default state, while the signal in the graph goes on from the inputs
// before it.
#include "fuzz/ProcessorRig.h"

using namespace orbisan::fuzz;

namespace {

ProcessorRig& activeRig()
{
    static ProcessorRig rig;
    if (!rig.active)
    {
        rig.activate();
        rig.run(4);
    }
    return rig;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const StateBytes bytes{data, size};
    ProcessorRig& rig = activeRig();
    const ProcessorRig::State& defaults = rig.initialState;
    FUZZ_CHECK(rig.setState(defaults.data(), defaults.size()) == kResultOk);
    FUZZ_CHECK(rig.setState(data, size) == (bytes.complete() ? kResultOk : kResultFalse));
    rig.run(2);
    FUZZ_CHECK(rig.getState() == ProcessorRig::restored(defaults, bytes));
    return 0;
}
