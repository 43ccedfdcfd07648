#include "source/controller/VQRangeParameter.h"

#include "source/controller/ValueText.h"

#include <cmath>
#include <cstdio>

namespace Steinberg {
namespace Vst {
namespace {

constexpr int32 kTextCapacity = 128; // String128: 127 code units and the terminating zero
constexpr ParamValue kSmallestShown = 5e-5;

int32 textLength(const TChar* text)
{
    int32 n = 0;
    while (n < kTextCapacity && text[n] != 0)
        ++n;
    return n;
}

// Appends src behind the text in dest, keeping dest within 127 code units and terminated.
void appendText(String128 dest, const TChar* src)
{
    int32 pos = textLength(dest);
    if (src)
    {
        while (pos < kTextCapacity - 1 && *src != 0)
            dest[pos++] = *src++;
    }
    dest[pos < kTextCapacity ? pos : kTextCapacity - 1] = 0;
}

void copyText(String128 dest, const TChar* src)
{
    dest[0] = 0;
    appendText(dest, src);
}

// The value text shared by both parameters: the number with `precision` digits after the point,
// then " <suffix>" when showSuffix is set. A number that does not fit the text is left out.
void formatValue(ParamValue plain, int32 precision, const TChar* suffix, bool showSuffix,
                 String128 string)
{
    char number[kTextCapacity];
    const int n =
        std::snprintf(number, sizeof(number), "%.*lf", static_cast<int>(precision), plain);
    string[0] = 0;
    if (n > 0 && n < kTextCapacity)
    {
        for (int i = 0; i <= n; ++i)
            string[i] = static_cast<TChar>(static_cast<unsigned char>(number[i]));
    }
    if (showSuffix)
    {
        static const TChar space[] = {' ', 0};
        appendText(string, space);
        appendText(string, suffix);
    }
}

// Construction steps shared by both classes, after the base's defaults: the info fields, the
// suffix and whether it is shown (only without units).
void setUpInfo(ParameterInfo& info, const TChar* title, ParamID tag, const TChar* units,
               int32 flags, const TChar* suffixText, String128 suffix, bool& showSuffix)
{
    copyText(info.title, title);
    if (units)
        copyText(info.units, units);
    info.flags = flags;
    info.id = tag;
    info.stepCount = 0;
    info.unitId = kRootUnitId;
    if (suffixText)
        copyText(suffix, suffixText);
    showSuffix = info.units[0] == 0 && suffix[0] != 0;
}

// Text to value for both classes: the plain value clamped into the range, then normalised by
// the parameter's own rule (linear or logarithmic). The result is written only on success.
bool readText(const RangeParameter& parameter, const TChar* text, ParamValue& valueNormalized)
{
    double plain = 0.;
    if (!parseValueNumber(text, plain))
        return false;
    // <= and >= also turn a typed "-0" into a minimum of 0.
    if (plain <= parameter.getMin())
        plain = parameter.getMin();
    else if (plain >= parameter.getMax())
        plain = parameter.getMax();
    valueNormalized = parameter.toNormalized(plain);
    return true;
}

} // namespace

//------------------------------------------------------------------------
VQRangeParameter::VQRangeParameter(const TChar* title, ParamID tag, const TChar* units,
                                   ParamValue plainMin, ParamValue plainMax,
                                   ParamValue defaultValuePlain, int32 flags,
                                   const TChar* suffixText)
{
    minPlain = plainMin;
    maxPlain = plainMax;
    setUpInfo(info, title, tag, units, flags, suffixText, suffix, showSuffix);
    // The linear rule of the base, called directly rather than through the virtual table.
    info.defaultNormalizedValue = valueNormalized = RangeParameter::toNormalized(defaultValuePlain);
}

VQRangeParameter::~VQRangeParameter() = default;

void VQRangeParameter::toString(ParamValue normalized, String128 string) const
{
    ParamValue plain = toPlain(normalized);
    // Tiny magnitudes (and NaN) read as 0, so no "-0" appears around the minimum.
    if (!(std::fabs(plain) >= kSmallestShown))
        plain = 0.;
    formatValue(plain, precision, suffix, showSuffix, string);
}

bool VQRangeParameter::fromString(const TChar* string, ParamValue& normalized) const
{
    return readText(*this, string, normalized);
}

//------------------------------------------------------------------------
VQExpRangeParameter::VQExpRangeParameter(const TChar* title, ParamID tag, const TChar* units,
                                         ParamValue plainMin, ParamValue plainMax,
                                         ParamValue defaultValuePlain, int32 flags,
                                         const TChar* suffixText)
{
    minPlain = plainMin;
    maxPlain = plainMax;
    setUpInfo(info, title, tag, units, flags, suffixText, suffix, showSuffix);
    info.defaultNormalizedValue = valueNormalized =
        std::log(defaultValuePlain / getMin()) / std::log(getMax() / getMin());
}

VQExpRangeParameter::~VQExpRangeParameter() = default;

void VQExpRangeParameter::toString(ParamValue normalized, String128 string) const
{
    formatValue(toPlain(normalized), precision, suffix, showSuffix, string);
}

bool VQExpRangeParameter::fromString(const TChar* string, ParamValue& normalized) const
{
    return readText(*this, string, normalized);
}

ParamValue VQExpRangeParameter::toPlain(ParamValue normalized) const
{
    return getMin() * std::pow(getMax() / getMin(), normalized);
}

ParamValue VQExpRangeParameter::toNormalized(ParamValue plainValue) const
{
    return std::log(plainValue / getMin()) / std::log(getMax() / getMin());
}

//------------------------------------------------------------------------
bool isApproxEqual(ParamValue a, ParamValue b)
{
    return !(std::fabs(a - b) >= kSmallestShown);
}

} // namespace Vst
} // namespace Steinberg
