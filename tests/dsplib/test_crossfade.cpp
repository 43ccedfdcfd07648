// Crossfade: where a fade arrives, whatever the calls it is driven by.

#include "dsplib/Crossfade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace TOLVEK::DSPLib;

namespace {

// The share of the second signal at every sample of `total`, the switch aimed at `second`
// from each listed sample on (the first entry at sample 0), driven in calls of `block` samples
// that never run past a switch.
struct Aim
{
    int32 at;
    bool second;
};

std::vector<double> shares(double rate, int32 block, int32 total, const std::vector<Aim>& aims)
{
    Crossfade fade;
    fade.prepare(rate);
    std::vector<double> g(static_cast<size_t>(total));
    size_t next = 0;
    for (int32 pos = 0; pos < total;)
    {
        for (; next < aims.size() && aims[next].at == pos; ++next)
            fade.select(aims[next].second, false);
        int32 n = std::min(block, total - pos);
        if (next < aims.size())
            n = std::min(n, aims[next].at - pos);
        for (int32 k = 0; k < n; ++k)
            g[static_cast<size_t>(pos + k)] = fade.shareAt(k);
        fade.advance(n);
        pos += n;
    }
    return g;
}

} // namespace

TEST(Crossfade, ArrivesAtTheSameSampleHoweverTheCallsDivideIt)
{
    // A fade from one end takes ceil(rate / 4) samples; turned back on its way, it takes as
    // many samples back as it went. Where it arrives, it stands exactly at its target, at the
    // same sample for every division into calls.
    for (const double rate : {8000.0, 44100.0, 44101.0, 48000.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        const int32 length = static_cast<int32>(std::ceil(rate * 0.001 * kBypassFadeMs));
        const int32 back = length / 3;
        const int32 turn = 2 * length + 40;
        const std::vector<Aim> aims = {
            {0, false}, {7, true}, {7 + length + 11, false}, {turn, true}, {turn + back, false}};
        const int32 total = turn + 2 * back + 50;
        // Where each fade arrives: the sample from which the share stands at the target.
        const int32 arrivals[] = {7 + length, 7 + length + 11 + length, turn + 2 * back};
        for (const int32 block : {1, 37, 512, 4096, 4097, total})
        {
            SCOPED_TRACE(testing::Message() << "calls of " << block);
            const std::vector<double> g = shares(rate, block, total, aims);
            EXPECT_LT(g[static_cast<size_t>(arrivals[0] - 1)], 1.0);
            EXPECT_EQ(g[static_cast<size_t>(arrivals[0])], 1.0);
            EXPECT_GT(g[static_cast<size_t>(arrivals[1] - 1)], 0.0);
            EXPECT_EQ(g[static_cast<size_t>(arrivals[1])], 0.0);
            EXPECT_GT(g[static_cast<size_t>(arrivals[2] - 1)], 0.0);
            EXPECT_EQ(g[static_cast<size_t>(arrivals[2])], 0.0);
            // In between, the straight line of the fade.
            for (int32 t = 8; t < arrivals[0]; ++t)
                ASSERT_NEAR(g[static_cast<size_t>(t)], (t - 7) / (rate * 0.25), 1e-12) << t;
        }
    }
}
