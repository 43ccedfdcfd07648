#pragma once
// The frequency shifter's Hilbert FIR by its design steps: 511 taps, 0 at even distances n from
// the centre tap 255, (2 / (pi * n)) * w(n) at odd ones, w being the Dolph-Chebyshev window of
// length 511 with 100 dB sidelobes, normalised to w(0) = 1. The window is ill-conditioned (the
// Chebyshev polynomial of degree 510 makes 510 times the error of its argument, and every w(n) is
// a difference of terms up to 1e5 in size), so its last bits depend on the maths library and on
// the x87 precision the sums run at: the plug-in holds the result as constants (hilbertgen).
// Used by hilbertgen and by the test that checks the constants.

#include <cmath>

namespace hilbertdesign {

constexpr int kLength = 511;
constexpr int kCentre = 255;
constexpr int kWindowOrder = kLength - 1; // 510

inline void designTaps(double* taps)
{
    const int m = kLength;
    const double pi = 3.141592653589793;

    // The samples P(k) of the window's spectrum, then w(n) as their cosine sums, in extended
    // precision.
    const double x0 = std::cosh(std::acosh(100000.0) / kWindowOrder);
    double p[kLength];
    long double cosTable[kLength];
    const long double twoPiOverM = 6.283185307179586476925286766559L / m;
    for (int k = 0; k < m; ++k)
    {
        const double x = x0 * std::cos(pi * k / m);
        const double ax = std::fabs(x);
        p[k] = ax <= 1.0 ? std::cos(kWindowOrder * std::acos(x))
                         : std::cosh(kWindowOrder * std::acosh(ax));
        cosTable[k] = std::cos(twoPiOverM * k);
    }
    long double w[kCentre + 1];
    for (int n = 0; n <= kCentre; ++n)
    {
        long double sum = 0.0L;
        for (int k = 0; k < m; ++k)
            sum += static_cast<long double>(p[k]) * cosTable[(n * k) % m];
        w[n] = sum;
    }

    for (int k = 0; k < m; ++k)
    {
        const int n = k - kCentre;
        if (n % 2 == 0)
        {
            taps[k] = 0.0;
            continue;
        }
        const double window = static_cast<double>(w[n < 0 ? -n : n] / w[0]);
        taps[k] = (2.0 / (pi * n)) * window;
    }
}

} // namespace hilbertdesign
