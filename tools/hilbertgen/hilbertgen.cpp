// hilbertgen: writes the frequency shifter's Hilbert FIR as constants (dsplib/HilbertTaps.h).
// See README.md.

#include "tools/hilbertgen/HilbertDesign.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output header>\n", argv[0]);
        return 2;
    }
    double taps[hilbertdesign::kLength];
    hilbertdesign::designTaps(taps);

    std::FILE* out = std::fopen(argv[1], "w");
    if (!out)
    {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "#pragma once\n"
                 "// Written by tools/hilbertgen (run by hand; see its README): do not edit.\n"
                 "//\n"
                 "// The frequency shifter's Hilbert FIR at the odd distances n = 1, 3, ..., "
                 "255 after its centre\n"
                 "// tap: kHilbertOddTaps[i] is the tap at n = 2i + 1. The tap at -n is its "
                 "negative; the taps at\n"
                 "// even distances, the centre included, are 0.\n\n"
                 "namespace TOLVEK {\nnamespace DSPLib {\n\n"
                 "constexpr int kHilbertOddTapCount = %d;\n\n"
                 "constexpr double kHilbertOddTaps[kHilbertOddTapCount] = {\n",
                 (hilbertdesign::kCentre + 1) / 2);
    for (int n = 1; n <= hilbertdesign::kCentre; n += 2)
        std::fprintf(out, "    %.17g,\n", taps[hilbertdesign::kCentre + n]);
    std::fprintf(out, "};\n\n} // namespace DSPLib\n} // namespace TOLVEK\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
