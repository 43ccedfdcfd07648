#include "dsplib/PortableMath.h"
#include "dsplib/RoutingBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace TOLVEK::DSPLib;

// Arguments whose correctly rounded results glibc's pow, exp, sin or cos miss by one unit in the
// last place (found with 113-bit arithmetic): every platform must give these bits.
struct Golden
{
    double x;
    double expected;
};

const Golden kPowersOfTen[] = {
    {-0x1.e023c3ea5cd92p+0, 0x1.b46b67ceb7238p-7},
    {-0x1.acd7113e590b4p+1, 0x1.d40b3c3f7734ep-12},
    {-0x1.5bdd4683f3be1p+1, 0x1.f62b2f4372b52p-10},
    {-0x1.036c50f0a8433p-2, 0x1.1db60938334cbp-1},
};

const Golden kExponentials[] = {
    {-0x1.1efc15313811ep-9, 0x1.fee15449d7c15p-1},
    {-0x1.b13d22ac71538p-8, 0x1.fca0614d9a14ap-1},
    {-0x1.29faca093b727p-7, 0x1.fb5d7c053072dp-1},
};

struct GoldenAngle
{
    double x;
    double sine;
    double cosine;
};

// FFTW's twiddle angles 2 pi 27 / 1024, 2 pi 231 / 8192 and 2 pi 329 / 8192.
const GoldenAngle kAngles[] = {
    {0x1.534ac0f19860cp-3, 0x1.51bdf8597c5f1p-3, 0x1.f8fd5ffae41dbp-1},
    {0x1.6ada9c90984b1p-3, 0x1.68f5631885545p-3, 0x1.f7fc2445aed4ap-1},
    {0x1.02655ffa5cefap-2, 0x1.ff532f192e477p-3, 0x1.efc910cfd447ep-1},
};

TEST(PortableMath, CorrectlyRoundedWhereTheCLibrariesDisagree)
{
    for (const Golden& g : kPowersOfTen)
        EXPECT_EQ(powerOfTen(g.x), g.expected) << std::hexfloat << g.x;
    for (const Golden& g : kExponentials)
        EXPECT_EQ(exponential(g.x), g.expected) << std::hexfloat << g.x;
    for (const GoldenAngle& g : kAngles)
    {
        double sine = 0.0, cosine = 0.0;
        sinCosForTransforms(g.x, sine, cosine);
        EXPECT_EQ(sine, g.sine) << std::hexfloat << g.x;
        EXPECT_EQ(cosine, g.cosine) << std::hexfloat << g.x;
    }
    // Exact powers of ten and their correctly rounded inverses.
    double exact = 1.0;
    for (int k = 0; k <= 22; ++k, exact *= 10.0)
    {
        EXPECT_EQ(powerOfTen(k), exact) << k;
        EXPECT_EQ(powerOfTen(-k), 1.0 / exact) << k;
    }
    EXPECT_EQ(dbToFactor(0.0), 1.0);
    EXPECT_EQ(dbToFactor(-20.0), 0.1);
    EXPECT_EQ(exponential(0.0), 1.0);
}

TEST(PortableMath, EdgesOfTheRange)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(powerOfTen(nan)));
    EXPECT_TRUE(std::isnan(exponential(nan)));
    EXPECT_EQ(powerOfTen(inf), inf);
    EXPECT_EQ(powerOfTen(-inf), 0.0);
    EXPECT_EQ(exponential(inf), inf);
    EXPECT_EQ(exponential(-inf), 0.0);
    EXPECT_EQ(dbToFactor(-inf), 0.0);
    // The largest finite results and the first that overflow.
    EXPECT_EQ(powerOfTen(308.0), 1e308);
    EXPECT_EQ(powerOfTen(308.26), inf);
    EXPECT_EQ(exponential(709.78), 0x1.fe9ce5c4c52b4p+1023);
    EXPECT_EQ(exponential(709.79), inf);
    // Subnormal results, and none below them.
    EXPECT_EQ(powerOfTen(-310.0), 1e-310);
    EXPECT_EQ(exponential(-745.0), 0x1p-1074);
    EXPECT_EQ(exponential(-746.0), 0.0);
    EXPECT_EQ(powerOfTen(-330.0), 0.0);
    // Outside |x| <= 1 the sine and cosine are the C library's.
    double sine = 0.0, cosine = 0.0;
    sinCosForTransforms(2.5, sine, cosine);
    EXPECT_EQ(sine, std::sin(2.5));
    EXPECT_EQ(cosine, std::cos(2.5));
}

#if defined(__GLIBC__) && defined(__x86_64__)
// Against glibc's long double functions (64-bit significands, errors within a unit or two of
// their last place): within half a unit of a double's last place plus the reference's error, at
// random arguments over the whole range; subnormal results, rounded twice, within one unit. The
// exact bits are for the golden values above.
TEST(PortableMath, WithinHalfAUnitInTheLastPlaceEverywhere)
{
    auto expectRounded = [](double value, long double reference, const char* what, double x) {
        const long double magnitude = std::fabs(reference);
        const double nearest = std::fabs(static_cast<double>(reference));
        const long double allowed =
            magnitude < 0x1p-1022L
                ? 0x1p-1074L
                : 0.5L * (std::nextafter(nearest, HUGE_VAL) - nearest) + 0x1p-62L * magnitude;
        EXPECT_LE(std::fabs(value - reference), allowed)
            << what << "(" << std::hexfloat << x << ")";
    };
    std::mt19937_64 rng(20240615u);
    std::uniform_real_distribution<double> tens(-323.0, 308.0);
    std::uniform_real_distribution<double> decibels(-5.0, 1.0);
    std::uniform_real_distribution<double> exponents(-744.0, 709.0);
    std::uniform_real_distribution<double> angles(-1.0, 1.0);
    for (int i = 0; i < 20000; ++i)
    {
        const double t = tens(rng);
        expectRounded(powerOfTen(t), powl(10.0L, t), "powerOfTen", t);
        const double d = decibels(rng);
        expectRounded(powerOfTen(d), powl(10.0L, d), "powerOfTen", d);
        const double e = exponents(rng);
        expectRounded(exponential(e), expl(e), "exponential", e);
        const double a = angles(rng);
        double sine = 0.0, cosine = 0.0;
        sinCosForTransforms(a, sine, cosine);
        expectRounded(sine, sinl(a), "sine", a);
        expectRounded(cosine, cosl(a), "cosine", a);
    }
}
#endif

} // namespace
