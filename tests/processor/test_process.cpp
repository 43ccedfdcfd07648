// The process path: parameter queues, flush calls, sample formats, anti-denormal offset,
// fade-in, silent input, robustness against faulty input and host calls, and the real-time
// rule that process() neither allocates nor locks.

#include "tests/processor/ProcessorTestSupport.h"

#include "tests/support/alloc_guard.h"

#include "dsplib/RoutingBlocks.h"

#include <random>

using namespace orbisan::test;
using namespace TOLVEK::DSPLib;

namespace {

// Shipped tables or not, the wet path here carries a known noise burst.
class TestProcessor : public PlugProcessor
{
public:
    // Each IR table of irSetA is overwritten with Gaussian noise from a fixed seed, scaled by 0.3
    // and decaying as exp(-4 i / n), so a table's last sample is about 0.018 of its start. Every
    // test therefore gets the same audible wet response.
    TestProcessor()
    {
        std::mt19937 rng(11);
        std::normal_distribution<double> noise(0.0, 1.0);
        for (int32 t = 0; t < IRSet::kNumTables; ++t)
        {
            const int32 n = IRSet::kLengths[t];
            for (int32 i = 0; i < n; ++i)
                irSetA.table(t)[i] = static_cast<float>(0.3 * noise(rng) * std::exp(-4.0 * i / n));
        }
    }

    // Records each changed id in call order, keeping the first 64, then hands the change on so
    // that the base processor still applies it.
    void parameterChanged(uint32 id, IParameterChanges* outputChanges) override
    {
        if (changedCount < kMaxRecorded)
            changedIds[changedCount++] = id;
        PlugProcessor::parameterChanged(id, outputChanges);
    }
    // Counts silence notices instead of passing them to the base class.
    void onSilence() override { ++silenceCalls; }

    static constexpr int32 kMaxRecorded = 64;
    uint32 changedIds[kMaxRecorded] = {};
    int32 changedCount = 0;
    int32 silenceCalls = 0;
};

// host.processor is typed as the base class, so this cast is valid only for hosts built with new
// TestProcessor.
TestProcessor* testProcessor(TestHost& host)
{
    return static_cast<TestProcessor*>(static_cast<PlugProcessor*>(host.processor));
}

// Reads the value held by parameter 0 of the graph's output mixer at the given channel index. The
// tests compare it with the Mix value to see that a change reached the graph.
double mixerLevel(PlugProcessor* p, int32 channel)
{
    return p->topGraph->findFunction(kOutputMixerId)->findParameter(0, channel)->value;
}

bool allFinite(const std::vector<std::vector<double>>& x)
{
    for (const auto& ch : x)
        for (double v : ch)
            if (!std::isfinite(v))
                return false;
    return true;
}

// Samples before index `from` are skipped in each channel, so a check can look only at what comes
// after the fade-in and the onset.
double maxAbs(const std::vector<std::vector<double>>& x, size_t from = 0)
{
    double m = 0.0;
    for (const auto& ch : x)
        for (size_t k = from; k < ch.size(); ++k)
            m = std::max(m, std::fabs(ch[k]));
    return m;
}

} // namespace

//------------------------------------------------------------------------
// Parameter queues and flush calls
//------------------------------------------------------------------------
TEST(ProcessParameters, LastPointOfEachQueueCounts)
{
    // The host is built on a TestProcessor so that the recorded ids can be read back through
    // testProcessor().
    TestHost host(new TestProcessor);
    host.start(48000.0, 64);
    TestProcessor* p = testProcessor(host);
    // The count is zeroed so that only calls from the flush below are counted, not any made while
    // starting.
    p->changedCount = 0;

    TestParamChanges changes;
    // Only the last point of each queue is taken: bypass ends at 0.7 and turns on, parameter 5
    // ends at 0.3 and Mix ends at 0.25. Id 9 has a single point.
    changes.add(kBypassId, {0.2, 0.7}).add(5, {0.9, 0.3}).add(9, {0.4}).add(kMixId, {0.1, 0.25});
    host.flush(&changes);
    EXPECT_TRUE(p->paramStore->bypass);
    EXPECT_EQ(p->paramStore->values[5], 0.3);
    EXPECT_EQ(p->paramStore->values[kMixId], 0.25);
    // Mix reaches the output mixer as well as the store.
    EXPECT_EQ(mixerLevel(p, 2), 0.25);
    ASSERT_EQ(p->changedCount, 4);
    EXPECT_EQ(p->changedIds[0], static_cast<uint32>(kBypassId));
    EXPECT_EQ(p->changedIds[1], 5u);
    EXPECT_EQ(p->changedIds[2], 9u); // stores nothing, still applied
    EXPECT_EQ(p->changedIds[3], static_cast<uint32>(kMixId));
    // The bypass switch follows the flag and selects its second input while bypass is on.
    EXPECT_TRUE(p->bypassSwitch.selectsSecond());

    // A last point of exactly 0.5 is "off"; a queue without points leaves the flag as it was
    // but still switches from it.
    TestParamChanges half;
    half.add(kBypassId, {0.9, 0.5});
    host.flush(&half);
    EXPECT_FALSE(p->paramStore->bypass);
    TestParamChanges empty;
    int32 index = 0;
    // addParameterData with no point added makes a queue of zero points. The flag stays false, and
    // the switch, applied anyway, is back on its first input.
    empty.addParameterData(kBypassId, index);
    host.flush(&empty);
    EXPECT_FALSE(p->paramStore->bypass);
    EXPECT_FALSE(p->bypassSwitch.selectsSecond());
}

TEST(ProcessParameters, FlushCallsLeaveAudioAlone)
{
    // Each case lacks either an output bus or a positive sample count. process must still return
    // kResultOk and apply the Mix change, yet write no output sample or flag and change no input
    // sample.
    struct Case
    {
        const char* what;
        int32 numInputs, numOutputs, numSamples;
    };
    for (Case c : {Case{"no output bus", 1, 0, 64}, Case{"no samples", 1, 1, 0},
                   Case{"negative samples", 1, 1, -5}, Case{"no input bus, no samples", 0, 1, 0}})
    {
        SCOPED_TRACE(c.what);
        TestHost host(new TestProcessor);
        host.start(48000.0, 64);
        Buffers<double> in(2, 64), out(2, 64);
        for (auto& ch : out.data)
            std::fill(ch.begin(), ch.end(), 7.0);
        AudioBusBuffers inBus;
        inBus.numChannels = 2;
        inBus.silenceFlags = 0;
        inBus.channelBuffers64 = in.get();
        AudioBusBuffers outBus;
        outBus.numChannels = 2;
        // This is an arbitrary bit pattern: any write to the flags would change it.
        outBus.silenceFlags = 0x55;
        outBus.channelBuffers64 = out.get();
        TestParamChanges changes;
        changes.add(kMixId, {0.75});
        ProcessData data{};
        data.symbolicSampleSize = kSample64;
        data.numInputs = c.numInputs;
        data.numOutputs = c.numOutputs;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.numSamples = c.numSamples;
        data.inputParameterChanges = &changes;
        EXPECT_EQ(host.processor->process(data), kResultOk);
        EXPECT_EQ(host.processor->paramStore->values[kMixId], 0.75);
        EXPECT_EQ(mixerLevel(host.processor, 7), 0.75);
        EXPECT_EQ(outBus.silenceFlags, 0x55u);
        EXPECT_EQ(out.data[1][63], 7.0);
        EXPECT_EQ(in.data[0][0], 0.0); // no offset added, no fade step
    }
}

// A call with samples and an output bus but no input bus is answered exactly as the same call
// with an input of zeros flagged silent: the same output samples and silence flags, whatever the
// host's output buffers held before, 64-bit and 32-bit alike, with the call's parameter changes
// counted. So a stretch of such calls lets the graph ring out as silence does, and nothing from
// before it plays afterwards.
template <typename T>
void checkCallsWithoutInputBus(int32 size, bool afterAudio, bool monoIn)
{
    // noBus gets its calls with no input bus, and zeros gets the same calls with zeroed input
    // buffers flagged silent. Their outputs and flags must match sample for sample.
    constexpr int32 kBlock = 512;
    TestHost noBus(new TestProcessor), zeros(new TestProcessor);
    noBus.start(48000.0, kBlock, size, monoIn);
    zeros.start(48000.0, kBlock, size, monoIn);
    const int32 inChannels = monoIn ? 1 : 2;
    Buffers<T> in(inChannels, kBlock), outA(2, kBlock), outB(2, kBlock);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    // `input` only selects the case: null drops the input bus from call a, and any other pointer
    // keeps it. Call b always keeps its bus, and both calls read the same `in` buffers.
    auto both = [&](AudioBusBuffers* input, uint64 inSilence, IParameterChanges* changes) {
        for (Buffers<T>* out : {&outA, &outB})
            for (auto& ch : out->data)
                std::fill(ch.begin(), ch.end(), T(7)); // whatever the host left there
        ProcessCall<T> a(in.get(), inChannels, outA.get(), 2, kBlock);
        ProcessCall<T> b(in.get(), inChannels, outB.get(), 2, kBlock);
        b.inBus.silenceFlags = inSilence;
        a.inBus.silenceFlags = inSilence;
        a.data.inputParameterChanges = changes;
        b.data.inputParameterChanges = changes;
        if (!input)
        {
            a.data.numInputs = 0;
            a.data.inputs = nullptr;
        }
        EXPECT_EQ(noBus.processor->process(a.data), kResultOk);
        EXPECT_EQ(zeros.processor->process(b.data), kResultOk);
        EXPECT_EQ(a.outBus.silenceFlags, b.outBus.silenceFlags);
        for (int32 c = 0; c < 2; ++c)
            for (int32 k = 0; k < kBlock; ++k)
                if (outA.data[c][k] != outB.data[c][k])
                {
                    ADD_FAILURE() << "channel " << c << " sample " << k << ": " << outA.data[c][k]
                                  << " against " << outB.data[c][k];
                    // Returning at the first mismatch keeps one broken block from reporting up to
                    // a thousand failures.
                    return;
                }
    };
    // Only the address of `present` is used, as a non-null marker for `both`.
    AudioBusBuffers present{};
    // Twenty blocks of noise first leave state in the graph, which the stretch without an input
    // bus must then let ring out.
    if (afterAudio)
        for (int32 b = 0; b < 20; ++b)
        {
            for (auto& ch : in.data)
                for (T& v : ch)
                    v = static_cast<T>(noise(rng));
            both(&present, 0, nullptr);
        }
    // A second without an input bus; the first call carries a parameter change.
    for (auto& ch : in.data)
        std::fill(ch.begin(), ch.end(), T(0));
    TestParamChanges changes;
    changes.add(kMixId, {0.75});
    // There is one flag bit per input channel: 1 for mono, 3 for stereo.
    const uint64 silent = (uint64(1) << inChannels) - 1;
    for (int32 b = 0; b < 94; ++b)
        both(nullptr, silent, b == 0 ? &changes : nullptr);
    EXPECT_EQ(noBus.processor->paramStore->values[kMixId], 0.75);
    EXPECT_EQ(mixerLevel(noBus.processor, 7), 0.75);
    // The graph ran on silence until latency and tail had passed, then the stretch counted as
    // silence for the host's silence notice.
    EXPECT_EQ(testProcessor(noBus)->silenceCalls, testProcessor(zeros)->silenceCalls);
    // Each side counts exactly one notice, so the whole stretch counts as one period of silence.
    EXPECT_EQ(testProcessor(noBus)->silenceCalls, 1);
    // Input again, zeros not flagged silent: nothing from before the gap comes back.
    double peak = 0.0;
    for (int32 b = 0; b < 20; ++b)
    {
        both(&present, 0, nullptr);
        for (const auto& ch : outA.data)
            for (T v : ch)
                peak = std::max(peak, std::fabs(static_cast<double>(v)));
    }
    // The input is zeros again but is no longer flagged silent, so the graph runs. A peak below
    // 1e-9 over 20 blocks shows that no state from before the gap survived it.
    EXPECT_LT(peak, 1e-9);
}

TEST(ProcessParameters, CallsWithoutInputBusAnswerAsSilentInput)
{
    // All four combinations of history and input layout are run, each in both sample formats.
    for (bool afterAudio : {false, true})
        for (bool monoIn : {false, true})
        {
            SCOPED_TRACE(testing::Message() << (afterAudio ? "after audio" : "fresh")
                                            << (monoIn ? ", mono in" : ", stereo in"));
            {
                SCOPED_TRACE("64-bit");
                checkCallsWithoutInputBus<double>(kSample64, afterAudio, monoIn);
            }
            {
                SCOPED_TRACE("32-bit");
                checkCallsWithoutInputBus<float>(kSample32, afterAudio, monoIn);
            }
        }
}

TEST(ProcessParameters, ReportParameter)
{
    TestHost host;
    host.start(48000.0, 64);
    PlugProcessor* p = host.processor;
    TestParamChanges out;
    // The report matches what the store holds, so no queue is added.
    p->reportParameter(kMixId, &out, 0.5); // equals the stored default
    EXPECT_EQ(out.count, 0);
    p->paramStore->values[kMixId] = 0.25;
    // With the store at 0.25, the report adds one queue holding one point at offset 0 with the
    // reported 0.5, and it does not write the value back into the store.
    p->reportParameter(kMixId, &out, 0.5);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(out.queue(0).id, static_cast<ParamID>(kMixId));
    ASSERT_EQ(out.queue(0).count, 1);
    EXPECT_EQ(out.queue(0).offsets[0], 0);
    EXPECT_EQ(out.queue(0).values[0], 0.5);
    EXPECT_EQ(p->paramStore->values[kMixId], 0.25);
    // A NaN value, an id one past the last store index and a missing output list each add nothing,
    // so both counts stay at one.
    p->reportParameter(kMixId, &out, std::numeric_limits<double>::quiet_NaN());
    p->reportParameter(kParamStoreCount, &out, 0.5); // no such entry: nothing
    p->reportParameter(kMixId, nullptr, 0.9);
    EXPECT_EQ(out.queue(0).count, 1);
    EXPECT_EQ(out.count, 1);
}

//------------------------------------------------------------------------
// Offset, fade-in and sample formats
//------------------------------------------------------------------------
TEST(ProcessPath, FadeInTiming)
{
    // Each rate's fade length is 0.3 s: 44100 * 0.3 = 13230 frames and 48000 * 0.3 = 14400 frames.
    for (auto [rate, frames] : {std::pair{44100.0, 13230}, std::pair{48000.0, 14400}})
    {
        SCOPED_TRACE(rate);
        TestHost host;
        host.start(rate, 1000);
        const int32 total = frames + 3000;
        std::vector<std::vector<double>> fed;
        // The input is a constant 1.0 in blocks of 1000 with no silence flags, and `fed` collects
        // the samples as they were handed to the graph.
        host.render(std::vector<std::vector<double>>(2, std::vector<double>(total, 1.0)), 1000, 0,
                    &fed);
        // The gain rises linearly from 0. Sample 0 is exactly 0 because the offset is scaled too,
        // sample frames - 1 gets (frames - 1) / frames, and halfway through the gain is about 0.5.
        EXPECT_EQ(fed[0][0], 0.0);
        EXPECT_NEAR(fed[1][frames - 1], (frames - 1.0) / frames, 1e-9);
        EXPECT_NEAR(fed[0][frames / 2], 0.5, 1e-3);
        // At index frames the gain has reached 1, and from there on the samples are no longer
        // scaled.
        EXPECT_NEAR(fed[0][frames], 1.0, 1e-12);
        for (int32 k = frames + 1; k < total; ++k) // unscaled: only the offset remains
            ASSERT_TRUE(fed[0][k] == 1.0 + 1e-15 || fed[0][k] == 1.0 - 1e-15) << k;
        EXPECT_EQ(host.processor->fadeState, 0);
        EXPECT_EQ(host.processor->fadeGain, 0.0);
    }
}

TEST(ProcessPath, AntiDenormalOffsetAlternates)
{
    TestHost host;
    host.start(48000.0, 16);
    Buffers<double> in(2, 16), out(2, 16);
    // The offset flips sign on every processed block. By the values asserted here, it stands at
    // +1e-15 before the first block.
    const double expected[] = {-1e-15, 1e-15, -1e-15};
    for (double e : expected)
    {
        for (auto& ch : in.data)
            std::fill(ch.begin(), ch.end(), 0.0);
        host.run64(in.get(), 2, out.get(), 16);
        EXPECT_EQ(host.processor->antiDenormal, e);
    }
    // The sign carries over a deactivation.
    host.stop();
    // The processor is reactivated by hand, and the host is marked active so that its bookkeeping
    // matches. The next block flips the offset to +1e-15, so stopping did not reset the sign.
    host.processor->setActive(true);
    host.active = true;
    host.run64(in.get(), 2, out.get(), 16);
    EXPECT_EQ(host.processor->antiDenormal, 1e-15);

    // A block longer than the graph's own block size is run in pieces, but the offset changes
    // once per block of up to maxSamplesPerBlock samples, as for a graph of the host's size.
    struct Case
    {
        int32 maxBlock, samples, changes;
    };
    // changes is the number of blocks of up to maxBlock samples. 20000 against 8192 is 8192 + 8192
    // + 3616, three blocks, and 12000 against 5000 is also three. An odd count flips the sign.
    for (Case c : {Case{8192, 8192, 1}, Case{8192, 8191, 1}, Case{8192, 20000, 3},
                   Case{65536, 65536, 1}, Case{5000, 12000, 3}})
    {
        SCOPED_TRACE(testing::Message() << c.maxBlock << " " << c.samples);
        TestHost big;
        big.start(48000.0, c.maxBlock);
        Buffers<double> bigIn(2, c.samples), bigOut(2, c.samples);
        const double before = big.processor->antiDenormal;
        big.run64(bigIn.get(), 2, bigOut.get(), c.samples);
        EXPECT_EQ(big.processor->antiDenormal, c.changes % 2 ? -before : before);
    }
}

TEST(ProcessPath, FloatInputIsFedWidenedWithOffsetAndFade)
{
    TestHost host;
    host.start(44100.0, 256, kSample32);
    Buffers<float> in(2, 256), out(2, 256);
    for (int32 block = 0; block < 3; ++block)
    {
        for (auto& ch : in.data)
            std::fill(ch.begin(), ch.end(), 0.5f);
        // This is the gain before the call; within the block it rises by fadeIncrement per sample.
        const double gainBefore = host.processor->fadeGain;
        host.run32(in.get(), 2, out.get(), 256);
        const double offset = host.processor->antiDenormal;
        for (int32 k : {0, 17, 255})
        {
            const double gain = gainBefore + k * host.processor->fadeIncrement;
            // The float 0.5 is widened to double, the offset is added and the sum is scaled by the
            // fade gain. The offset read after the call is the one that block used.
            EXPECT_NEAR(host.graphInput(1)[k], (0.5 + offset) * gain, 1e-15);
        }
    }
}

// A host may hand its input buffers to other readers too (a send, a meter, a second plug-in),
// so the processor only reads them: the offset and the fade-in go into its own copy. Where the
// host passes an input channel's buffer as an output too, the output lands there and is the
// same as with separate buffers.
template <typename T>
void checkInputBuffersAreOnlyRead(int32 sampleSize)
{
    constexpr int32 kBlock = 500, kBlocks = 30; // 15000 frames: the fade-in and after it
    const double rate = 44100.0;
    auto signal = testSignal(2, kBlock * kBlocks, rate);
    signal[1][777] = std::numeric_limits<double>::quiet_NaN(); // stays NaN in the host's buffer
    // There are three layouts: separate buffers, both outputs written into the input buffers, and
    // only channel 0 written in place.
    enum Layout
    {
        kSeparate,
        kInPlace,
        kFirstChannelInPlace
    };
    std::vector<std::vector<T>> reference; // the output with separate buffers
    for (Layout layout : {kSeparate, kInPlace, kFirstChannelInPlace})
    {
        SCOPED_TRACE(layout);
        TestHost host(new TestProcessor);
        host.start(rate, kBlock, sampleSize);
        Buffers<T> in(2, kBlock), out(2, kBlock);
        T* outputs[2] = {layout == kSeparate ? out.get()[0] : in.get()[0],
                         layout == kInPlace ? in.get()[1] : out.get()[1]};
        std::vector<std::vector<T>> output(2);
        for (int32 pos = 0; pos < kBlock * kBlocks; pos += kBlock)
        {
            for (int32 c = 0; c < 2; ++c)
                for (int32 k = 0; k < kBlock; ++k)
                    in.data[c][k] = static_cast<T>(signal[c][pos + k]);
            // This copy of the input is taken before the call, so that afterwards any channel not
            // reused as an output can be checked as unchanged byte for byte.
            const auto given = in.data;
            host.runBuffers(in.get(), 2, outputs, kBlock, nullptr, 0, nullptr);
            for (int32 c = 0; c < 2; ++c)
            {
                // An in-place channel is meant to hold output, so only the other channels are
                // checked.
                if (outputs[c] != in.get()[c])
                {
                    ASSERT_EQ(std::memcmp(in.data[c].data(), given[c].data(), sizeof(T) * kBlock),
                              0)
                        << "channel " << c << " at " << pos;
                }
                output[c].insert(output[c].end(), outputs[c], outputs[c] + kBlock);
            }
        }
        // kSeparate runs first, so reference is set before any comparison, and that first
        // comparison is with itself.
        if (layout == kSeparate)
            reference = output;
        for (int32 c = 0; c < 2; ++c)
            EXPECT_EQ(
                std::memcmp(output[c].data(), reference[c].data(), sizeof(T) * output[c].size()), 0)
                << "channel " << c;
    }
    // A non-zero last sample shows that the layouts were compared on sound, not on silence.
    EXPECT_GT(std::fabs(static_cast<double>(reference[0].back())), 0.0);
}

TEST(ProcessPath, HostInputBuffersAreOnlyRead64)
{
    checkInputBuffersAreOnlyRead<double>(kSample64);
}

TEST(ProcessPath, HostInputBuffersAreOnlyRead32)
{
    checkInputBuffersAreOnlyRead<float>(kSample32);
}

TEST(ProcessPath, FloatAndDoubleAgree)
{
    const double rate = 48000.0;
    auto signal = testSignal(2, 30000, rate);
    for (auto& ch : signal)
        for (double& v : ch)
            v = static_cast<float>(v); // representable in both formats
    TestHost host64(new TestProcessor), host32(new TestProcessor);
    host64.start(rate, 300, kSample64);
    host32.start(rate, 300, kSample32);
    Buffers<double> in64(2, 300), out64(2, 300);
    Buffers<float> in32(2, 300), out32(2, 300);
    double worst = 0.0, peak = 0.0;
    for (int32 pos = 0; pos < 30000; pos += 300)
    {
        for (int32 c = 0; c < 2; ++c)
            for (int32 k = 0; k < 300; ++k)
            {
                in64.data[c][k] = signal[c][pos + k];
                in32.data[c][k] = static_cast<float>(signal[c][pos + k]);
            }
        host64.run64(in64.get(), 2, out64.get(), 300);
        host32.run32(in32.get(), 2, out32.get(), 300);
        for (int32 c = 0; c < 2; ++c)
            for (int32 k = 0; k < 300; ++k)
            {
                // This is the relative difference per sample. The denominator is held at 1e-30 or
                // more, so a zero sample in the 64-bit output cannot cause a division by zero.
                worst = std::max(worst, std::fabs(out32.data[c][k] - out64.data[c][k]) /
                                            std::max(1e-30, std::fabs(out64.data[c][k])));
                peak = std::max(peak, std::fabs(out64.data[c][k]));
            }
    }
    EXPECT_GT(peak, 0.1);
    // The bound of 6e-8 sits just above 2^-24, about 5.96e-8, which is the largest relative error
    // of a single rounding to float.
    EXPECT_LE(worst, 6e-8); // one rounding to float
}

TEST(ProcessPath, BlockSizesFromOneToMaximum)
{
    const double rate = 44100.0;
    const int32 maxBlock = 512, total = 20000;
    auto signal = testSignal(2, total, rate);
    TestHost reference(new TestProcessor);
    reference.start(rate, maxBlock);
    const auto expected = reference.render(signal, maxBlock);

    TestHost host(new TestProcessor);
    host.start(rate, maxBlock);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32> size(1, maxBlock);
    std::vector<std::vector<double>> out(2, std::vector<double>(total));
    Buffers<double> in(2, maxBlock), outBuf(2, maxBlock);
    for (int32 pos = 0; pos < total;)
    {
        // The first 40 samples go one per call. After that, sizes are drawn from 1 to 512, and the
        // last call takes whatever is left.
        const int32 n = std::min(total - pos, pos < 40 ? 1 : size(rng));
        for (int32 c = 0; c < 2; ++c)
            std::copy(signal[c].begin() + pos, signal[c].begin() + pos + n, in.data[c].begin());
        host.run64(in.get(), 2, outBuf.get(), n);
        for (int32 c = 0; c < 2; ++c)
            std::copy(outBuf.data[c].begin(), outBuf.data[c].begin() + n, out[c].begin() + pos);
        pos += n;
    }
    // The reference ran in blocks of 512, so the offset's sign differs between the two runs on
    // some samples. The bound of 1e-12 leaves room for that alone.
    double worst = 0.0;
    for (int32 c = 0; c < 2; ++c)
        for (int32 k = 0; k < total; ++k)
            worst = std::max(worst, std::fabs(out[c][k] - expected[c][k]));
    EXPECT_LT(worst, 1e-12); // the anti-denormal offset's sign follows the blocks
    // Past sample 15000 the 13230-frame fade-in is over, and the wet path must be audible.
    EXPECT_GT(maxAbs(expected, 15000), 0.1);
}

TEST(ProcessPath, BlocksLongerThanTheMaximumArePiecewise)
{
    const double rate = 48000.0;
    auto signal = testSignal(2, 8192, rate);
    TestHost a(new TestProcessor), b(new TestProcessor);
    a.start(rate, 256);
    b.start(rate, 256);
    // The reference is the same signal rendered in calls of 256.
    const auto pieces = a.render(signal, 256);
    // One call of 2048 samples against a 256-sample set-up: run as eight pieces of 256.
    std::vector<std::vector<double>> out(2, std::vector<double>(8192));
    for (int32 pos = 0; pos < 8192; pos += 2048)
    {
        Buffers<double> in(2, 2048), outBuf(2, 2048);
        for (int32 c = 0; c < 2; ++c)
            std::copy(signal[c].begin() + pos, signal[c].begin() + pos + 2048, in.data[c].begin());
        b.run64(in.get(), 2, outBuf.get(), 2048);
        for (int32 c = 0; c < 2; ++c)
            std::copy(outBuf.data[c].begin(), outBuf.data[c].end(), out[c].begin() + pos);
    }
    // Exact equality is required: running the calls in pieces must leave no trace, the offset
    // included.
    for (int32 c = 0; c < 2; ++c)
        for (int32 k = 0; k < 8192; ++k)
            ASSERT_EQ(out[c][k], pieces[c][k]) << c << " " << k;
}

TEST(ProcessPath, SampleRatesFrom22050To384000)
{
    for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0,
                        352800.0, 384000.0})
    {
        SCOPED_TRACE(rate);
        TestHost host(new TestProcessor);
        host.start(rate, 1024);
        // Each rate gets 0.6 s of signal, for example 22050 * 0.6 = 13230 samples. Its second half
        // must stay finite and carry the wet path above 0.05.
        const int32 total = static_cast<int32>(rate * 0.6);
        const auto out = host.render(testSignal(2, total, rate), 1024);
        EXPECT_TRUE(allFinite(out));
        EXPECT_GT(maxAbs(out, static_cast<size_t>(total) / 2), 0.05);
    }
}

//------------------------------------------------------------------------
// Silent input
//------------------------------------------------------------------------
namespace {

struct SilenceRun
{
    std::vector<std::vector<double>> out;
    std::vector<uint64> flags; // output silence flags per block
};

// Runs `signal` in blocks; blocks inside [silentFrom, silentTo) are all zero and, when
// `flagged`, flagged silent on both channels. A Mix change arrives at `changeAt`.
SilenceRun runWithSilence(TestHost& host, const std::vector<std::vector<double>>& signal,
                          int32 block, const std::vector<std::pair<int32, int32>>& silences,
                          bool flagged, int32 changeAt)
{
    // A block counts as silent only when it lies wholly inside one range. Its input is then zeros,
    // flagged 3 (both channels) when `flagged` is set.
    const int32 total = static_cast<int32>(signal[0].size());
    SilenceRun run{std::vector<std::vector<double>>(2, std::vector<double>(total)), {}};
    Buffers<double> in(2, block), out(2, block);
    for (int32 pos = 0; pos < total; pos += block)
    {
        bool silent = false;
        for (auto [from, to] : silences)
            silent = silent || (pos >= from && pos + block <= to);
        for (int32 c = 0; c < 2; ++c)
            for (int32 k = 0; k < block; ++k)
                in.data[c][k] = silent ? 0.0 : signal[c][pos + k];
        // Every block gets a fresh change list. It is empty except at the block starting at
        // changeAt, which carries Mix 0.8. run64 returns the output silence flags.
        TestParamChanges changes;
        if (pos == changeAt)
            changes.add(kMixId, {0.8});
        run.flags.push_back(
            host.run64(in.get(), 2, out.get(), block, &changes, (silent && flagged) ? 3 : 0));
        for (int32 c = 0; c < 2; ++c)
            std::copy(out.data[c].begin(), out.data[c].end(), run.out[c].begin() + pos);
    }
    return run;
}

} // namespace

TEST(ProcessSilence, OutputMatchesUnflaggedProcessing)
{
    const double rate = 44100.0;
    // 441 samples is 10 ms at 44100 Hz, so the silences span blocks 100 to 349 and 420 to 599, and
    // the change falls on block 200.
    const int32 block = 441, total = 441 * 700; // 7 s
    auto signal = testSignal(2, total, rate);
    const std::vector<std::pair<int32, int32>> silences = {{441 * 100, 441 * 350},
                                                           {441 * 420, 441 * 600}};
    const int32 changeAt = 441 * 200; // a parameter change in the middle of the first silence

    TestHost flagged(new TestProcessor), plain(new TestProcessor);
    for (TestHost* h : {&flagged, &plain})
    {
        h->start(rate, block);
        TestParamChanges changes;
        changes.add(kMixId, {1.0}).add(kDelayId, {0.3});
        h->flush(&changes);
    }
    const SilenceRun a = runWithSilence(flagged, signal, block, silences, true, changeAt);
    const SilenceRun b = runWithSilence(plain, signal, block, silences, false, changeAt);

    double worst = 0.0;
    for (int32 c = 0; c < 2; ++c)
        for (int32 k = 0; k < total; ++k)
            worst = std::max(worst, std::fabs(a.out[c][k] - b.out[c][k]));
    EXPECT_LT(worst, PlugProcessorBase::kSilenceThreshold);
    EXPECT_GT(maxAbs(b.out, 441 * 650), 0.1); // the wet path is audible after the silences

    // The graph ran on until latency plus tail had passed, then the outputs were flagged.
    const int64 hold = static_cast<int64>(flagged.processor->getLatencySamples()) +
                       flagged.processor->getTailSamples();
    int32 firstFlagged = -1;
    for (int32 i = 100; i < 350 && firstFlagged < 0; ++i)
        if (a.flags[i] == 3)
            firstFlagged = i;
    ASSERT_GT(firstFlagged, 0);
    // The graph keeps running for `hold` samples, rounded up to whole blocks. A hold of 1000
    // samples, for instance, gives ceil(1000 / 441) = 3 and a first flagged block of 103.
    EXPECT_EQ(firstFlagged, 100 + static_cast<int32>((hold + block - 1) / block));
    // The change at block 200 sets the graph running again for a while.
    EXPECT_EQ(a.flags[200], 0u);
    EXPECT_EQ(a.flags[349], 3u);
    EXPECT_EQ(a.flags[350], 0u);
    // Unflagged zeros never lead to flagged output.
    for (uint64 f : b.flags)
        ASSERT_EQ(f, 0u);
    // The three stretches are blocks 100 up to the change, the rest of the first silence after the
    // change at 200 restarted the graph, and the silence from block 420 on.
    EXPECT_EQ(testProcessor(flagged)->silenceCalls, 3); // once per skipped stretch
}

TEST(ProcessSilence, OneFlaggedChannelIsNotSilence)
{
    const double rate = 48000.0;
    auto signal = testSignal(2, 48000, rate);
    for (double& v : signal[1])
        v = 0.0; // right channel silent and flagged, the left one carries sound
    TestHost flagged(new TestProcessor), plain(new TestProcessor);
    flagged.start(rate, 480);
    plain.start(rate, 480);
    // Flag value 2 marks only the right channel. The output must equal the unflagged run's
    // exactly, so only both channels flagged together count as silence.
    const auto a = flagged.render(signal, 480, 2);
    const auto b = plain.render(signal, 480, 0);
    EXPECT_EQ(a, b);
    EXPECT_GT(maxAbs(a, 30000), 0.05);
}

TEST(ProcessSilence, SkippedBlocksZeroSeparateBuffersAndLeaveInPlaceOnes)
{
    for (bool mono : {false, true})
        for (bool inPlace : {false, true})
        {
            // A mono input has only one buffer to offer for the two in-place outputs.
            if (mono && inPlace)
                continue;
            SCOPED_TRACE(testing::Message()
                         << (mono ? "mono" : "stereo") << (inPlace ? " in place" : ""));
            TestHost host(new TestProcessor);
            host.start(48000.0, 512, kSample64, mono);
            const int32 channels = mono ? 1 : 2;
            // There is one flag bit per input channel, but the expected output flags are 3 in both
            // layouts because the output is stereo either way.
            const uint64 silentFlags = mono ? 1 : 3;
            Buffers<double> in(channels, 512), out(2, 512);
            // Run silence until the graph is skipped.
            uint64 flags = 0;
            // Silent blocks are run until the output comes back flagged, at most 400 times.
            for (int32 i = 0; i < 400 && flags == 0; ++i)
                flags = host.run64(in.get(), channels, out.get(), 512, nullptr, silentFlags);
            ASSERT_EQ(flags, 3u);
            // Non-zero input is still flagged silent while the graph is skipped. Separate output
            // buffers are zeroed, while in-place ones keep the 0.25 the input left there.
            for (auto& ch : in.data)
                std::fill(ch.begin(), ch.end(), 0.25);
            for (auto& ch : out.data)
                std::fill(ch.begin(), ch.end(), 0.75);
            double** outputs = inPlace ? in.get() : out.get();
            EXPECT_EQ(host.run64(in.get(), channels, outputs, 512, nullptr, silentFlags), 3u);
            for (int32 c = 0; c < 2; ++c)
                EXPECT_EQ(outputs[c][100], inPlace ? 0.25 : 0.0);
        }
}

//------------------------------------------------------------------------
// Robustness
//------------------------------------------------------------------------
TEST(ProcessRobustness, AnyStateBytesKeepTheOutputFinite)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255);
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    std::vector<std::vector<unsigned char>> states;
    for (int i = 0; i < 40; ++i)
    {
        // Forty random states are built with lengths 0, 5, ... 195 bytes, none of them 76 long.
        // The list then adds stateBytes built from each odd double, with the flag both on and off.
        std::vector<unsigned char> b(static_cast<size_t>(i * 5));
        for (auto& v : b)
            v = static_cast<unsigned char>(byte(rng));
        states.push_back(b);
    }
    const double odd[] = {nan, inf, -inf, 1e308, -1e308, 5e-324, -0.0, 3.5};
    for (double v : odd)
    {
        const double extra[5] = {v, v, v, v, v};
        states.push_back(stateBytes(v, v, v, true, extra));
        states.push_back(stateBytes(v, v, v, false, extra));
    }
    for (bool active : {false, true})
    {
        TestHost host(new TestProcessor);
        if (active)
            host.start(44100.0, 256);
        for (const auto& s : states)
        {
            // With active false, each state is set before start, and afterwards the host is
            // stopped and marked uninitialized, so every state meets a fresh set-up.
            host.setState(s);
            if (!active)
            {
                host.start(44100.0, 256);
                host.processor->terminate();
            }
            const auto out = host.render(testSignal(2, 2048, 44100.0), 256);
            ASSERT_TRUE(allFinite(out));
            const auto back = host.getState();
            // Whatever bytes were set, the saved state is always 76 bytes long.
            ASSERT_EQ(back.size(), 76u);
            if (!active)
            {
                host.stop();
                host.initialized = false;
            }
        }
    }
}

TEST(ProcessRobustness, NonFiniteAndHugeInputDoNotStickInTheGraph)
{
    const double rate = 48000.0;
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf, -inf, 1e300, 1.7e308})
    {
        SCOPED_TRACE(bad);
        TestHost host(new TestProcessor);
        host.start(rate, 480);
        auto signal = testSignal(2, 48000 * 2, rate);
        // Samples 24000 to 24479 hit one channel at a time, with k % 2 choosing the channel. The
        // next 480 samples hit both channels, with the sign set by k % 3.
        for (int32 k = 24000; k < 24480; ++k)
            signal[k % 2][k] = bad;
        for (int32 k = 24480; k < 24960; ++k)
            signal[0][k] = signal[1][k] = (k % 3 == 0) ? bad : -bad;
        const auto out = host.render(signal, 480);
        ASSERT_TRUE(allFinite(out));
        // From sample 78000 on, well after the bad input, the output must carry sound again.
        EXPECT_GT(maxAbs(out, 48000 + 30000), 0.05); // clean sound comes out again
    }
    // 32-bit: the largest float input; what the graph makes of it must still fit a float.
    TestHost host(new TestProcessor);
    host.start(rate, 480, kSample32);
    Buffers<float> in(2, 480), out(2, 480);
    bool restarted = false;
    for (int32 block = 0; block < 200; ++block)
    {
        // Block 50 holds float max with alternating sign, and every other block holds a 0.3 sine.
        for (int32 c = 0; c < 2; ++c)
            for (int32 k = 0; k < 480; ++k)
                in.data[c][k] =
                    (block == 50)
                        ? std::numeric_limits<float>::max() * (k % 2 ? 1 : -1)
                        : static_cast<float>(0.3 * std::sin(0.05 * (block * 480 + k) + c));
        host.run32(in.get(), 2, out.get(), 480);
        for (int32 c = 0; c < 2; ++c)
            for (int32 k = 0; k < 480; ++k)
                ASSERT_TRUE(std::isfinite(out.data[c][k])) << block;
        // Started afresh after the overflow, the graph takes the input faded in from silence.
        restarted = restarted || (block > 50 && host.processor->fadeState == 1);
    }
    EXPECT_TRUE(restarted);
}

TEST(ProcessRobustness, BrokenHostCalls)
{
    TestHost host(new TestProcessor);
    Buffers<double> in(2, 64), out(2, 64);
    for (auto& ch : out.data)
        std::fill(ch.begin(), ch.end(), 9.0);
    // Before activation: nothing is processed, and what the outputs held does not play.
    {
        ProcessCall<double> call(in.get(), 2, out.get(), 2, 64);
        // Before activation, process returns kResultFalse, zeroes the outputs over the 9.0 left
        // there and flags both channels silent.
        EXPECT_EQ(host.processor->process(call.data), kResultFalse);
        EXPECT_EQ(out.data[0][0], 0.0);
        EXPECT_EQ(out.data[1][63], 0.0);
        EXPECT_EQ(call.outBus.silenceFlags, 3u);
    }

    host.start(48000.0, 64);
    // Fewer input channels than the arrangement: zeroed outputs.
    host.run64(in.get(), 1, out.get(), 64);
    EXPECT_EQ(out.data[0][0], 0.0);
    // Missing channel buffers.
    double* broken[2] = {in.data[0].data(), nullptr};
    for (auto& ch : out.data)
        std::fill(ch.begin(), ch.end(), 9.0);
    host.run64(broken, 2, out.get(), 64);
    EXPECT_EQ(out.data[1][5], 0.0);
    // 32-bit samples after a 64-bit set-up: no conversion buffers, zeroed outputs.
    Buffers<float> in32(2, 64), out32(2, 64);
    for (auto& ch : out32.data)
        std::fill(ch.begin(), ch.end(), 9.0f);
    host.run32(in32.get(), 2, out32.get(), 64);
    EXPECT_EQ(out32.data[1][63], 0.0f);
    // More output channels than two: the extra ones are zeroed.
    Buffers<double> wide(3, 64);
    std::fill(wide.data[2].begin(), wide.data[2].end(), 9.0);
    AudioBusBuffers inBus;
    inBus.numChannels = 2;
    inBus.silenceFlags = 0;
    inBus.channelBuffers64 = in.get();
    AudioBusBuffers outBus;
    outBus.numChannels = 3;
    outBus.silenceFlags = 0;
    outBus.channelBuffers64 = wide.get();
    ProcessData data{};
    data.symbolicSampleSize = kSample64;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.numSamples = 64;
    EXPECT_EQ(host.processor->process(data), kResultOk);
    EXPECT_EQ(wide.data[2][10], 0.0);
}

//------------------------------------------------------------------------
// Real time
//------------------------------------------------------------------------
TEST(ProcessRealTime, NothingAllocatesInProcess)
{
    for (int32 size : {kSample64, kSample32})
    {
        SCOPED_TRACE(size);
        TestHost host(new TestProcessor);
        host.start(48000.0, 512, size);
        Buffers<double> in64(2, 512), out64(2, 512);
        Buffers<float> in32(2, 512), out32(2, 512);
        // Runs one block in whichever sample format the host was started with.
        auto run = [&](IParameterChanges* changes, uint64 silence, int32 n) {
            if (size == kSample64)
                host.run64(in64.get(), 2, out64.get(), n, changes, silence);
            else
                host.run32(in32.get(), 2, out32.get(), n, changes, silence);
        };
        TestParamChanges changes;
        // `changes` turns both bypasses on, and `back` turns them off again in a 100-sample block,
        // so switching in both directions is covered.
        changes.add(kMixId, {0.3})
            .add(kDelayId, {0.9})
            .add(kShiftBypassId, {1.0})
            .add(kBypassId, {1.0});
        TestParamChanges back;
        back.add(kShiftBypassId, {0.0}).add(kBypassId, {0.0});
        EXPECT_NO_ALLOCATION(run(nullptr, 0, 512));
        EXPECT_NO_ALLOCATION(run(&changes, 0, 512));
        EXPECT_NO_ALLOCATION(run(&back, 0, 100));
        EXPECT_NO_ALLOCATION(host.flush(&changes));
        // setState runs outside the guard. The Mix value of 0.1 it carries reaches the store only
        // during the next guarded call.
        ASSERT_EQ(host.setState(stateBytes(0.1, 1.0, 0.2, true)),
                  kResultOk); // taken by the next call
        EXPECT_NO_ALLOCATION(run(nullptr, 0, 512));
        EXPECT_EQ(host.processor->paramStore->values[kMixId], 0.1);
        // Silence, through the hold and into the skipped stretch.
        for (int32 i = 0; i < 200; ++i)
            EXPECT_NO_ALLOCATION(run(nullptr, 3, 512));
    }
}
