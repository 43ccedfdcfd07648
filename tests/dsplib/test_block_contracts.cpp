// Contracts every block of the library keeps, checked over one table of blocks: the 32-bit
// entry gives the 64-bit result rounded to float, the same arrays may serve as inputs and
// outputs (where the block allows it), and processing allocates nothing.
//
// Each block runs configured as the product uses it or close to it, through calls of changing
// sizes, with a parameter change between two calls and, where it has a modulatable parameter,
// a Lorenz LFO driving that parameter on every channel.

#include "dsplib/dsplib.h"

#include "tests/dsplib/DspTestSupport.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

using namespace TOLVEK::DSPLib;
using orbisan::test::Buffers;
using orbisan::test::randomSignal;
using Steinberg::IPtr;
using Steinberg::owned;

namespace {

constexpr double kRate = 44100.0;
constexpr int32 kMaxBlock = 512;
constexpr int32 kTotal = 3000;
constexpr int32 kChangeAt = 1500;
const std::vector<int32> kCallSizes = {512, 37, 1, 333, 200};

struct BlockCase
{
    const char* name;
    // The block, constructed and configured, not prepared.
    std::function<DSPFunction*()> make;
    // A parameter change made between two process calls; may be empty.
    std::function<void(DSPFunction&)> change;
    // Parameter index a Lorenz LFO drives on every channel, or -1.
    int32 modulatedIndex;
    // 0: the 32-bit output is the 64-bit output rounded to float; otherwise the largest
    // difference allowed (the block rounds intermediate values to float on the way).
    double floatTolerance;
    // The block may be given the same arrays as inputs and outputs.
    bool inPlace;
};

// Names the case in failure messages.
void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << c.name;
}

// A prepared block in one precision, with the modulation source that drives it (if any).
class Rig
{
public:
    Rig(const BlockCase& c, int32 sampleSize) : block(owned(c.make())), change(c.change)
    {
        block->setSampleRate(kRate);
        block->setBlockSize(kMaxBlock);
        block->setSampleSize(sampleSize);
        if (c.modulatedIndex >= 0)
        {
            source = owned(new LorenzLFO(99));
            source->setParameter(LorenzLFO::kRateIndex, 9.0, true, false);
            source->setParameter(LorenzLFO::kDepthIndex, 1.8, true, false);
            source->setSampleRate(kRate);
            source->setBlockSize(kMaxBlock);
            source->setSampleSize(sampleSize);
            EXPECT_EQ(source->prepare(), 0);
            for (int32 ch = 0; ch < block->getNumInputs(); ++ch)
                EXPECT_NE(block->connectModulation(source, c.modulatedIndex, ch, kModReplace, 1),
                          nullptr);
        }
        EXPECT_EQ(block->prepare(), 0);
    }

    // One process call of the block, after its modulation source has run over as many samples.
    template <typename T>
    void process(T** in, T** out, int32 n)
    {
        if (source)
        {
            if constexpr (std::is_same_v<T, double>)
                source->processDouble(nullptr, sourceDouble.get(), n);
            else
                source->processFloat(nullptr, sourceFloat.get(), n);
        }
        if constexpr (std::is_same_v<T, double>)
            EXPECT_EQ(block->processDouble(in, out, n), 0);
        else
            EXPECT_EQ(block->processFloat(in, out, n), 0);
    }

    // Runs the whole input in calls of kCallSizes, the parameter change before sample
    // kChangeAt; in place: the input buffers are overwritten and returned.
    template <typename T>
    Buffers<T> run(Buffers<T> in, bool inPlace)
    {
        Buffers<T> separate(block->getNumOutputs(), kTotal);
        Buffers<T>& out = inPlace ? in : separate;
        std::vector<T*> ip(in.ptrs.size()), op(out.ptrs.size());
        size_t call = 0;
        bool changed = false;
        for (int32 pos = 0; pos < kTotal;)
        {
            if (!changed && pos >= kChangeAt)
            {
                if (change)
                    change(*block);
                changed = true;
            }
            const int32 n = std::min(kCallSizes[call++ % kCallSizes.size()], kTotal - pos);
            for (size_t c = 0; c < ip.size(); ++c)
                ip[c] = in.ptrs[c] + pos;
            for (size_t c = 0; c < op.size(); ++c)
                op[c] = out.ptrs[c] + pos;
            process(ip.data(), op.data(), n);
            pos += n;
        }
        return out;
    }

    IPtr<DSPFunction> block;
    std::function<void(DSPFunction&)> change;
    IPtr<DSPFunction> source;
    Buffers<double> sourceDouble{1, kMaxBlock};
    Buffers<float> sourceFloat{1, kMaxBlock};
};

// Random input that float holds exactly, so that both entries see the same samples.
template <typename T>
Buffers<T> input(int32 channels)
{
    Buffers<T> in(channels, kTotal);
    for (int32 c = 0; c < channels; ++c)
    {
        const std::vector<double> x = randomSignal(kTotal, 100 + static_cast<unsigned>(c));
        for (int32 k = 0; k < kTotal; ++k)
            in[c][k] = static_cast<T>(static_cast<float>(x[k]));
    }
    return in;
}

// The product's wet chain in one container, its LFO as the container's controller.
DSPFunction* makeWetChain()
{
    auto* chain = new DSPAlgo(1, 2, 2);
    auto* lfo = chain->addController(new LorenzLFO(2));
    chain->addFunction(new Mixer(3, 2, 1));
    auto* delay = chain->addFunction(new Delay(4, 1, 100));
    delay->setParameter(0, 0, 10.0, true, false);
    auto* lowCut = chain->addFunction(new HighPassLR(5, 1));
    lowCut->setParameter(HighPassLR::kFrequencyCutIndex, 38.2, true, false);
    auto* shifter = chain->addFunction(new HShifterConvCont(6, 1));
    shifter->connectModulation(lfo, 1, kModReplace, 1);
    shifter->setParameter(0, 0, 0.1009, true, false);
    chain->addFunction(new Splitter(7, 1, 2));
    chain->addFunction(new PhaseInverter(8, 2))->setParameter(0, 1, 1.0, true, false);
    return chain;
}

const BlockCase kBlocks[] = {
    {"Gain",
     [] {
         auto* b = new Gain(1, 2);
         b->setParameter(0, 0, -3.0, true, false);
         return b;
     },
     [](DSPFunction& b) { b.setParameter(0, 1, -12.0, true, false); }, -1, 0.0, true},
    {"GainModulated", [] { return new Gain(1, 2); }, nullptr, 0, 1e-6, true},
    {"Splitter", [] { return new Splitter(1, 1, 2); }, nullptr, -1, 0.0, false},
    {"MixerTwoToOne", [] { return new Mixer(1, 2, 1); },
     [](DSPFunction& b) { static_cast<Mixer&>(b).setLevel(0, 0, 0, 0.8); }, -1, 0.0, false},
    {"MixerDecibels", [] { return new Mixer(1, 4, 2, Mixer::kLevelDecibels); },
     [](DSPFunction& b) { static_cast<Mixer&>(b).setLevel(0, 3, 1, -3.0); }, -1, 0.0, false},
    {"PhaseInverter",
     [] {
         auto* b = new PhaseInverter(1, 2);
         b->setParameter(0, 1, 1.0, true, false);
         return b;
     },
     [](DSPFunction& b) { b.setParameter(0, 0, 1.0, true, false); }, -1, 0.0, true},
    {"SmplDelay", [] { return new SmplDelay(1, 2, 300); }, nullptr, -1, 0.0, true},
    {"Delay",
     [] {
         auto* b = new Delay(1, 2, 100);
         b->setParameter(0, 0, 2.0, true, false);
         b->setParameter(0, 1, 3.0, true, false);
         b->setParameter(1, 0, -0.3, true, false);
         return b;
     },
     [](DSPFunction& b) { b.setParameter(0, 1, 7.5, true, false); }, -1, 0.0, true},
    {"HighPassLR",
     [] {
         auto* b = new HighPassLR(1, 2);
         b->setParameter(HighPassLR::kFrequencyCutIndex, 200.0, true, false);
         return b;
     },
     [](DSPFunction& b) { b.setParameter(HighPassLR::kFrequencyCutIndex, 900.0, false, false); },
     -1, 0.0, true},
    // Sum and difference are formed in float by the 32-bit entry.
    {"MidSideStatic", [] { return new MidSideStatic(1); }, nullptr, -1, 2e-6, true},
    {"Convolver",
     [] {
         auto* b = new Convolver(1, 2);
         const std::vector<double> kernels = randomSignal(600, 41);
         const double gains[] = {0.5, -1.0};
         b->setKernel(kernels.data(), 300, gains);
         return b;
     },
     nullptr, -1, 0.0, true},
    {"HShifterConvCont",
     [] {
         auto* b = new HShifterConvCont(1, 2);
         b->setParameter(0, 0, 333.0, true, false);
         b->setParameter(0, 1, -40.0, true, false);
         return b;
     },
     [](DSPFunction& b) { b.setParameter(0, 0, 7.0, true, false); }, 1, 2e-7, true},
    {"LorenzLFO",
     [] {
         auto* b = new LorenzLFO(1);
         b->setParameter(LorenzLFO::kRateIndex, 9.0, true, false);
         b->setParameter(LorenzLFO::kDepthIndex, 1.8, true, false);
         return b;
     },
     [](DSPFunction& b) { b.setParameter(LorenzLFO::kRateIndex, 5.0, false, false); }, -1, 0.0,
     false},
    {"LorenzOSC", [] { return new LorenzOSC(1, 2); },
     [](DSPFunction& b) { b.setParameter(LorenzOSC::kFreqIndex, 400.0, false, false); }, -1, 0.0,
     false},
    // Every block narrows its output to float before the next one reads it.
    {"DSPAlgoWetChain", makeWetChain,
     [](DSPFunction& b) { b.findFunction(4)->setParameter(0, 0, 20.0, true, false); }, -1, 1e-6,
     false},
};

class BlockContract : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P(BlockContract, FloatEntryGivesTheDoubleResultRounded)
{
    const BlockCase& c = GetParam();
    Rig d(c, 1), f(c, 0);
    const Buffers<double> yd = d.run(input<double>(d.block->getNumInputs()), false);
    const Buffers<float> yf = f.run(input<float>(f.block->getNumInputs()), false);
    ASSERT_EQ(yd.data.size(), yf.data.size());
    for (size_t ch = 0; ch < yd.data.size(); ++ch)
        for (int32 k = 0; k < kTotal; ++k)
        {
            if (c.floatTolerance == 0.0)
                ASSERT_EQ(yf.data[ch][k], static_cast<float>(yd.data[ch][k]))
                    << "channel " << ch << " sample " << k;
            else
                ASSERT_NEAR(yf.data[ch][k], yd.data[ch][k], c.floatTolerance)
                    << "channel " << ch << " sample " << k;
        }
}

// Blocks that may be given the same arrays as inputs and outputs.
class BlockInPlace : public BlockContract
{
};

TEST_P(BlockInPlace, InPlaceGivesWhatSeparateBuffersGive)
{
    const BlockCase& c = GetParam();
    Rig separate(c, 1), inPlace(c, 1);
    const auto in = input<double>(separate.block->getNumInputs());
    EXPECT_EQ(inPlace.run(in, true).data, separate.run(in, false).data);
    Rig separate32(c, 0), inPlace32(c, 0);
    const auto in32 = input<float>(separate32.block->getNumInputs());
    EXPECT_EQ(inPlace32.run(in32, true).data, separate32.run(in32, false).data);
}

TEST_P(BlockContract, ProcessingAllocatesNothing)
{
    const BlockCase& c = GetParam();
    Rig d(c, 1), f(c, 0);
    auto din = input<double>(d.block->getNumInputs());
    auto fin = input<float>(f.block->getNumInputs());
    Buffers<double> dout(d.block->getNumOutputs(), kTotal);
    Buffers<float> fout(f.block->getNumOutputs(), kTotal);
    EXPECT_NO_ALLOCATION({
        for (int32 n : kCallSizes)
        {
            d.process(din.get(), dout.get(), n);
            f.process(fin.get(), fout.get(), n);
        }
        for (Rig* r : {&d, &f})
        {
            if (r->change)
                r->change(*r->block);
            r->block->setParameter(kMixParamIndex, 0.5, false, false);
        }
        d.process(din.get(), dout.get(), kMaxBlock);
        f.process(fin.get(), fout.get(), kMaxBlock);
        if (c.inPlace)
        {
            d.process(din.get(), din.get(), 100);
            f.process(fin.get(), fin.get(), 100);
        }
        d.block->reset();
        f.block->reset();
        d.block->setParameter(kBypassParamIndex, 1.0, false, false);
        f.block->setParameter(kBypassParamIndex, 1.0, false, false);
        d.process(din.get(), dout.get(), kMaxBlock);
        f.process(fin.get(), fout.get(), 17);
    });
}

std::string caseName(const ::testing::TestParamInfo<BlockCase>& test)
{
    return test.param.name;
}

std::vector<BlockCase> inPlaceBlocks()
{
    std::vector<BlockCase> cases;
    for (const BlockCase& c : kBlocks)
        if (c.inPlace)
            cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockContract, ::testing::ValuesIn(kBlocks), caseName);
INSTANTIATE_TEST_SUITE_P(Blocks, BlockInPlace, ::testing::ValuesIn(inPlaceBlocks()), caseName);

} // namespace
