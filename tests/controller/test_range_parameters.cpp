/*
 * Checks the two range parameters the controller uses, the linear VQRangeParameter and the
 * logarithmic VQExpRangeParameter, through what a host sees: the ParameterInfo they fill in, the
 * value texts they write, and the values they read back from text. The formatting cases run as one
 * parameterized suite over a TextCase table, each case building a linear parameter whose default
 * is its minimum. Both classes are also used through RangeParameter pointers to show that they
 * read text by the same rules, each mapping the result by its own curve. The last test fixes the
 * tolerance of isApproxEqual.
 */
#include "source/controller/VQRangeParameter.h"
#include "tests/controller/ControllerTestSupport.h"

#include "pluginterfaces/base/ustring.h"
#include "tests/support/text16.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;
using orbisan::test::String16;
using orbisan::test::text;

namespace {

String16 u16(const std::string& s)
{
    // Widens each char to one UTF-16 code unit, which is right only for ASCII text.
    return String16(s.begin(), s.end());
}

std::string valueText(const Parameter& p, ParamValue normalized)
{
    String128 s{};
    p.toString(normalized, s);
    return text(s);
}

struct TextCase
{
    const char* what;
    ParamValue minPlain, maxPlain;
    const char16* units;
    const char16* suffix;
    int32 precision; // < 0: keep the constructor's precision
    ParamValue normalized;
    const char* expected;
};

class LinearText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(LinearText, FormatsPlainValue)
{
    const TextCase& c = GetParam();
    // The default is the minimum, so it never affects the text; only the value under test does.
    VQRangeParameter p(STR16("P"), 7, c.units, c.minPlain, c.maxPlain, c.minPlain,
                       ParameterInfo::kCanAutomate, c.suffix);
    if (c.precision >= 0)
        p.setPrecision(c.precision);
    EXPECT_EQ(valueText(p, c.normalized), c.expected);
}

// Worked cases: -1 to 1 at 0.499995 is plain -0.00001, shown as "0" rather than "-0"; with units
// "%" the suffix "ms" is not appended; a new parameter shows four decimals until setPrecision
// changes that.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinearText,
    ::testing::Values(
        TextCase{"units not in text", 0, 100, STR16("%"), nullptr, 0, 0.5, "50"},
        TextCase{"precision 4 before setPrecision", 0, 100, STR16("%"), nullptr, -1, 0.5,
                 "50.0000"},
        TextCase{"tiny negative reads 0", -1, 1, nullptr, nullptr, 0, 0.499995, "0"},
        TextCase{"tiny negative, digits", -1, 1, nullptr, nullptr, 3, 0.499995, "0.000"},
        TextCase{"5e-5 shown as is", 0, 1, nullptr, nullptr, 5, 5e-5, "0.00005"},
        TextCase{"NaN reads 0", 0, 1, nullptr, nullptr, 1, std::numeric_limits<double>::quiet_NaN(),
                 "0.0"},
        TextCase{"suffix without units", 0, 100, nullptr, STR16("ms"), 0, 0.12, "12 ms"},
        TextCase{"suffix hidden by units", 0, 100, STR16("%"), STR16("ms"), 0, 0.12, "12"},
        TextCase{"empty suffix", 0, 100, nullptr, STR16(""), 0, 0.12, "12"},
        TextCase{"maximum", 0, 100, nullptr, nullptr, 0, 1.0, "100"}),
    [](const auto& test) {
        // Test names may only hold letters, digits and underscores, so every other character of
        // the description becomes an underscore.
        std::string name = test.param.what;
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(VQRangeParameter, ConstructorFillsInfo)
{
    // Default 50 on 0 to 100 gives a default normalized value of 0.5, also taken as the current
    // value.
    VQRangeParameter p(STR16("Mix"), 0, STR16("%"), 0., 100., 50., ParameterInfo::kCanAutomate,
                       nullptr);
    const ParameterInfo& info = p.getInfo();
    EXPECT_EQ(text(info.title), "Mix");
    EXPECT_EQ(text(info.units), "%");
    EXPECT_EQ(text(info.shortTitle), "");
    EXPECT_EQ(info.id, 0u);
    EXPECT_EQ(info.stepCount, 0);
    EXPECT_EQ(info.unitId, kRootUnitId);
    EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate);
    EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 0.5);
    EXPECT_DOUBLE_EQ(p.getNormalized(), 0.5);
    EXPECT_EQ(p.getPrecision(), 4);
    EXPECT_STREQ(p.isA(), "RangeParameter");
    EXPECT_TRUE(p.isTypeOf("RangeParameter"));
}

TEST(VQRangeParameter, DefaultIsNotClamped)
{
    VQRangeParameter p(STR16("P"), 1, nullptr, 0., 10., 15.);
    // Default 15 on 0 to 10 is stored as 1.5, above the normalized range.
    EXPECT_DOUBLE_EQ(p.getInfo().defaultNormalizedValue, 1.5);
}

TEST(VQRangeParameter, LongTextsAreCut)
{
    const String16 longTitle(200, 'x');
    VQRangeParameter p(longTitle.c_str(), 1, longTitle.c_str(), 0., 1., 0., 0, longTitle.c_str());
    // 200 code units are cut to 127, leaving room for the terminator in a 128-unit string.
    EXPECT_EQ(text(p.getInfo().title), std::string(127, 'x'));
    EXPECT_EQ(text(p.getInfo().units), std::string(127, 'x'));
}

TEST(VQRangeParameter, OverlongTextsStayInsideTheString)
{
    // A long suffix: the text is cut at 127 code units.
    const String16 longSuffix(200, 's');
    VQRangeParameter p(STR16("P"), 1, nullptr, 0., 100., 0., 0, longSuffix.c_str());
    p.setPrecision(0);
    String128 s;
    // Filling the string first shows the terminator is written: text() would otherwise read on
    // into '#'.
    for (auto& ch : s)
        ch = '#';
    p.toString(0.5, s);
    // "50 " takes 3 code units, leaving 124 of the suffix before the 127-unit limit.
    EXPECT_EQ(text(s), "50 " + std::string(124, 's'));

    // A number that cannot fit is left out; the suffix still follows.
    VQRangeParameter wide(STR16("P"), 1, nullptr, 0., 1e300, 0., 0, STR16("x"));
    wide.setPrecision(0);
    String128 t;
    // Plain 1e300 at precision 0 needs about 300 digits, more than the string holds, so only " x"
    // is written.
    wide.toString(1.0, t);
    EXPECT_EQ(text(t), " x");
}

TEST(VQRangeParameter, ParsesTextBackIgnoringSuffix)
{
    VQRangeParameter p(STR16("Delay"), 2, nullptr, 0., 100., 50., ParameterInfo::kCanAutomate,
                       STR16("ms"));
    ParamValue v = -1;
    // "25 ms" reads as 25, normalized 0.25; "250" is clamped to the maximum 100, normalized 1.0.
    EXPECT_TRUE(p.fromString(u16("25 ms").c_str(), v));
    EXPECT_DOUBLE_EQ(v, 0.25);
    EXPECT_TRUE(p.fromString(u16("250").c_str(), v));
    EXPECT_DOUBLE_EQ(v, 1.0);
}

TEST(RangeParameters, TextsWithoutANumberAreRefused)
{
    // Both classes read texts the same way: clamped into the range, mapped by their own rule.
    VQRangeParameter linear(STR16("P"), 1, nullptr, 0., 100., 50.);
    VQExpRangeParameter exp(STR16("F"), 2, nullptr, 1., 100., 10.);
    const RangeParameter* both[] = {&linear, &exp};
    for (const RangeParameter* p : both)
    {
        ParamValue v = -1;
        for (const char* refused : {"nan", "-nan", "", " ", "x", "%5"})
        {
            EXPECT_FALSE(p->fromString(u16(refused).c_str(), v)) << refused;
            // A refused text leaves the output at its marker -1.
            EXPECT_EQ(v, -1);
        }
        EXPECT_FALSE(p->fromString(nullptr, v));
        // 1e300 clamps to the maximum and -inf to the minimum, normalized 1.0 and 0.0 for both
        // curves.
        EXPECT_TRUE(p->fromString(u16("1e300").c_str(), v));
        EXPECT_DOUBLE_EQ(v, 1.0);
        EXPECT_TRUE(p->fromString(u16("-inf").c_str(), v));
        EXPECT_DOUBLE_EQ(v, 0.0);
    }
    ParamValue v = -1;
    // On 1 to 100 logarithmic, 10 is the geometric middle, 0.5; the trailing " Hz" is ignored
    // though this parameter has no suffix.
    EXPECT_TRUE(exp.fromString(u16("10 Hz").c_str(), v));
    EXPECT_NEAR(v, 0.5, 1e-12);
}

TEST(VQExpRangeParameter, MapsLogarithmically)
{
    VQExpRangeParameter p(STR16("Freq"), 3, nullptr, 1., 100., 1.);
    // Normalized 0.5 on 1 to 100 gives 10, not the linear 50.5; the default 1 sits at normalized
    // 0.
    EXPECT_NEAR(p.toPlain(0.5), 10., 1e-12);
    EXPECT_NEAR(p.toNormalized(10.), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(p.toNormalized(1.), 0.);
    EXPECT_DOUBLE_EQ(p.getInfo().defaultNormalizedValue, 0.);
    EXPECT_DOUBLE_EQ(p.getNormalized(), 0.);
    p.setPrecision(0);
    EXPECT_EQ(valueText(p, 0.5), "10");
    EXPECT_STREQ(p.isA(), "RangeParameter");

    ParamValue v = -1;
    EXPECT_TRUE(p.fromString(u16("10").c_str(), v));
    EXPECT_NEAR(v, 0.5, 1e-12);
}

TEST(VQExpRangeParameter, DefaultAndSuffix)
{
    VQExpRangeParameter p(STR16("Freq"), 3, nullptr, 20., 20000., 632.455532, 0, STR16("Hz"));
    // 632.455532 is close to the square root of 20 times 20000, the geometric middle of the range,
    // so it maps to 0.5.
    EXPECT_NEAR(p.getInfo().defaultNormalizedValue, 0.5, 1e-9);
    p.setPrecision(0);
    EXPECT_EQ(valueText(p, 1.0), "20000 Hz");
}

TEST(IsApproxEqual, ToleranceIsFiveHundredThousandths)
{
    // A difference of 4e-5 counts as equal and 6e-5 does not; NaN against 0 counts as equal.
    EXPECT_TRUE(isApproxEqual(1.0, 1.0 + 4e-5));
    EXPECT_FALSE(isApproxEqual(1.0, 1.0 + 6e-5));
    EXPECT_TRUE(isApproxEqual(std::numeric_limits<double>::quiet_NaN(), 0.));
}

} // namespace
