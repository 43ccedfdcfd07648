// The product's graph: structure, table choice, latency, parameter mapping, the signal it
// makes of its input, bypass, switching while audio plays, and the tail it reports.

#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/alloc_guard.h"

#include "dsplib/Convolver.h"
#include "dsplib/DelayBlocks.h"
#include "dsplib/FilterBlocks.h"
#include "dsplib/FrequencyShifter.h"
#include "dsplib/Lorenz.h"
#include "dsplib/RoutingBlocks.h"
#include "source/processor/IRTables.h"

#include <random>

using namespace orbisan::test;
using namespace TOLVEK::DSPLib;

namespace {

// A processor whose diffuser tables hold a known noise burst, so that the wet path carries a
// side signal whatever the shipped tables hold.
class NoiseIRProcessor : public PlugProcessor
{
public:
    NoiseIRProcessor()
    {
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 1.0);
        for (int32 t = 0; t < IRSet::kNumTables; ++t)
        {
            const int32 n = IRSet::kLengths[t];
            for (int32 i = 0; i < n; ++i)
            {
                const double time = static_cast<double>(i) / n; // 0..1 of the table
                irSetA.table(t)[i] = static_cast<float>(0.3 * noise(rng) * std::exp(-4.0 * time));
            }
        }
    }
};

DSPParameter* param(PlugProcessor* p, int32 blockId, int32 index, int32 channel = 0)
{
    DSPFunction* block = p->topGraph->findFunction(blockId);
    if (!block)
        block = p->wetPath->getController(blockId);
    return block ? block->findParameter(index, channel) : nullptr;
}

std::vector<int32> childIds(DSPAlgo* algo)
{
    std::vector<int32> ids;
    for (int32 i = 0; i < algo->getNumFunctions(); ++i)
        ids.push_back(algo->getFunctionAt(i)->functionId);
    return ids;
}

// The mid/side stage as a reference model: first-order high-passes at 20 Hz (mid) and 150 Hz
// (side) around a sum and difference.
struct MidSideModel
{
    explicit MidSideModel(double rate)
    {
        const double wm = 20.0 * 6.283185307179586 / rate, ws = 150.0 * 6.283185307179586 / rate;
        pm = (1 - std::sin(wm)) / std::cos(wm);
        gm = (1 + pm) * 0.5;
        ps = (1 - std::sin(ws)) / std::cos(ws);
        gs = (1 + ps) * 0.5;
    }
    void step(double l, double r, double& outL, double& outR)
    {
        const double m = l + r, s = l - r;
        const double ym = gm * (m - m1) + pm * ym1;
        const double ys = gs * (s - s1) + ps * ys1;
        m1 = m, ym1 = ym, s1 = s, ys1 = ys;
        outL = (ym + ys) * 0.5;
        outR = (ym - ys) * 0.5;
    }
    double pm, gm, ps, gs, m1 = 0, ym1 = 0, s1 = 0, ys1 = 0;
};

void setParams(TestHost& host, double mix, double delay, double shiftBypass = 0.0)
{
    TestParamChanges changes;
    changes.add(kMixId, {mix}).add(kDelayId, {delay}).add(kShiftBypassId, {shiftBypass});
    host.flush(&changes);
}

} // namespace

TEST(ProductGraph, Structure)
{
    for (bool mono : {false, true})
    {
        SCOPED_TRACE(mono ? "mono in" : "stereo in");
        TestHost host;
        host.start(44100.0, 512, kSample64, mono);
        PlugProcessor* p = host.processor;
        EXPECT_EQ(childIds(p->topGraph), (std::vector<int32>{kProcessChainId, kDryBypassDelayId}));
        EXPECT_EQ(childIds(p->processChain), (std::vector<int32>{kParallelPathsId, kOutputMixerId,
                                                                 kMidSideId, kOutputGainId}));
        auto* parallel = static_cast<DSPAlgo*>(p->topGraph->findFunction(kParallelPathsId));
        EXPECT_EQ(parallel->routingMode, kRoutingParallel);
        EXPECT_EQ(parallel->getNumOutputs(), 4);
        EXPECT_EQ(childIds(parallel), (std::vector<int32>{kDryPathId, kWetPathId}));
        EXPECT_EQ(
            childIds(p->wetPath),
            (std::vector<int32>{kWetSplitterId, kMonoSumId, kPreDelayId, kLowCutId, kDiffuserId,
                                kShifterId, kShifterCompDelayId, kSideSplitterId, kPolarityId}));
        ASSERT_EQ(p->wetPath->getNumControllers(), 1);
        EXPECT_EQ(p->wetPath->getControllerAt(0)->functionId, kLfoId);

        // Splitters spread a mono input and are bypassed for a stereo one.
        const double splitterBypass = mono ? 0.0 : 1.0;
        EXPECT_EQ(param(p, kDrySplitterId, kBypassParamIndex)->value, splitterBypass);
        EXPECT_EQ(param(p, kWetSplitterId, kBypassParamIndex)->value, splitterBypass);
        // "Bypass" off: the chain runs and the bypass delay passes through.
        EXPECT_EQ(param(p, kProcessChainId, kBypassParamIndex)->value, 0.0);
        EXPECT_EQ(param(p, kDryBypassDelayId, kBypassParamIndex)->value, 1.0);
        EXPECT_EQ(
            static_cast<SmplDelay*>(p->topGraph->findFunction(kDryBypassDelayId))->delaySamples,
            2047);
        EXPECT_EQ(static_cast<SmplDelay*>(p->topGraph->findFunction(kDryDelayId))->delaySamples,
                  2047);
        EXPECT_EQ(
            static_cast<SmplDelay*>(p->topGraph->findFunction(kShifterCompDelayId))->delaySamples,
            767);

        EXPECT_EQ(param(p, kLfoId, LorenzLFO::kRateIndex)->value, 2.0869999999999997);
        EXPECT_EQ(param(p, kLfoId, LorenzLFO::kRateIndex)->defaultValue, 2.0869999999999997);
        EXPECT_EQ(param(p, kLfoId, LorenzLFO::kDepthIndex)->value, 1.51);
        EXPECT_EQ(param(p, kLfoId, LorenzLFO::kScaleIndex)->value, kLorenzScale);
        EXPECT_EQ(param(p, kLowCutId, 0)->value, 38.21986820896493);
        EXPECT_EQ(param(p, kShifterId, 0)->value, 0.1009);
        EXPECT_TRUE(param(p, kShifterId, 1)->hasModSource());
        EXPECT_EQ(param(p, kPolarityId, 0, 0)->value, 0.0);
        EXPECT_EQ(param(p, kPolarityId, 0, 1)->value, 1.0);
        // The defaults went in: Delay 0.5 gives 24 ms, Mix 0.5 wet levels 0.5 and -3 dB.
        EXPECT_EQ(param(p, kPreDelayId, 0)->value, 24.0);
        EXPECT_EQ(param(p, kOutputMixerId, 0, 2)->value, 0.5);
        EXPECT_EQ(param(p, kOutputMixerId, 0, 0)->value, 1.0);
        EXPECT_EQ(param(p, kOutputGainId, 0, 1)->value, -3.0);
    }
}

TEST(ProductGraph, TableChoiceByRate)
{
    struct Case
    {
        double rate;
        int32 table;
    };
    const Case cases[] = {
        {22050.0, 0},  {32000.0, 0},  {44100.0, 0},  {46050.0, 0},  {46050.5, 1},
        {48000.0, 1},  {68100.0, 1},  {68100.5, 2},  {88200.0, 2},  {92100.0, 2},
        {92100.5, 3},  {96000.0, 3},  {136200.0, 3}, {136200.5, 4}, {176400.0, 4},
        {184200.0, 4}, {184200.5, 5}, {192000.0, 5}, {384000.0, 5},
    };
    const int32 lengths[6] = {1024, 1024, 2048, 2048, 4096, 4096};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        TestHost host(new NoiseIRProcessor);
        host.start(c.rate, 256);
        PlugProcessor* p = host.processor;
        EXPECT_EQ(PlugProcessor::tableIndexForRate(c.rate), c.table);
        EXPECT_EQ(p->irLength, lengths[c.table]);
        EXPECT_EQ(p->getExtraLatency(), lengths[c.table] / 4);
        auto* diffuser = static_cast<Convolver*>(p->topGraph->findFunction(kDiffuserId));
        // Scaled by the table's own rate, whatever the rate it serves.
        const double gain = 26460.0 / kIRTableRates[c.table];
        EXPECT_EQ(diffuser->kernelGains[0], gain);
        EXPECT_EQ(diffuser->getLatency(), lengths[c.table]);
        for (int32 i : {0, 1, 100, lengths[c.table] - 1})
            EXPECT_EQ(diffuser->kernels[0][i], gain * p->irSetA.table(c.table)[i]) << "tap " << i;
    }
    EXPECT_EQ(PlugProcessor::tableIndexForRate(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(ProductGraph, DiffuserLevelIsTheSameAtEveryRate)
{
    // The diffuser's mean power gain over 300 Hz - 2 kHz, from its kernel as it convolves (gain
    // applied), in dB relative to 44.1 kHz. Rates between and beyond the tables' own take the
    // nearest table, whose response then lasts longer or shorter in time, but at the same level.
    auto bandLevelDb = [](double rate) {
        TestHost host;
        host.start(rate, 256);
        auto* diffuser =
            static_cast<Convolver*>(host.processor->topGraph->findFunction(kDiffuserId));
        const double* kernel = diffuser->kernels[0];
        const int32 length = diffuser->getLatency();
        const double pi = std::acos(-1.0);
        constexpr int kFrequencies = 64;
        double power = 0.0;
        for (int k = 0; k < kFrequencies; ++k)
        {
            const double f = 300.0 * std::pow(2000.0 / 300.0, k / (kFrequencies - 1.0));
            double re = 0.0, im = 0.0;
            for (int32 n = 0; n < length; ++n)
            {
                re += kernel[n] * std::cos(2.0 * pi * f * n / rate);
                im -= kernel[n] * std::sin(2.0 * pi * f * n / rate);
            }
            power += re * re + im * im;
        }
        return 10.0 * std::log10(power / kFrequencies);
    };
    const double reference = bandLevelDb(44100.0);
    for (double rate : {8000.0, 22050.0, 32000.0, 48000.0, 64000.0, 88200.0, 96000.0, 176400.0,
                        192000.0, 352800.0, 384000.0, 768000.0})
        EXPECT_NEAR(bandLevelDb(rate) - reference, 0.0, 1.0) << rate << " Hz";
}

TEST(ProductGraph, TablesHoldTheShippedData)
{
    PlugProcessor p;
    for (int32 t = 0; t < IRSet::kNumTables; ++t)
    {
        ASSERT_EQ(kIRTableLengths[t], IRSet::kLengths[t]);
        for (int32 i = 0; i < IRSet::kLengths[t]; ++i)
            ASSERT_EQ(p.irSetA.table(t)[i], static_cast<double>(kIRTables[t][i])) << t << " " << i;
    }
}

TEST(ProductGraph, LatencyByRateFamily)
{
    for (auto [rate, latency] : {std::pair{44100.0, 2047u},
                                 {48000.0, 2047u},
                                 {88200.0, 3327u},
                                 {96000.0, 3327u},
                                 {176400.0, 5887u},
                                 {192000.0, 5887u}})
    {
        SCOPED_TRACE(rate);
        TestHost host;
        host.start(rate, 512);
        EXPECT_EQ(host.processor->getLatencySamples(), latency);
        setParams(host, 0.5, 0.5, 1.0); // "Shift Bypass" swaps in a delay of equal latency
        EXPECT_EQ(host.processor->getLatencySamples(), latency);
    }
}

TEST(ProductGraph, ReactivationAtAnotherRate)
{
    TestHost host(new NoiseIRProcessor);
    host.start(44100.0, 256);
    std::vector<double> before(host.processor->irSetA.table(0),
                               host.processor->irSetA.table(0) + 1024);
    host.stop();
    ProcessSetup setup{kRealtime, kSample64, 256, 96000.0};
    ASSERT_EQ(host.processor->setupProcessing(setup), kResultOk);
    host.processor->setActive(true);
    host.active = true;
    EXPECT_EQ(host.processor->irLength, 2048);
    EXPECT_EQ(host.processor->getLatencySamples(), 3327u);
    auto* diffuser = static_cast<Convolver*>(host.processor->topGraph->findFunction(kDiffuserId));
    EXPECT_EQ(diffuser->kernelGains[0], 26460.0 / 96000.0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), host.processor->irSetA.table(0)));
}

TEST(ProductGraph, ParameterMapping)
{
    TestHost host;
    host.start(48000.0, 256);
    PlugProcessor* p = host.processor;
    struct Case
    {
        double mix, delay, shift;
        double wet, gainDb, delayMs, shiftBypassed;
        bool restored; // through a restored state, else through parameter changes
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // "Shift Bypass" is on above 0.5, as the controller shows a one-step parameter.
    const Case cases[] = {
        {0.0, 0.0, 0.0, 0.0, 0.0, 3.0, 0.0, false},
        {0.5, 0.5, 1.0, 0.5, -3.0, 24.0, 1.0, false},
        {1.0, 1.0, 0.25, 1.0, -6.0, 45.0, 0.0, false},
        {1.0, 1.0, 0.5, 1.0, -6.0, 45.0, 0.0, false},
        {1.0, 1.0, 0.75, 1.0, -6.0, 45.0, 1.0, false},
        // Values a faulty state could carry are brought into range first.
        {0.5, 0.5, 7.0, 0.5, -3.0, 24.0, 1.0, true},
        {1.7, -3.0, nan, 1.0, -6.0, 3.0, 0.0, true},
        {nan, 1e300, -1.0, 0.0, 0.0, 45.0, 0.0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mix << " " << c.delay << " " << c.shift);
        if (c.restored)
        {
            ASSERT_EQ(host.setState(stateBytes(c.mix, c.shift, c.delay, false)), kResultOk);
            host.flush(nullptr); // the audio thread takes the restored state
        }
        else
            setParams(host, c.mix, c.delay, c.shift);
        for (int32 ch : {2, 7}) // inputs 2 and 3 (wet) to outputs 0 and 1
            EXPECT_EQ(param(p, kOutputMixerId, 0, ch)->value, c.wet);
        EXPECT_EQ(param(p, kOutputMixerId, 0, 0)->value, 1.0);
        EXPECT_EQ(param(p, kOutputMixerId, 0, 5)->value, 1.0);
        EXPECT_EQ(param(p, kOutputGainId, 0, 0)->value, c.gainDb);
        EXPECT_EQ(param(p, kOutputGainId, 0, 1)->value, c.gainDb);
        EXPECT_EQ(param(p, kPreDelayId, 0)->value, c.delayMs);
        EXPECT_EQ(param(p, kShifterId, HShifterConvCont::kDelayedBypassIndex)->value,
                  c.shiftBypassed);
        // The shifter always runs; the delay behind it always passes through.
        EXPECT_EQ(param(p, kShifterId, kBypassParamIndex)->value, 0.0);
        EXPECT_EQ(param(p, kShifterCompDelayId, kBypassParamIndex)->value, 1.0);
    }
    // The store keeps what a restored state gave it.
    EXPECT_TRUE(std::isnan(p->paramStore->values[kMixId]));
    EXPECT_EQ(p->paramStore->values[kDelayId], 1e300);
}

TEST(ProductGraph, MixZeroIsTheDelayedInputThroughTheMidSideStage)
{
    const double rate = 44100.0;
    TestHost host(new NoiseIRProcessor);
    host.start(rate, 512);
    setParams(host, 0.0, 0.5);
    const uint32 latency = host.processor->getLatencySamples();
    const auto raw = testSignal(2, 40000, rate);
    std::vector<std::vector<double>> input; // what the graph was fed
    const auto out = host.render(raw, 512, 0, &input);
    MidSideModel model(rate), rawModel(rate);
    double worst = 0.0, worstRaw = 0.0;
    for (int32 k = 0; k < 40000; ++k)
    {
        const bool delayed = k >= static_cast<int32>(latency);
        double l = 0, r = 0, rl = 0, rr = 0;
        model.step(delayed ? input[0][k - latency] : 0.0, delayed ? input[1][k - latency] : 0.0, l,
                   r);
        rawModel.step(delayed ? raw[0][k - latency] : 0.0, delayed ? raw[1][k - latency] : 0.0, rl,
                      rr);
        worst = std::max({worst, std::fabs(out[0][k] - l), std::fabs(out[1][k] - r)});
        if (k >= static_cast<int32>(latency) + 13230 +
                     8000) // after the fade-in has left the mid/side filters
            worstRaw = std::max({worstRaw, std::fabs(out[0][k] - rl), std::fabs(out[1][k] - rr)});
    }
    EXPECT_LT(worst, 1e-12);
    EXPECT_LT(worstRaw, 1e-12);
}

TEST(ProductGraph, MixAddsTheSideSignalInOppositeSigns)
{
    const double rate = 48000.0;
    TestHost host(new NoiseIRProcessor);
    host.start(rate, 256);
    setParams(host, 1.0, 0.2);
    const uint32 latency = host.processor->getLatencySamples();
    std::vector<std::vector<double>> input; // what the graph was fed
    const auto out = host.render(testSignal(2, 48000, rate), 256, 0, &input);
    // What the dry path alone gives: the fed input, delayed, through the mid/side stage, at -6 dB.
    MidSideModel model(rate);
    const double gain = std::pow(10.0, -0.3);
    double antisymmetry = 0.0, side = 0.0;
    for (int32 k = 0; k < 48000; ++k)
    {
        const bool delayed = k >= static_cast<int32>(latency);
        double l = 0, r = 0;
        model.step(delayed ? input[0][k - latency] : 0.0, delayed ? input[1][k - latency] : 0.0, l,
                   r);
        if (k < 20000) // past the fade-in and the output gain's glide
            continue;
        const double dl = out[0][k] - gain * l, dr = out[1][k] - gain * r;
        antisymmetry = std::max(antisymmetry, std::fabs(dl + dr));
        side = std::max(side, std::fabs(dl));
    }
    EXPECT_LT(antisymmetry, 1e-9);
    EXPECT_GT(side, 1e-3);
}

TEST(ProductGraph, MonoInputGivesStereoOutput)
{
    const double rate = 44100.0;
    TestHost host(new NoiseIRProcessor);
    host.start(rate, 128, kSample64, true);
    const auto out = host.render(testSignal(1, 30000, rate), 128);
    double energyL = 0, energyR = 0, difference = 0;
    for (int32 k = 20000; k < 30000; ++k)
    {
        energyL += out[0][k] * out[0][k];
        energyR += out[1][k] * out[1][k];
        difference = std::max(difference, std::fabs(out[0][k] - out[1][k]));
    }
    EXPECT_GT(energyL, 1.0);
    EXPECT_GT(energyR, 1.0);
    EXPECT_GT(difference, 1e-3); // the side signal
    // The mono sum of the doubled channel is the input itself: with "Mix" at 0 both outputs
    // carry the same signal.
    setParams(host, 0.0, 0.5);
    const auto dry = host.render(testSignal(1, 30000, rate), 128);
    for (int32 k = 20000; k < 30000; ++k)
        ASSERT_EQ(dry[0][k], dry[1][k]) << k;
}

TEST(ProductGraph, BypassCrossfadesToTheDelayedInput)
{
    const double rate = 44100.0;
    TestHost host(new NoiseIRProcessor);
    host.start(rate, 441);
    const int32 latency = static_cast<int32>(host.processor->getLatencySamples());
    const int32 total = 4 * 44100;
    auto input = testSignal(2, total, rate);
    const auto raw = input;
    std::vector<std::vector<double>> out(2, std::vector<double>(total));
    Buffers<double> outBuf(2, 441);
    const int32 switchOn = 44100, switchOff = 2 * 44100;
    for (int32 pos = 0; pos < total; pos += 441)
    {
        TestParamChanges changes;
        if (pos == switchOn)
            changes.add(kBypassId, {0.2, 0.7});
        if (pos == switchOff)
            changes.add(kBypassId, {0.5});
        double* in[2] = {input[0].data() + pos, input[1].data() + pos};
        host.run64(in, 2, outBuf.get(), 441, &changes);
        EXPECT_EQ(host.processor->getLatencySamples(), static_cast<uint32>(latency));
        for (int32 c = 0; c < 2; ++c)
            std::copy(outBuf.data[c].begin(), outBuf.data[c].end(), out[c].begin() + pos);
        if (pos == switchOn)
        {
            EXPECT_TRUE(host.processor->paramStore->bypass);
        }
        if (pos == switchOff)
        {
            EXPECT_FALSE(host.processor->paramStore->bypass);
        }
    }
    // After the crossfade the output is the input, delayed by the same latency.
    const int32 fade = kBypassFadeMs * 441 / 10;
    const int32 settled = switchOn + fade + latency;
    double worst = 0.0, peak = 0.0;
    for (int32 k = settled; k < switchOff; ++k)
        for (int32 c = 0; c < 2; ++c)
            worst = std::max(worst, std::fabs(out[c][k] - raw[c][k - latency]));
    for (int32 k = switchOn; k < total; ++k)
        for (int32 c = 0; c < 2; ++c)
        {
            ASSERT_TRUE(std::isfinite(out[c][k]));
            peak = std::max(peak, std::fabs(out[c][k]));
        }
    EXPECT_LT(worst, 1e-14);
    EXPECT_LT(peak, 3.0);
    // Switched back, the processed signal returns: the side signal makes the channels differ.
    double difference = 0.0;
    for (int32 k = switchOff + fade + latency; k < total; ++k)
        difference = std::max(difference, std::fabs((out[0][k] - raw[0][k - latency]) +
                                                    (out[1][k] - raw[1][k - latency])));
    EXPECT_GT(difference, 1e-3);
}

TEST(ProductGraph, BypassRestoredWithTheState)
{
    TestHost host(new NoiseIRProcessor);
    ASSERT_EQ(host.setState(stateBytes(0.5, 0.0, 0.5, true)), kResultOk);
    host.start(48000.0, 480);
    PlugProcessor* p = host.processor;
    // Activated bypassed, the switch stands at the delayed input without a fade.
    EXPECT_TRUE(p->bypassSwitch.atSecond());
    // Restored while active, the switch happens at the next process call.
    ASSERT_EQ(host.setState(stateBytes(0.5, 0.0, 0.5, false)), kResultOk);
    EXPECT_TRUE(p->bypassSwitch.selectsSecond());
    TestParamChanges none;
    host.flush(&none);
    EXPECT_FALSE(p->bypassSwitch.selectsSecond());
    // The chain keeps running either way; the delay behind it always passes through.
    EXPECT_EQ(param(p, kProcessChainId, kBypassParamIndex)->value, 0.0);
    EXPECT_EQ(param(p, kDryBypassDelayId, kBypassParamIndex)->value, 1.0);
}

//------------------------------------------------------------------------
// Switching while audio plays
//------------------------------------------------------------------------
namespace {

// Renders `input` (stereo) through the host in blocks of `block` samples of type T, sending
// `id` = `value` with the block that starts at `switchAt` (none when negative). In place, the
// output is written over the input buffers.
template <typename T>
std::vector<std::vector<double>>
renderSwitching(TestHost& host, const std::vector<std::vector<double>>& input, int32 block,
                ParamID id, double value, int32 switchAt, bool inPlace = false)
{
    const int32 total = static_cast<int32>(input[0].size());
    std::vector<std::vector<double>> out(2, std::vector<double>(total, 0.0));
    Buffers<T> inBuf(2, block), outBuf(2, block);
    for (int32 pos = 0; pos < total; pos += block)
    {
        const int32 n = std::min(block, total - pos);
        for (int32 c = 0; c < 2; ++c)
            for (int32 k = 0; k < n; ++k)
                inBuf.data[c][k] = static_cast<T>(input[c][pos + k]);
        TestParamChanges changes;
        if (pos == switchAt)
            changes.add(id, {value});
        T** outputs = inPlace ? inBuf.get() : outBuf.get();
        host.runBuffers(inBuf.get(), 2, outputs, n, &changes, 0, nullptr);
        for (int32 c = 0; c < 2; ++c)
            for (int32 k = 0; k < n; ++k)
                out[c][pos + k] = static_cast<double>(outputs[c][k]);
    }
    return out;
}

// The side signal of a stereo output: half the difference of its channels.
std::vector<double> sideOf(const std::vector<std::vector<double>>& out)
{
    std::vector<double> side(out[0].size());
    for (size_t k = 0; k < side.size(); ++k)
        side[k] = 0.5 * (out[0][k] - out[1][k]);
    return side;
}

// The largest |second difference| of x over [from, to): its sharpest bend.
double largestCurvature(const std::vector<double>& x, int32 from, int32 to)
{
    double worst = 0.0;
    for (int32 k = std::max(from, 2); k < to; ++k)
        worst = std::max(worst, std::fabs(x[k] - 2.0 * x[k - 1] + x[k - 2]));
    return worst;
}

} // namespace

TEST(Switching, BypassFadeHoldsOneCopyOfAClickAtTheLatency)
{
    // With "Mix" at 0 both sides of the Bypass fade are the input delayed by the latency: a
    // click in mid-fade comes out once, at full size, at the latency, whatever the direction,
    // the sample size and whether the host processes in place.
    struct Case
    {
        bool toBypass, is32, inPlace;
    };
    const Case cases[] = {{true, false, false}, {true, false, true},   {true, true, false},
                          {true, true, true},   {false, false, false}, {false, false, true},
                          {false, true, false}, {false, true, true}};
    const double rate = 48000.0;
    const int32 block = 480;
    const int32 switchAt = 24000;
    const int32 click = switchAt + kBypassFadeMs * 48 / 2; // half-way through the fade
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "to bypass " << c.toBypass << ", 32-bit " << c.is32
                                        << ", in place " << c.inPlace);
        TestHost host;
        host.start(rate, block, c.is32 ? kSample32 : kSample64);
        setParams(host, 0.0, 0.5);
        if (!c.toBypass)
        {
            TestParamChanges bypass;
            bypass.add(kBypassId, {1.0});
            host.flush(&bypass);
        }
        const int32 latency = static_cast<int32>(host.processor->getLatencySamples());
        std::vector<std::vector<double>> input(2, std::vector<double>(click + 3 * latency, 0.0));
        input[0][click] = input[1][click] = 1.0;
        const auto out = c.is32
                             ? renderSwitching<float>(host, input, block, kBypassId,
                                                      c.toBypass ? 1.0 : 0.0, switchAt, c.inPlace)
                             : renderSwitching<double>(host, input, block, kBypassId,
                                                       c.toBypass ? 1.0 : 0.0, switchAt, c.inPlace);
        for (int32 ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR(out[ch][click + latency], 1.0, 0.1);
            // Nothing early (at the click) or late (a second latency on), nor anywhere else
            // but in the mid/side stage's small ring after the copy.
            EXPECT_LT(std::fabs(out[ch][click]), 0.01);
            EXPECT_LT(std::fabs(out[ch][click + 2 * latency]), 0.01);
            for (int32 k = 0; k < static_cast<int32>(out[ch].size()); ++k)
                if (k != click + latency)
                {
                    ASSERT_LT(std::fabs(out[ch][k]), 0.01) << ch << " " << k;
                }
        }
    }
}

TEST(Switching, ShiftBypassFadeBendsNoSineSharperThanTheSteadySignals)
{
    // Both sides of the fade already run: switched on or off, the side signal of a sine bends
    // no sharper during the fade than it does steadily on either side (no step from a block
    // that starts cold).
    const double rate = 44100.0;
    const int32 block = 441;
    const int32 switchAt = 44100;
    const int32 total = 3 * 44100;
    std::vector<std::vector<double>> input(2, std::vector<double>(total));
    for (int32 k = 0; k < total; ++k)
        input[0][k] = input[1][k] = 0.5 * std::sin(2.0 * M_PI * 300.0 * k / rate);
    for (const bool toBypass : {true, false})
    {
        SCOPED_TRACE(toBypass ? "switched on" : "switched off");
        TestHost host;
        host.start(rate, block);
        setParams(host, 1.0, 0.5, toBypass ? 0.0 : 1.0);
        const auto side = sideOf(renderSwitching<double>(host, input, block, kShiftBypassId,
                                                         toBypass ? 1.0 : 0.0, switchAt));
        const int32 fadeEnd = switchAt + kBypassFadeMs * 441 / 10 +
                              static_cast<int32>(host.processor->getLatencySamples());
        const double before = largestCurvature(side, switchAt - 11025, switchAt);
        const double after = largestCurvature(side, fadeEnd + 4410, total);
        const double during = largestCurvature(side, switchAt, fadeEnd + 4410);
        EXPECT_GT(before, 1e-4);
        EXPECT_LT(during, 1.1 * std::max(before, after));
    }
}

TEST(Switching, ShiftBypassFadePutsNothingAheadOfTheSteadyPath)
{
    // A click in mid-fade: the side signal starts where both steady settings put it, with no
    // copy ahead of that.
    const double rate = 48000.0;
    const int32 block = 480;
    const int32 switchAt = 48000;
    const int32 click = switchAt + kBypassFadeMs * 48 / 2;
    const int32 total = click + 24000;
    std::vector<std::vector<double>> input(2, std::vector<double>(total, 0.0));
    input[0][click] = 1.0;
    input[1][click] = 1.0;
    auto render = [&](double from, double to, int32 at) {
        TestHost host;
        host.start(rate, block);
        setParams(host, 1.0, 0.0, from);
        return sideOf(renderSwitching<double>(host, input, block, kShiftBypassId, to, at));
    };
    // Where the steady path puts the click's side signal (the same with or without the shift).
    const auto steady = render(0.0, 0.0, -1);
    int32 onset = 0;
    double peak = 0.0;
    for (int32 k = 0; k < total; ++k)
        peak = std::max(peak, std::fabs(steady[k]));
    while (onset < total && std::fabs(steady[onset]) < 1e-3 * peak)
        ++onset;
    ASSERT_GT(onset, click);
    for (const bool toBypass : {true, false})
    {
        SCOPED_TRACE(toBypass ? "switched on" : "switched off");
        const auto side = render(toBypass ? 0.0 : 1.0, toBypass ? 1.0 : 0.0, switchAt);
        double ahead = 0.0, level = 0.0;
        for (int32 k = click; k < onset; ++k)
            ahead = std::max(ahead, std::fabs(side[k]));
        for (int32 k = onset; k < total; ++k)
            level = std::max(level, std::fabs(side[k]));
        EXPECT_GT(level, 0.5 * peak);
        EXPECT_LT(ahead, 1e-3 * peak);
    }
}

TEST(Switching, ShiftBypassIsOnAboveHalf)
{
    // As the controller shows a one-step parameter, and as Bypass switches: values up to 0.5
    // sound as 0, values above as 1.
    const double rate = 44100.0;
    const auto input = testSignal(2, 44100, rate);
    auto render = [&](double shiftBypass) {
        TestHost host;
        host.start(rate, 512);
        setParams(host, 1.0, 0.5, shiftBypass);
        return host.render(input, 512);
    };
    const auto off = render(0.0), on = render(1.0);
    ASSERT_NE(off, on);
    for (const double v : {0.3, 0.5})
        EXPECT_EQ(render(v), off) << v;
    for (const double v : {0.51, 0.7})
        EXPECT_EQ(render(v), on) << v;
}

TEST(Switching, ProcessingStartedAgainStartsClean)
{
    // Stopped and started again (transport stop and start), nothing from before the stop comes
    // back, and new input fades in from silence as after activation.
    const double rate = 48000.0;
    const int32 block = 512;
    TestHost host;
    host.start(rate, block);
    setParams(host, 1.0, 0.5);
    host.render(testSignal(2, 24000, rate, 0.5), block);
    {
        NoAllocScope noAlloc;
        EXPECT_EQ(host.processor->setProcessing(false), kResultOk);
        EXPECT_EQ(host.processor->setProcessing(true), kResultOk);
        EXPECT_EQ(noAlloc.count(), 0u);
    }
    const auto quiet =
        host.render(std::vector<std::vector<double>>(2, std::vector<double>(12000, 0.0)), block);
    double loudest = 0.0;
    for (const auto& ch : quiet)
        for (double v : ch)
            loudest = std::max(loudest, std::fabs(v));
    EXPECT_LT(loudest, 1e-9);

    // Stopped and started again once more, the input fades in from silence.
    host.processor->setProcessing(false);
    EXPECT_EQ(host.processor->setProcessing(true), kResultOk);
    Buffers<double> in(2, 4), out(2, 4);
    for (auto& ch : in.data)
        std::fill(ch.begin(), ch.end(), 1.0);
    host.run64(in.get(), 2, out.get(), 4);
    EXPECT_NEAR(host.graphInput(0)[0], 0.0, 1e-12);
    EXPECT_NEAR(host.graphInput(0)[3], 3.0 / (0.001 * PlugProcessorBase::kFadeInMs * rate), 1e-12);
}

namespace {

// A parameter change that reaches the processor with the host block starting at its time.
struct TimedChange
{
    double seconds;
    ParamID id;
    double value;
};

// Renders `input` (stereo, 64-bit) through a new processor activated at `rate` for blocks of
// `block` samples. Each change goes with the block that starts at its sample (a block is cut
// short where a change follows), so every block size meets the changes at the same samples.
std::vector<std::vector<double>> renderTimed(double rate, int32 block,
                                             const std::vector<std::vector<double>>& input,
                                             const std::vector<TimedChange>& timeline)
{
    TestHost host;
    host.start(rate, block);
    const int32 total = static_cast<int32>(input[0].size());
    std::vector<int32> at;
    for (const TimedChange& change : timeline)
        at.push_back(static_cast<int32>(std::lround(change.seconds * rate)));
    std::vector<std::vector<double>> out(2, std::vector<double>(total, 0.0));
    Buffers<double> inBuf(2, block), outBuf(2, block);
    size_t next = 0;
    for (int32 pos = 0; pos < total;)
    {
        TestParamChanges changes;
        for (; next < at.size() && at[next] == pos; ++next)
            changes.add(timeline[next].id, {timeline[next].value});
        int32 n = std::min(block, total - pos);
        if (next < at.size())
            n = std::min(n, at[next] - pos);
        for (int32 c = 0; c < 2; ++c)
            std::copy(input[c].begin() + pos, input[c].begin() + pos + n, inBuf.data[c].begin());
        host.run64(inBuf.get(), 2, outBuf.get(), n, &changes);
        for (int32 c = 0; c < 2; ++c)
            std::copy(outBuf.data[c].begin(), outBuf.data[c].begin() + n, out[c].begin() + pos);
        pos += n;
    }
    return out;
}

} // namespace

TEST(Switching, OutputDoesNotDependOnTheBlockSize)
{
    // With every change at the same samples, the host's block size (and with it the
    // processor's own pieces of at most kMaxGraphBlock samples) changes nothing in the output:
    // fades arrive at the same sample, and the shifter's oscillator stops where Shift Bypass's
    // fade arrives and starts where the switch back begins. (The anti-denormal offset, whose
    // sign changes with each host block, and the convolutions, whose partitions follow the
    // block size, round differently: that moves the output by less than 1e-12.)
    struct Case
    {
        const char* name;
        double seconds;
        std::vector<TimedChange> timeline;
    };
    const std::vector<Case> cases = {
        {"Shift Bypass faded fully on and off, then turned back mid-fade",
         1.6,
         {{0.0, kMixId, 1.0},
          {0.3, kShiftBypassId, 1.0},
          {0.7, kShiftBypassId, 0.0},
          {1.1, kShiftBypassId, 1.0},
          {1.2, kShiftBypassId, 0.0},
          {1.3, kShiftBypassId, 1.0}}},
        {"Shift Bypass from the first call",
         1.0,
         {{0.0, kShiftBypassId, 1.0}, {0.4, kShiftBypassId, 0.0}, {0.75, kShiftBypassId, 1.0}}},
        {"Bypass from the first call, both switches and the other parameters",
         1.5,
         {{0.0, kBypassId, 1.0},
          {0.3, kBypassId, 0.0},
          {0.35, kShiftBypassId, 1.0},
          {0.65, kBypassId, 1.0},
          {0.75, kBypassId, 0.0},
          {0.8, kMixId, 0.3},
          {0.8, kDelayId, 0.9},
          {0.9, kShiftBypassId, 0.0},
          {1.2, kBypassId, 1.0}}},
    };
    for (const double rate : {8000.0, 44100.0})
        for (const Case& tc : cases)
        {
            SCOPED_TRACE(testing::Message() << tc.name << ", " << rate << " Hz");
            const auto input = testSignal(2, static_cast<int32>(tc.seconds * rate), rate, 0.25);
            const auto reference = renderTimed(rate, 1, input, tc.timeline);
            for (const int32 block : {37, 512, 4096, 4097})
            {
                const auto out = renderTimed(rate, block, input, tc.timeline);
                double worst = 0.0;
                int32 worstAt = 0;
                for (int32 c = 0; c < 2; ++c)
                    for (size_t k = 0; k < out[c].size(); ++k)
                    {
                        const double d = std::fabs(out[c][k] - reference[c][k]);
                        if (!(d <= worst))
                        {
                            worst = d;
                            worstAt = static_cast<int32>(k);
                        }
                    }
                EXPECT_LT(worst, 1e-9) << "blocks of " << block << ", at sample " << worstAt;
            }
        }
}

TEST(Switching, BypassInTheFirstCallStandsAtOnce)
{
    // Nothing has been played before the first process call after activation (or after a
    // restart): Bypass set there stands at once, as a Bypass restored before activation does.
    // On a sine the same in both channels the bypassed output has no side signal at all.
    const double rate = 44100.0;
    const int32 total = 22050;
    std::vector<std::vector<double>> input(2, std::vector<double>(total));
    for (int32 k = 0; k < total; ++k)
        input[0][k] = input[1][k] = 0.5 * std::sin(2.0 * M_PI * 300.0 * k / rate);
    auto worstSide = [](const std::vector<std::vector<double>>& out) {
        double worst = 0.0;
        for (size_t k = 0; k < out[0].size(); ++k)
            worst = std::max(worst, std::fabs(out[0][k] - out[1][k]));
        return worst;
    };
    TestHost restored;
    ASSERT_EQ(restored.setState(stateBytes(1.0, 0.0, 0.5, true)), kResultOk);
    restored.start(rate, 512);
    const auto reference = restored.render(input, 512);
    ASSERT_GT(*std::max_element(reference[0].begin(), reference[0].end()), 0.1);
    ASSERT_EQ(worstSide(reference), 0.0);

    enum How
    {
        kFlushFirst,
        kWithTheFirstBlock,
        kAfterARestart
    };
    for (const How how : {kFlushFirst, kWithTheFirstBlock, kAfterARestart})
        for (const int32 block : {1, 512})
        {
            SCOPED_TRACE(testing::Message() << "case " << how << ", blocks of " << block);
            TestHost host;
            host.start(rate, block);
            setParams(host, 1.0, 0.5);
            if (how == kAfterARestart)
            {
                host.render(input, block);
                host.processor->setProcessing(false);
                host.processor->setProcessing(true);
            }
            TestParamChanges bypass;
            bypass.add(kBypassId, {1.0});
            if (how == kFlushFirst)
                host.flush(&bypass);
            std::vector<std::vector<double>> result(2, std::vector<double>(total));
            Buffers<double> inBuf(2, block), outBuf(2, block);
            for (int32 pos = 0; pos < total; pos += block)
            {
                const int32 n = std::min(block, total - pos);
                for (int32 c = 0; c < 2; ++c)
                    std::copy(input[c].begin() + pos, input[c].begin() + pos + n,
                              inBuf.data[c].begin());
                TestParamChanges none;
                host.run64(inBuf.get(), 2, outBuf.get(), n,
                           how != kFlushFirst && pos == 0 ? &bypass : &none);
                for (int32 c = 0; c < 2; ++c)
                    std::copy(outBuf.data[c].begin(), outBuf.data[c].begin() + n,
                              result[c].begin() + pos);
            }
            EXPECT_EQ(worstSide(result), 0.0);
            double worst = 0.0;
            for (int32 c = 0; c < 2; ++c)
                for (int32 k = 0; k < total; ++k)
                    worst = std::max(worst, std::fabs(result[c][k] - reference[c][k]));
            EXPECT_LT(worst, 1e-12);
        }
}

TEST(Switching, StartWithoutAStopChangesNothing)
{
    // Only a start that follows a stop restarts from silence; a start while processing runs
    // (hosts send one at a transport start without a stop before it) changes nothing.
    const double rate = 48000.0;
    const int32 block = 480;
    const auto input = testSignal(2, 48000, rate, 0.5);
    struct Case
    {
        const char* name;
        std::vector<bool> calls; // setProcessing calls before the block at 0.25 s
        bool restarts;
    };
    const Case cases[] = {{"start", {true}, false},
                          {"start, start", {true, true}, false},
                          {"stop, start", {false, true}, true},
                          {"stop, start, start", {false, true, true}, true},
                          {"stop, stop, start", {false, false, true}, true}};
    auto render = [&](const std::vector<bool>& calls) {
        TestHost host;
        host.start(rate, block);
        EXPECT_EQ(host.processor->setProcessing(true), kResultOk);
        setParams(host, 1.0, 0.5);
        std::vector<std::vector<double>> out(2, std::vector<double>(input[0].size()));
        Buffers<double> inBuf(2, block), outBuf(2, block);
        for (int32 pos = 0; pos < 48000; pos += block)
        {
            if (pos == 12000)
            {
                for (const bool state : calls)
                {
                    EXPECT_EQ(host.processor->setProcessing(state), kResultOk);
                }
            }
            for (int32 c = 0; c < 2; ++c)
                std::copy(input[c].begin() + pos, input[c].begin() + pos + block,
                          inBuf.data[c].begin());
            host.run64(inBuf.get(), 2, outBuf.get(), block);
            for (int32 c = 0; c < 2; ++c)
                std::copy(outBuf.data[c].begin(), outBuf.data[c].end(), out[c].begin() + pos);
        }
        return out;
    };
    const auto running = render({});
    const auto restarted = render({false, true});
    ASSERT_NE(running, restarted);
    for (const Case& tc : cases)
        EXPECT_EQ(render(tc.calls), tc.restarts ? restarted : running) << tc.name;
}

//------------------------------------------------------------------------
// Tail
//------------------------------------------------------------------------
namespace {

// Index of the last output sample above the silence threshold, or -1.
int64 lastAudible(const std::vector<std::vector<double>>& out)
{
    for (int64 k = static_cast<int64>(out[0].size()) - 1; k >= 0; --k)
        if (std::fabs(out[0][k]) > PlugProcessorBase::kSilenceThreshold ||
            std::fabs(out[1][k]) > PlugProcessorBase::kSilenceThreshold)
            return k;
    return -1;
}

struct TailMeasurement
{
    int64 reported;
    int64 impulse; // samples beyond the latency with audible output
    int64 sine;
};

template <typename Processor>
TailMeasurement measureTail(double rate)
{
    TailMeasurement m{};
    for (int which = 0; which < 2; ++which)
    {
        TestHost host(new Processor);
        host.start(rate, 1024);
        setParams(host, 1.0, 1.0); // the longest pre-delay, the side signal at full level
        const int64 latency = host.processor->getLatencySamples();
        m.reported = host.processor->getTailSamples();
        const int32 start = static_cast<int32>(0.4 * rate); // after the fade-in
        int32 stop = start + 1;
        const int32 total =
            static_cast<int32>(start + rate * 0.5 + latency + m.reported + rate * 0.2);
        std::vector<std::vector<double>> input(2, std::vector<double>(total, 0.0));
        if (which == 0)
        {
            input[0][start] = 1.0;
            input[1][start] = 1.0;
        }
        else
        {
            // A full-scale 30 Hz sine on both channels, cut off at a peak.
            const double f = 30.0;
            stop = start + static_cast<int32>(std::round((0.25 / f + 10.0 / f) * rate));
            for (int32 k = start; k < stop; ++k)
                input[0][k] = input[1][k] = std::sin(2 * M_PI * f * (k - start) / rate);
        }
        const auto out = host.render(input, 1024);
        const int64 beyond = lastAudible(out) - (stop - 1) - latency;
        (which == 0 ? m.impulse : m.sine) = beyond;
    }
    return m;
}

} // namespace

TEST(ProductTail, ImpulseAndSineFadeBelowTheThresholdWithinTheTail)
{
    for (double rate : {22050.0, 44100.0, 96000.0, 192000.0, 384000.0})
    {
        SCOPED_TRACE(rate);
        const TailMeasurement noise = measureTail<NoiseIRProcessor>(rate);
        const TailMeasurement shipped = measureTail<PlugProcessor>(rate);
        std::printf("tail at %.0f Hz: reported %lld; noise IR: impulse %lld, sine %lld; shipped "
                    "IR: impulse %lld, sine %lld\n",
                    rate, static_cast<long long>(noise.reported),
                    static_cast<long long>(noise.impulse), static_cast<long long>(noise.sine),
                    static_cast<long long>(shipped.impulse), static_cast<long long>(shipped.sine));
        for (const TailMeasurement& m : {noise, shipped})
        {
            EXPECT_LT(m.impulse, m.reported);
            EXPECT_LT(m.sine, m.reported);
        }
        // A real tail: the sound reaches well into it (the report bounds the worst case).
        EXPECT_GT(static_cast<double>(noise.sine), 0.5 * static_cast<double>(noise.reported));
    }
}
