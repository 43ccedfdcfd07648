#pragma once
// Range parameters of the edit controller: a linear one (VQRangeParameter) and its logarithmic
// twin (VQExpRangeParameter). Both take a plain minimum, maximum and default, are continuous
// (step count 0) and show their value as a plain number with the parameter's precision, followed
// by " <suffix>" when the parameter has a suffix and no units. A text reads back through its
// leading number, clamped into the range; a text without a number (or "nan") is refused.

#include "public.sdk/source/vst/vstparameters.h"

namespace Steinberg {
namespace Vst {

class VQRangeParameter : public RangeParameter
{
public:
    VQRangeParameter(const TChar* title, ParamID tag, const TChar* units, ParamValue minPlain,
                     ParamValue maxPlain, ParamValue defaultValuePlain,
                     int32 flags = ParameterInfo::kCanAutomate, const TChar* suffix = nullptr);
    ~VQRangeParameter() override;

    void toString(ParamValue valueNormalized, String128 string) const override;
    bool fromString(const TChar* string, ParamValue& valueNormalized) const override;

protected:
    String128 suffix{};
    bool showSuffix = false;
};

// Maps normalised values to plain values logarithmically: plain = min * (max / min)^v.
// Needs 0 < min and 0 < max != min.
class VQExpRangeParameter : public RangeParameter
{
public:
    VQExpRangeParameter(const TChar* title, ParamID tag, const TChar* units, ParamValue minPlain,
                        ParamValue maxPlain, ParamValue defaultValuePlain,
                        int32 flags = ParameterInfo::kCanAutomate, const TChar* suffix = nullptr);
    ~VQExpRangeParameter() override;

    void toString(ParamValue valueNormalized, String128 string) const override;
    bool fromString(const TChar* string, ParamValue& valueNormalized) const override;
    ParamValue toPlain(ParamValue valueNormalized) const override;
    ParamValue toNormalized(ParamValue plainValue) const override;

protected:
    String128 suffix{};
    bool showSuffix = false;
};

// True when two plain values lie less than 5e-5 apart (or their difference is not a number).
bool isApproxEqual(ParamValue a, ParamValue b);

} // namespace Vst
} // namespace Steinberg
