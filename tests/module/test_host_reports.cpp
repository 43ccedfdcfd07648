// What the plug-in tells a host, through the loaded module: the latency before activation (and
// the restart request when a new set-up changes it), value texts that parse back, and parameter
// values from a host kept within 0..1 in the saved state.

#include "tests/module/module_host.h"
#include "tests/support/text16.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace orbisan::host;
using orbisan::test::String16;

namespace {

// kNaN marks a refused text in the tables below and is also sent as a host value that has to be
// ignored.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Adds nothing to PluginTest; the tests use its factory, host and plugin.
class HostReports : public PluginTest
{
};

// The processor's state: eight values by parameter id and the bypass word.
struct SavedState
{
    // Indexed by parameter id, as the tests read values[kMixId] and so on.
    double values[8];
    int32 bypass;
};

// The 76 bytes: eight that are not read here, eight doubles at offsets 8 to 71, and the int32
// bypass word at 72 to 75 (8 + 64 + 4 = 76). With any other size the expectation fails and an
// all-zero state is returned.
SavedState decode(const std::vector<char>& bytes)
{
    SavedState state{};
    EXPECT_EQ(bytes.size(), 76u);
    if (bytes.size() == 76u)
    {
        // Copied in host byte order.
        std::memcpy(state.values, bytes.data() + 8, sizeof(state.values)); // little-endian
        std::memcpy(&state.bypass, bytes.data() + 72, sizeof(state.bypass));
    }
    return state;
}

tresult restore(PluginInstance& plugin, const std::vector<char>& bytes)
{
    // The state goes through a MemoryStream owned by the IPtr, which releases it when restore
    // returns.
    auto stream = owned(new MemoryStream());
    int32 written = 0;
    stream->write(const_cast<char*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    // Writing leaves the position at the end; the rewind lets setState read from the first byte.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return plugin.component->setState(stream);
}

// One block of low-level noise with the given parameter changes.
void processBlock(PluginInstance& plugin, AudioBuffers& buffers, int32 numSamples,
                  ParameterChanges* changes)
{
    // A sine of amplitude 0.01 with a phase offset of c radians per channel, so the channels
    // differ.
    for (int32 c = 0; c < buffers.inputChannels(); ++c)
        for (int32 i = 0; i < numSamples; ++i)
            buffers.setInput(c, i, 0.01 * std::sin(0.1 * i + c));
    ProcessData data;
    buffers.attach(data, numSamples);
    data.inputParameterChanges = changes;
    // Processing must succeed and stay finite whatever values arrive in the changes.
    EXPECT_EQ(plugin.processor->process(data), kResultOk);
    EXPECT_TRUE(outputsFinite(buffers, numSamples));
}

TEST_F(HostReports, LatencyBeforeActivationIsWhereTheImpulseComesOut)
{
    struct Step
    {
        double rate;
        uint32 latency;
    };
    // Each rate family in turn, each twice, and back to the first.
    const Step steps[] = {{44100., 2047u},  {48000., 2047u},  {96000., 3327u}, {88200., 3327u},
                          {192000., 5887u}, {176400., 5887u}, {44100., 2047u}};
    // The whole run is done once per sample size, each time with a fresh instance.
    for (int32 sampleSize : {kSample32, kSample64})
    {
        SCOPED_TRACE(sampleSize == kSample32 ? "32 bit" : "64 bit");
        PluginInstance instance;
        ASSERT_EQ(instance.create(factory, host), "");
        IAudioProcessor* processor = instance.processor;
        uint32 latencyAtRestart = 0;
        // The latency is read inside the restart callback, which shows that the new value is
        // already reported when the host is asked to read it again.
        instance.handler.onRestart = [&](int32 flags) {
            if (flags & kLatencyChanged)
                latencyAtRestart = processor->getLatencySamples();
        };
        // Before any set-up: the latency of the default one (44.1 kHz).
        uint32 previous = processor->getLatencySamples();
        EXPECT_EQ(previous, 2047u);

        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.rate);
            const int32 restartsBefore = instance.handler.restarts(kLatencyChanged);
            // Set up only, not activated, with 512-sample blocks.
            ASSERT_EQ(setUpProcessing(instance, step.rate, 512, sampleSize), "");
            const uint32 latency = processor->getLatencySamples();
            EXPECT_EQ(latency, step.latency);
            // The host is asked to read the latency again exactly when it has changed, and the
            // new value is already there when it does.
            const bool changed = latency != previous;
            // Worked through the steps: the first, 44.1 kHz, equals the default 2047 and asks
            // nothing; 48 to 96 kHz (2047 to 3327), 88.2 to 192 kHz (3327 to 5887) and 176.4 to
            // 44.1 kHz (5887 to 2047) each ask once; the other steps keep the value.
            EXPECT_EQ(instance.handler.restarts(kLatencyChanged) - restartsBefore, changed ? 1 : 0);
            if (changed)
            {
                EXPECT_EQ(latencyAtRestart, latency);
            }

            ASSERT_EQ(instance.component->setActive(true), kResultOk);
            // Latency is read again while active and after deactivation, and measureImpulse checks
            // that the impulse comes out exactly that many samples late.
            EXPECT_EQ(processor->getLatencySamples(), latency);
            const ImpulseResponse response =
                measureImpulse(instance, step.rate, 512, sampleSize == kSample64);
            EXPECT_NEAR(response.peak, 1.0, 0.05);
            EXPECT_EQ(response.delay, static_cast<int64>(latency));
            ASSERT_EQ(instance.component->setActive(false), kResultOk);
            EXPECT_EQ(processor->getLatencySamples(), latency);
            previous = latency;
        }
        // Activation itself never changed the latency.
        EXPECT_EQ(instance.handler.restarts(kLatencyChanged), 3);
    }
}

TEST_F(HostReports, ParameterTextsParseBack)
{
    IEditController* controller = plugin.controller;

    // Every text a parameter writes reads back as the value it shows.
    struct Shown
    {
        ParamValue value, readsAs;
    };
    // 0.333 reads back as 0.33, so the shown text keeps only that much precision; the other values
    // survive the round trip exactly.
    const std::vector<Shown> rangeValues = {{0., 0.},     {0.01, 0.01}, {0.25, 0.25}, {0.5, 0.5},
                                            {0.99, 0.99}, {1., 1.},     {0.333, 0.33}};
    // 0.5 still reads back as off and 0.51 as on.
    const std::vector<Shown> switchValues = {{0., 0.}, {0.3, 0.}, {0.5, 0.}, {0.51, 1.}, {1., 1.}};

    // Typed texts: accepted with the value, or refused (kNaN).
    struct Typed
    {
        const char* text;
        ParamValue range, onOff;
    };
    // In the range column a typed number is taken as a hundredth ("50" is 0.5, "0.4" is 0.004) and
    // clipped to 0..1 ("130", "1e9", "-20", "-inf"). The words On and Off, in any letter case and
    // with spaces around them, are accepted only by the switches; nan, empty, blank, other words,
    // a leading % and split words are refused by both.
    const Typed typed[] = {
        {"50", 0.5, 1.},     {"50 %", 0.5, 1.},   {"50%", 0.5, 1.},    {" 12.5 ", 0.125, 1.},
        {"130", 1., 1.},     {"30", 0.3, 1.},     {"-20", 0., 0.},     {"-0", 0., 0.},
        {"1e9", 1., 1.},     {"-inf", 0., 0.},    {"0.4", 0.004, 0.},  {"0", 0., 0.},
        {"On", kNaN, 1.},    {"Off", kNaN, 0.},   {"on", kNaN, 1.},    {"OFF", kNaN, 0.},
        {"oFf", kNaN, 0.},   {" On ", kNaN, 1.},  {"nan", kNaN, kNaN}, {"NaN", kNaN, kNaN},
        {"", kNaN, kNaN},    {"   ", kNaN, kNaN}, {"abc", kNaN, kNaN}, {"Onward", kNaN, kNaN},
        {"%50", kNaN, kNaN}, {"O n", kNaN, kNaN},
    };

    auto parse = [&](ParamID id, const String16& text, ParamValue& value) {
        // A copy because getParamValueByString takes a non-const text pointer.
        String16 buffer = text;
        return controller->getParamValueByString(id, buffer.data(), value);
    };
    auto show = [&](ParamID id, ParamValue value) {
        // Zero-initialized, so the text is terminated even if the controller writes less.
        String128 text{};
        EXPECT_EQ(controller->getParamStringByValue(id, value, text), kResultTrue);
        return String16(text);
    };

    for (ParamID id : {kMixId, kDelayId, kShiftBypassId, kBypassId})
    {
        SCOPED_TRACE(::testing::Message() << "parameter " << id);
        const bool isSwitch = id == kShiftBypassId || id == kBypassId;

        for (const Shown& s : isSwitch ? switchValues : rangeValues)
        {
            const String16 text = show(id, s.value);
            SCOPED_TRACE(narrow(text.c_str()));
            ParamValue back = -1.;
            ASSERT_EQ(parse(id, text, back), kResultTrue);
            EXPECT_DOUBLE_EQ(back, s.readsAs);
            // Showing the parsed value again gives the same text, so a second round trip changes
            // nothing.
            EXPECT_EQ(show(id, back), text);
        }

        for (const Typed& t : typed)
        {
            SCOPED_TRACE(std::string("\"") + t.text + "\"");
            const ParamValue expected = isSwitch ? t.onOff : t.range;
            ParamValue value = -1.;
            const std::string narrowText = t.text;
            // Widened char by char; every text in the table is ASCII, so this copies it unchanged.
            const tresult result = parse(id, String16(narrowText.begin(), narrowText.end()), value);
            if (std::isnan(expected))
            {
                EXPECT_EQ(result, kResultFalse);
                // value starts at -1, outside 0..1, so any write on a refused text is seen.
                EXPECT_EQ(value, -1.); // left alone
            }
            else
            {
                EXPECT_EQ(result, kResultTrue);
                EXPECT_DOUBLE_EQ(value, expected);
            }
        }
    }
}

TEST_F(HostReports, HostValuesAreKeptWithinRange)
{
    // The stored state has eight value slots but only four parameters are sent by name; id 5 tests
    // a slot no parameter declares.
    constexpr ParamID kSpareId = 5; // a stored value that no parameter declares
    struct Block
    {
        const char* what;
        ParamValue mix, delay, shiftBypass, bypass, spare; // sent
        ParamValue storedMix, storedDelay, storedShiftBypass, storedSpare;
        int32 storedBypass;
    };
    // The rows run in order and depend on it: "NaN is ignored" expects the first row's values
    // still stored. Values outside 0..1 are clipped, the spare slot included, and the bypass word
    // follows the sent bypass: 1 gives 1, -5 gives 0, infinity gives 1.
    const Block blocks[] = {
        {"in range", 0.3, 0.8, 1., 1., 0.4, 0.3, 0.8, 1., 0.4, 1},
        {"NaN is ignored", kNaN, kNaN, kNaN, kNaN, kNaN, 0.3, 0.8, 1., 0.4, 1},
        {"below and above", -5., 1e9, -kInf, -5., kInf, 0., 1., 0., 1., 0},
        {"infinities", kInf, -kInf, 1e9, kInf, -1e9, 1., 0., 1., 0., 1},
    };
    for (int32 sampleSize : {kSample32, kSample64})
    {
        SCOPED_TRACE(sampleSize == kSample32 ? "32 bit" : "64 bit");
        // Started again for each sample size; stopProcessing at the end of the loop body allows
        // the restart.
        ASSERT_EQ(startProcessing(plugin, 48000., 256, sampleSize), "");
        AudioBuffers buffers(2, 2, 256, sampleSize == kSample64);
        for (const Block& b : blocks)
        {
            SCOPED_TRACE(b.what);
            ParameterChanges changes;
            changes.add(kMixId, 0, b.mix);
            changes.add(kDelayId, 0, b.delay);
            changes.add(kShiftBypassId, 0, b.shiftBypass);
            changes.add(kBypassId, 0, b.bypass);
            changes.add(kSpareId, 0, b.spare);
            processBlock(plugin, buffers, 256, &changes);
            const SavedState saved = decode(plugin.processorState());
            EXPECT_EQ(saved.values[kMixId], b.storedMix);
            EXPECT_EQ(saved.values[kDelayId], b.storedDelay);
            EXPECT_EQ(saved.values[kShiftBypassId], b.storedShiftBypass);
            EXPECT_EQ(saved.values[kSpareId], b.storedSpare);
            EXPECT_EQ(saved.bypass, b.storedBypass);
        }

        // A state restored from bytes is what the processor saves again, byte for byte, values
        // out of range and all: active and processing, and after deactivation.
        std::vector<char> bytes(76, 0);
        // Values no host change could leave behind: above 1, NaN, negative, huge, minus infinity,
        // 42 and 5e-324, the smallest subnormal double; setState and getState must pass them
        // through unchanged.
        const double values[8] = {1.7, kNaN, -3., 1e9, -kInf, 0.5, 42., 5e-324};
        const int32 bypassWord = 1;
        std::memcpy(bytes.data() + 8, values, sizeof(values));
        std::memcpy(bytes.data() + 72, &bypassWord, sizeof(bypassWord));
        ASSERT_EQ(restore(plugin, bytes), kResultOk);
        // A block without parameter changes, so nothing may alter the restored values while
        // processing.
        processBlock(plugin, buffers, 256, nullptr);
        EXPECT_EQ(plugin.processorState(), bytes);
        ASSERT_EQ(stopProcessing(plugin), "");
        EXPECT_EQ(plugin.processorState(), bytes);
    }
}

} // namespace
