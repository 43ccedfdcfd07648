// The framework graph of the processor base on its own (no product blocks, no optional
// stages), and its parameter plumbing.

#include "tests/processor/ProcessorTestSupport.h"

#include "dsplib/Lorenz.h"

using namespace orbisan::test;
using namespace TOLVEK::DSPLib;

namespace {

// The base with every hook at its default, recording parameterChanged calls.
class BareProcessor : public PlugProcessorBase
{
public:
    BareProcessor() : PlugProcessorBase(PlugControllerUID, kParamStoreCount) {}
    void parameterChanged(uint32 id, IParameterChanges* outputChanges) override
    {
        ids.push_back(id);
        PlugProcessorBase::parameterChanged(id, outputChanges);
    }
    std::vector<uint32> ids;
};

// A product-like processor with both optional stages and a controller block in its wet path.
class StagedProcessor : public BareProcessor
{
public:
    bool hasOutputGain() override { return true; }
    bool hasMidSide() override { return true; }
    void buildGraph() override
    {
        PlugProcessorBase::buildGraph();
        wetPath->addController(new LorenzLFO(5));
    }
};

template <typename P>
IPtr<P> activated(double rate = 48000.0)
{
    auto p = owned(new P);
    EXPECT_EQ(p->initialize(nullptr), kResultOk);
    ProcessSetup setup{kRealtime, kSample64, 128, rate};
    EXPECT_EQ(p->setupProcessing(setup), kResultOk);
    EXPECT_EQ(p->setActive(true), kResultOk);
    return p;
}

void deactivate(PlugProcessorBase* p)
{
    p->setActive(false);
    p->terminate();
}

std::vector<int32> childIds(DSPAlgo* algo)
{
    std::vector<int32> ids;
    for (int32 i = 0; i < algo->getNumFunctions(); ++i)
        ids.push_back(algo->getFunctionAt(i)->functionId);
    return ids;
}

double value(PlugProcessorBase* p, int32 blockId, int32 index, int32 channel = 0)
{
    return p->topGraph->findFunction(blockId)->findParameter(index, channel)->value;
}

} // namespace

TEST(FrameworkGraph, WithoutOptionalStages)
{
    auto p = activated<BareProcessor>();
    EXPECT_EQ(childIds(p->processChain), (std::vector<int32>{kParallelPathsId, kOutputMixerId}));
    EXPECT_EQ(childIds(p->wetPath), (std::vector<int32>{kWetSplitterId}));
    EXPECT_EQ(p->getLatencySamples(), 0u);
    EXPECT_EQ(p->getTailSamples(), 0u);
    // Activation pushed every stored value, ids in order, then "Bypass".
    EXPECT_EQ(p->ids, (std::vector<uint32>{0, 1, 2, 3, 4, 5, 6, 7, kBypassId}));

    p->setOutputGain(-3.0);               // no gain stage: nothing
    p->setMidSideParameter(1, 300.0);     // no mid/side stage: nothing
    p->setBlockParameter(123456, 0, 1.0); // no such block: nothing
    EXPECT_EQ(p->topGraph->findFunction(kOutputGainId), nullptr);

    // Equal-power mix on the output mixer.
    // The dry level is cos(pi/2): not 0, but 6.1e-17 (2e-21 less from mingw-w64's cos).
    p->setMixEqualPower(1.0);
    EXPECT_NEAR(value(p, kOutputMixerId, 0, 0), 6.123233995736766e-17, 1e-20);
    EXPECT_EQ(value(p, kOutputMixerId, 0, 2), 1.0);
    p->setMixEqualPower(0.5);
    EXPECT_NEAR(value(p, kOutputMixerId, 0, 5), 0.7071067811865476, 1e-15);
    EXPECT_NEAR(value(p, kOutputMixerId, 0, 7), 0.7071067811865476, 1e-15);

    // Signal: both paths at equal power, no latency: out = 0.7071 * (in + in).
    Buffers<double> in(2, 128), out(2, 128);
    AudioBusBuffers inBus, outBus;
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers64 = in.get();
    outBus.channelBuffers64 = out.get();
    ProcessData data;
    data.symbolicSampleSize = kSample64;
    data.numSamples = 128;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    for (int32 block = 0; block < 200; ++block)
    {
        for (auto& ch : in.data)
            std::fill(ch.begin(), ch.end(), 0.5);
        EXPECT_EQ(p->process(data), kResultOk);
    }
    EXPECT_NEAR(out.data[0][127], 2 * 0.7071067811865476 * 0.5, 1e-9);
    deactivate(p);
}

TEST(FrameworkGraph, OptionalStagesAndControllers)
{
    auto p = activated<StagedProcessor>();
    EXPECT_EQ(childIds(p->processChain),
              (std::vector<int32>{kParallelPathsId, kOutputMixerId, kMidSideId, kOutputGainId}));
    p->setOutputGain(-3.0);
    EXPECT_EQ(value(p, kOutputGainId, 0, 0), -3.0);
    EXPECT_EQ(value(p, kOutputGainId, 0, 1), -3.0);
    p->setMidSideParameter(1, 300.0);
    EXPECT_EQ(value(p, kMidSideId, 1), 300.0);
    // A controller of the wet path is reached by its id too.
    p->setBlockParameter(5, LorenzLFO::kDepthIndex, 2.5);
    EXPECT_EQ(p->wetPath->getController(5)->findParameter(LorenzLFO::kDepthIndex)->value, 2.5);
    // The tail counts the mid/side stage's ring-out.
    EXPECT_GT(p->getTailSamples(), 4000u);
    deactivate(p);
}

TEST(FrameworkGraph, BypassSwitchesBothPaths)
{
    auto p = activated<BareProcessor>();
    EXPECT_TRUE(p->bypassSwitch.atFirst());
    // Before any audio has passed there is nothing to fade from: it switches at once.
    p->paramStore->bypass = true;
    p->parameterChanged(kBypassId, nullptr);
    EXPECT_TRUE(p->bypassSwitch.atSecond());
    p->paramStore->bypass = false;
    p->parameterChanged(kBypassId, nullptr);
    EXPECT_TRUE(p->bypassSwitch.atFirst());
    Buffers<double> in(2, 128), out(2, 128);
    p->process64(in.get(), out.get(), 2, 128);
    p->paramStore->bypass = true;
    p->parameterChanged(kBypassId, nullptr);
    EXPECT_TRUE(p->bypassSwitch.selectsSecond());
    EXPECT_FALSE(p->bypassSwitch.atSecond()); // it fades
    p->paramStore->bypass = false;
    p->parameterChanged(3, nullptr); // any other id: nothing
    EXPECT_TRUE(p->bypassSwitch.selectsSecond());
    // Neither block is switched: the chain keeps running, the delay behind it passes through.
    EXPECT_EQ(value(p, kProcessChainId, kBypassParamIndex), 0.0);
    EXPECT_EQ(value(p, kDryBypassDelayId, kBypassParamIndex), 1.0);
    deactivate(p);
}
