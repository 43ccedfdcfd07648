// Cable: allocation rules, clearing, identity.

#include "dsplib/Cable.h"

#include <gtest/gtest.h>

using namespace TOLVEK::DSPLib;
using Steinberg::IPtr;
using Steinberg::owned;

namespace {

// Stops at the first sample that is not exactly T(0). It reads every channel pointer, so a channel
// may be null only when samples is 0.
template <typename T>
bool allZero(T** buffers, int channels, int samples)
{
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < samples; ++k)
            if (buffers[c][k] != T(0))
                return false;
    return true;
}

} // namespace

TEST(Cable, DoubleCableHasZeroedBuffers)
{
    // A sample size of 1 selects doubles, so each channel takes 512 × 8 = 4096 bytes and only the
    // double array exists.
    IPtr<Cable> cable = owned(new Cable(2, 512, 1));
    EXPECT_EQ(cable->numChannels, 2);
    EXPECT_EQ(cable->numSamples, 512);
    EXPECT_EQ(cable->sampleSize, 1);
    EXPECT_EQ(cable->bytesPerChannel, 4096);
    EXPECT_EQ(cable->floatBuffers, nullptr);
    ASSERT_NE(cable->doubleBuffers, nullptr);
    EXPECT_EQ(cable->getBuffers(), static_cast<void*>(cable->doubleBuffers));
    auto** b = static_cast<double**>(cable->getBuffers());
    // Distinct channel pointers show that the two channels do not share one buffer.
    EXPECT_NE(b[0], b[1]);
    EXPECT_TRUE(allZero(b, 2, 512));
}

TEST(Cable, FloatCableHasZeroedBuffers)
{
    // A sample size of 0 selects floats: 512 × 4 = 2048 bytes per channel, and the double array
    // stays null.
    IPtr<Cable> cable = owned(new Cable(2, 512, 0));
    EXPECT_EQ(cable->bytesPerChannel, 2048);
    EXPECT_EQ(cable->doubleBuffers, nullptr);
    ASSERT_NE(cable->floatBuffers, nullptr);
    EXPECT_EQ(cable->getBuffers(), static_cast<void*>(cable->floatBuffers));
    EXPECT_TRUE(allZero(cable->floatBuffers, 2, 512));
}

TEST(Cable, OtherSampleSizesAreSixtyFourBit)
{
    // Blocks treat every non-zero sample size as 64-bit; so does the Cable made for them.
    IPtr<Cable> cable = owned(new Cable(1, 8, 7));
    // The size 7 is stored as 1, and 8 doubles × 8 bytes gives 64 bytes per channel.
    EXPECT_EQ(cable->sampleSize, 1);
    EXPECT_EQ(cable->bytesPerChannel, 64);
    ASSERT_NE(cable->doubleBuffers, nullptr);
    EXPECT_EQ(cable->floatBuffers, nullptr);
    cable->doubleBuffers[0][7] = 1.0; // room for 8 doubles
    cable->clear();
    EXPECT_EQ(cable->doubleBuffers[0][7], 0.0);
}

TEST(Cable, NoSamplesGivesNullChannels)
{
    // A sample count of zero or below still yields a channel array, but every entry in it is null
    // and bytesPerChannel is 0.
    for (int32 samples : {0, -3})
    {
        IPtr<Cable> cable = owned(new Cable(3, samples, 1));
        ASSERT_NE(cable->doubleBuffers, nullptr);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(cable->doubleBuffers[c], nullptr);
        cable->clear(); // nothing to clear
        EXPECT_EQ(cable->bytesPerChannel, 0);
    }
}

TEST(Cable, NoChannelsGivesNoArray)
{
    // With no channels there is no array at all, and clear, freeBuffers and allocateBuffers must
    // each cope with that.
    IPtr<Cable> cable = owned(new Cable(0, 64, 1));
    EXPECT_EQ(cable->getBuffers(), nullptr);
    EXPECT_EQ(cable->floatBuffers, nullptr);
    cable->clear();
    cable->freeBuffers();
    cable->allocateBuffers();
    EXPECT_EQ(cable->getBuffers(), nullptr);
}

TEST(Cable, ClearZeroesEverySample)
{
    IPtr<Cable> d = owned(new Cable(2, 16, 1));
    IPtr<Cable> f = owned(new Cable(2, 16, 0));
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 16; ++k)
        {
            // Values start at 1.0, so every sample is non-zero before clear runs.
            d->doubleBuffers[c][k] = 1.0 + k;
            f->floatBuffers[c][k] = 1.0f + static_cast<float>(k);
        }
    d->clear();
    f->clear();
    EXPECT_TRUE(allZero(d->doubleBuffers, 2, 16));
    EXPECT_TRUE(allZero(f->floatBuffers, 2, 16));
}

TEST(Cable, FreeThenAllocateGivesFreshZeroedBuffers)
{
    IPtr<Cable> cable = owned(new Cable(2, 32, 1));
    // Marks the last sample of the last channel, so the zero seen after reallocation comes from
    // fresh buffers and not from untouched memory.
    cable->doubleBuffers[1][31] = 5.0;
    cable->freeBuffers();
    EXPECT_EQ(cable->getBuffers(), nullptr);
    // freeBuffers keeps the dimensions, which allocateBuffers needs to rebuild the same shape.
    EXPECT_EQ(cable->numChannels, 2);
    EXPECT_EQ(cable->numSamples, 32);
    cable->freeBuffers(); // twice is harmless
    cable->allocateBuffers();
    ASSERT_NE(cable->getBuffers(), nullptr);
    EXPECT_TRUE(allZero(cable->doubleBuffers, 2, 32));
    cable->allocateBuffers(); // again without freeing: the earlier buffers are not leaked
    EXPECT_TRUE(allZero(cable->doubleBuffers, 2, 32));
}

TEST(Cable, ClassIdentity)
{
    IPtr<Cable> cable = owned(new Cable(1, 1, 1));
    // isA() with no argument gives the class name, and isA(name) matches only that exact class.
    // isTypeOf also finds the FObject base, but only when its second argument is true. A null name
    // never matches.
    EXPECT_STREQ(cable->isA(), "Cable");
    EXPECT_TRUE(cable->isA("Cable"));
    EXPECT_FALSE(cable->isA("FObject"));
    EXPECT_TRUE(cable->isTypeOf("FObject", true));
    EXPECT_FALSE(cable->isTypeOf("FObject", false));
    EXPECT_FALSE(cable->isTypeOf(nullptr, true));
    EXPECT_FALSE(cable->isTypeOf("DSPFunction", true));
}
