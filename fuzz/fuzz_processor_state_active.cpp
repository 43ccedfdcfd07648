// The processor's setState while it processes: the next process calls take the restored
// values and their output stays finite and near the input's level; getState gives back what
// was accepted (nothing of a stream that was refused).
//
// Activation is costly, so one processor runs for the whole session: every input starts from
// the same state, while the signal in the graph goes on from the inputs before it.
#include "fuzz/ProcessorRig.h"

using namespace orbisan::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ProcessorRig rig(ProcessorRig::kActive);
    const StateBytes bytes{data, size};
    rig.restore(bytes);
    rig.run(2);
    rig.checkRestored(bytes);
    return 0;
}
