#pragma once
// Helpers the controller tests share.

#include "pluginterfaces/vst/vsttypes.h"

#include <string>

namespace orbisan {
namespace test {

// Text of a zero-terminated parameter string (ASCII only).
inline std::string text(const Steinberg::Vst::TChar* s)
{
    std::string out;
    for (; *s; ++s)
        out.push_back(static_cast<char>(*s));
    return out;
}

} // namespace test
} // namespace orbisan
