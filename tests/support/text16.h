#pragma once
// UTF-16 text as the SDK holds it. Its char16 is char16_t on Linux but wchar_t (also 16 bits) on
// Windows, so tests write their literals with the SDK's STR16 and compare them as String16.

#include "pluginterfaces/base/fstrdefs.h"
#include "pluginterfaces/base/ftypes.h"

#include <string>

namespace orbisan::test {

using String16 = std::basic_string<Steinberg::char16>;

} // namespace orbisan::test
