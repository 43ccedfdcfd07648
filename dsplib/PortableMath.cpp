#include "dsplib/PortableMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace TOLVEK {
namespace DSPLib {

namespace {

//------------------------------------------------------------------------
// Double-double arithmetic: a value as the unevaluated sum hi + lo, |lo| <= ulp(hi) / 2.
//------------------------------------------------------------------------
struct DoubleDouble
{
    double hi;
    double lo;
};

// a + b exactly, for |a| >= |b| (or a = 0).
DoubleDouble quickTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

// a + b exactly.
DoubleDouble twoSum(double a, double b)
{
    const double s = a + b;
    const double v = s - a;
    return {s, (a - (s - v)) + (b - v)};
}

// a = hi + lo, both halves of at most 26 significant bits, so that their products are exact.
// |a| < 2^995.
DoubleDouble split(double a)
{
    const double t = 134217729.0 * a; // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

// a * b exactly (Dekker's product), barring overflow and underflow.
DoubleDouble twoProduct(double a, double b)
{
    const double p = a * b;
    const DoubleDouble x = split(a);
    const DoubleDouble y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

DoubleDouble add(DoubleDouble a, DoubleDouble b)
{
    const DoubleDouble s = twoSum(a.hi, b.hi);
    const DoubleDouble t = twoSum(a.lo, b.lo);
    const DoubleDouble r = quickTwoSum(s.hi, s.lo + t.hi);
    return quickTwoSum(r.hi, r.lo + t.lo);
}

DoubleDouble multiply(DoubleDouble a, DoubleDouble b)
{
    const DoubleDouble p = twoProduct(a.hi, b.hi);
    return quickTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// x * c for a double-double constant c.
DoubleDouble multiply(double x, DoubleDouble c)
{
    const DoubleDouble p = twoProduct(x, c.hi);
    return quickTwoSum(p.hi, p.lo + x * c.lo);
}

// a / b for a double b (the small integers of the series below).
DoubleDouble divide(DoubleDouble a, double b)
{
    const double q1 = a.hi / b;
    const DoubleDouble p = twoProduct(q1, b);
    const DoubleDouble r = twoSum(a.hi, -p.hi);
    const double q2 = (r.hi + ((r.lo - p.lo) + a.lo)) / b;
    return quickTwoSum(q1, q2);
}

DoubleDouble negate(DoubleDouble a)
{
    return {-a.hi, -a.lo};
}

// The nearest integer to x (ties to even), for |x| < 2^51.
double nearestInteger(double x)
{
    constexpr double kShift = 0x1.8p52;
    return (x + kShift) - kShift;
}

// 2^n for -1022 <= n <= 1023, made from its bits.
double twoToThe(int n)
{
    const std::uint64_t bits = static_cast<std::uint64_t>(n + 1023) << 52;
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

//------------------------------------------------------------------------
// e^y for a double-double y
//------------------------------------------------------------------------
constexpr DoubleDouble kLn10 = {0x1.26bb1bbb55516p+1, -0x1.f48ad494ea3e9p-53};
constexpr double kTableSizeOverLn2 = 0x1.71547652b82fep+6; // 64 / ln 2
// ln 2 / 64 as kLn2Part1 + kLn2Part2, the first of 36 significant bits: k * kLn2Part1 is exact for
// |k| < 2^17.
constexpr double kLn2Part1 = 0x1.62e42fefa0000p-7;
constexpr double kLn2Part2 = 0x1.cf79abc9e3b3ap-46;

// 2^(j / 64) for j = 0..63, each as the nearest double and the nearest double to the rest.
constexpr int kTableBits = 6;
constexpr int kTableSize = 1 << kTableBits;
constexpr DoubleDouble kPowersOfTwo[kTableSize] = {
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
};

// e^y = 2^n * 2^(j / 64) * e^g with y = (64 n + j) ln 2 / 64 + g, |g| <= ln 2 / 128 (a little
// more where the nearest k = 64 n + j is rounded): g is formed exactly but for about 2^-78, the
// table gives 2^(j / 64) to twice the precision of a double, e^g - 1 comes from its series to g^7
// (the first term left out is below 2^-75) and the products that decide the last bit are formed
// exactly. Only the final sum rounds. |y.hi| <= 930.
double exponentialOf(DoubleDouble y)
{
    if (y.hi != y.hi)
        return y.hi; // NaN
    if (y.hi > 710.0)
        return HUGE_VAL;
    if (y.hi < -750.0)
        return 0.0;
    const double k = nearestInteger(y.hi * kTableSizeOverLn2);
    // y.hi and k * kLn2Part1 are less than a factor of two apart (or k is 0): their difference is
    // exact.
    const DoubleDouble g = twoSum(y.hi - k * kLn2Part1, y.lo - k * kLn2Part2);
    const double tail =
        g.hi * g.hi *
        (1.0 / 2 +
         g.hi * (1.0 / 6 + g.hi * (1.0 / 24 +
                                   g.hi * (1.0 / 120 + g.hi * (1.0 / 720 + g.hi * (1.0 / 5040))))));
    const DoubleDouble e = quickTwoSum(g.hi, g.lo + tail); // e^g - 1

    const int ki = static_cast<int>(k);
    const int j = ki & (kTableSize - 1);
    const int n = (ki - j) / kTableSize;
    const DoubleDouble power = kPowersOfTwo[j];
    // power * (1 + e) = power.hi + power.hi * e.hi + (power.hi * e.lo + power.lo * (1 + e.hi))
    const DoubleDouble p = twoProduct(power.hi, e.hi);
    const DoubleDouble s = quickTwoSum(power.hi, p.hi);
    const double rest = s.lo + (p.lo + (power.hi * e.lo + (power.lo + power.lo * e.hi)));
    const double mantissa = s.hi + rest; // in [0.99, 2.02]
    if (n >= -1022 && n <= 1023)
        return mantissa * twoToThe(n);
    if (n > 1023)
        return (mantissa * twoToThe(1023)) * twoToThe(n - 1023); // overflows to infinity
    return (mantissa * twoToThe(n + 600)) * twoToThe(-600);      // subnormal or zero
}

// Terms of the sine and cosine series: for |x| <= 1 the first one left out is below 2^-113 of
// the sum.
constexpr int kSeriesTerms = 16;

} // namespace

void sinCosForTransforms(double x, double& sine, double& cosine)
{
    if (!(std::fabs(x) <= 1.0))
    {
        sine = std::sin(x);
        cosine = std::cos(x);
        return;
    }
    const DoubleDouble square = twoProduct(x, x);
    // sin x = sum of (-1)^k x^(2k+1) / (2k+1)!, cos x = sum of (-1)^k x^2k / (2k)!, each term
    // made from the one before it, the sums taken from the largest term down.
    DoubleDouble sineTerm = {x, 0.0};
    DoubleDouble cosineTerm = {1.0, 0.0};
    DoubleDouble sineSum = sineTerm;
    DoubleDouble cosineSum = cosineTerm;
    for (int k = 1; k < kSeriesTerms; ++k)
    {
        cosineTerm = negate(divide(multiply(cosineTerm, square), (2.0 * k - 1.0) * (2.0 * k)));
        sineTerm = negate(divide(multiply(sineTerm, square), (2.0 * k) * (2.0 * k + 1.0)));
        cosineSum = add(cosineSum, cosineTerm);
        sineSum = add(sineSum, sineTerm);
    }
    sine = sineSum.hi + sineSum.lo;
    cosine = cosineSum.hi + cosineSum.lo;
}

double powerOfTen(double x)
{
    // Beyond +-400 the result is out of range anyway; the bound keeps the product exact.
    const double bounded = x > 400.0 ? 400.0 : (x < -400.0 ? -400.0 : x);
    return exponentialOf(multiply(bounded, kLn10));
}

double exponential(double x)
{
    return exponentialOf({x, 0.0});
}

} // namespace DSPLib
} // namespace TOLVEK
