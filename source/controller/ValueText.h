#pragma once
// Reading parameter value texts back, as hosts hand them in when a user types a value.

#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg {
namespace Vst {

// The number a value text starts with: optional blanks, then a number as printf writes it (an
// infinity counts as a number); whatever follows it, such as units or a suffix ("50 %", "50%",
// "12 ms"), is ignored. False for a null or empty text, a text that does not start with a
// number, and "nan".
bool parseValueNumber(const TChar* text, double& number);

// The text of an on/off parameter, whose texts are "On" and "Off": either word in any letter
// case, with blanks around it, or a number, clamped to 0..1 and taken as the state it shows
// (above 0.5 is on). The result is 0 or 1.
bool parseSwitchText(const TChar* text, ParamValue& normalized);

} // namespace Vst
} // namespace Steinberg
