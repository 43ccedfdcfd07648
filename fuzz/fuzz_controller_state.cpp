// The controller's setComponentState: a whole stream sets every parameter to its value clamped
// to 0..1 (a NaN as 0), anything shorter is refused and changes nothing; every parameter keeps
// a finite value with a text.
#include "fuzz/FuzzSupport.h"
#include "source/controller/PlugController.h"
#include "source/shared/plugdefs.h"

#include "public.sdk/source/common/memorystream.h"

#include <cmath>

using namespace orbisan::fuzz;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The value a whole stream gives parameter `id`.
double expectedValue(const StateBytes& bytes, ParamID id)
{
    if (id == kBypassId)
        return bytes.bypass() ? 1.0 : 0.0;
    const double v = bytes.value(id);
    if (!(v > 0.0))
        return 0.0;
    return v < 1.0 ? v : 1.0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const StateBytes bytes{data, size};
    // Qualified: the controller is also a VSTGUI class, whose namespace has an owned () too.
    IPtr<PlugController> controller = Steinberg::owned(new PlugController);
    FUZZ_CHECK(controller->initialize(nullptr) == kResultOk);

    MemoryStream stream(const_cast<std::uint8_t*>(data), static_cast<TSize>(size));
    const tresult result = controller->setComponentState(&stream);
    FUZZ_CHECK(result == (bytes.complete() ? kResultOk : kResultFalse));

    const int32 count = controller->getParameterCount();
    FUZZ_CHECK(count == 4);
    for (int32 index = 0; index < count; ++index)
    {
        ParameterInfo info{};
        FUZZ_CHECK(controller->getParameterInfo(index, info) == kResultOk);
        const ParamValue value = controller->getParamNormalized(info.id);
        FUZZ_CHECK(value == (result == kResultOk ? expectedValue(bytes, info.id)
                                                 : info.defaultNormalizedValue));
        String128 text{};
        FUZZ_CHECK(controller->getParamStringByValue(info.id, value, text) == kResultOk);
    }
    controller->terminate();
    return 0;
}
