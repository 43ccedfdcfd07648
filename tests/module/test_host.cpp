// A whole host session, as a DAW runs it, twice in one process: load the bundle's module, enter
// it, read the factory, create and connect processor and controller, hand the state over, set up,
// activate, process audio with parameter changes, read latency and tail, shut everything down,
// leave and unload the module.

#include "tests/module/module_host.h"

#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orbisan::host;

namespace {

// Checks the factory's answers and that the three class-info forms agree entry by entry. An ASSERT
// failure here returns only from this helper, so runSession goes on after it.
void readFactory(IPluginFactory* factory)
{
    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "TOLVEK Soft");
    ASSERT_EQ(factory->countClasses(), 2);

    // Both wrappers query the same object; a factory without the newer interfaces leaves them
    // null, and the check below stops before the loop.
    FUnknownPtr<IPluginFactory2> factory2(factory);
    FUnknownPtr<IPluginFactory3> factory3(factory);
    ASSERT_TRUE(factory2 && factory3);
    const char* names[] = {"vq Orbisan Light", "vq Orbisan Light Controller"};
    for (int32 i = 0; i < 2; ++i)
    {
        PClassInfo info1;
        PClassInfo2 info2;
        PClassInfoW infoW;
        ASSERT_EQ(factory->getClassInfo(i, &info1), kResultOk);
        ASSERT_EQ(factory2->getClassInfo2(i, &info2), kResultOk);
        ASSERT_EQ(factory3->getClassInfoUnicode(i, &infoW), kResultOk);
        EXPECT_STREQ(info1.name, names[i]);
        EXPECT_STREQ(info2.name, names[i]);
        // The Unicode name is narrowed first, so it has to match the same 8-bit text as the other
        // two forms.
        EXPECT_EQ(narrow(infoW.name), names[i]);
        EXPECT_EQ(cidText(info1.cid), cidText(infoW.cid));
    }
}

// One block of a stereo sine, processed with the given parameter changes.
tresult processSine(PluginInstance& plugin, AudioBuffers& buffers, ParameterChanges& changes,
                    int32 numSamples, int64& frame, double sampleRate)
{
    for (int32 i = 0; i < numSamples; ++i)
    {
        // The phase comes from the running frame count, so block after block continues one sine
        // without a jump; frame is advanced below for the next call.
        const double t = static_cast<double>(frame + i) / sampleRate;
        buffers.setInput(0, i, 0.5 * std::sin(2. * M_PI * 440. * t));
        buffers.setInput(1, i, 0.5 * std::sin(2. * M_PI * 660. * t));
    }
    frame += numSamples;
    ProcessData data;
    data.processMode = kRealtime;
    buffers.attach(data, numSamples);
    data.inputParameterChanges = &changes;
    tresult result = kResultFalse;
    // The check wraps the whole process call, so any allocation the processor makes on this path
    // fails the test.
    EXPECT_NO_ALLOCATION(result = plugin.processor->process(data));
    return result;
}

// Each session has its own Module. The inner scope ends all use of the plugin before the factory
// pointer is dropped and the module is left and closed.
void runSession(const char* round)
{
    SCOPED_TRACE(round);
    Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    ASSERT_TRUE(module.enter());
    HostContext host;
    auto factory = module.factory();
    ASSERT_TRUE(factory);
    readFactory(factory);

    {
        PluginInstance plugin;
        // create reports an error text, empty on success.
        ASSERT_EQ(plugin.create(factory, host), "");
        EXPECT_EQ(plugin.controller->getParameterCount(), 4);
        EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(kMixId), 0.5);

        constexpr double rate = 48000.;
        constexpr int32 block = 480;
        // At 48 kHz with 480-sample blocks, 100 blocks make one second: 100 × 480 = 48000.
        ASSERT_EQ(startProcessing(plugin, rate, block, kSample32), "");
        EXPECT_EQ(plugin.processor->getLatencySamples(), 2047u);
        const uint32 tail = plugin.processor->getTailSamples();
        // Ten seconds here is 10 × 48000 = 480000 samples.
        EXPECT_LT(tail, static_cast<uint32>(10 * rate));

        AudioBuffers buffers(2, 2, block, false);
        ParameterChanges changes;
        int64 frame = 0;
        double energy = 0.;
        for (int32 b = 0; b < 100; ++b) // one second
        {
            // Cleared every block, so each change is sent in one block only. By block 70 both
            // switches are back off, so the measured last ten blocks run with mix 1 and delay 0.2,
            // the values the controller must show after the sync below.
            changes.clear();
            if (b == 10)
                changes.add(kMixId, 0, 1.0);
            if (b == 20)
                changes.add(kDelayId, 100, 0.2);
            if (b == 30)
                changes.add(kShiftBypassId, 0, 1.0);
            if (b == 50)
                changes.add(kBypassId, 0, 1.0);
            if (b == 70)
            {
                changes.add(kBypassId, 0, 0.0);
                changes.add(kShiftBypassId, 0, 0.0);
            }
            ASSERT_EQ(processSine(plugin, buffers, changes, block, frame, rate), kResultOk);
            ASSERT_TRUE(outputsFinite(buffers, block)) << "block " << b;
            // Blocks 90 to 99 of the left channel: 10 × 480 = 4800 samples.
            if (b >= 90)
                for (int32 i = 0; i < block; ++i)
                    energy += buffers.output(0, i) * buffers.output(0, i);
        }
        // The 0.5-amplitude sine alone has a mean square of 0.125, so 4800 samples passed
        // unchanged would give about 600; the bound of 1 only asks that some signal comes out.
        EXPECT_GT(energy, 1.); // the signal comes through

        // The host hands the processor's state to the controller again.
        ASSERT_EQ(plugin.syncControllerFromProcessor(), kResultOk);
        EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(kMixId), 1.0);
        EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(kDelayId), 0.2);
        EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(kShiftBypassId), 0.0);
        EXPECT_DOUBLE_EQ(plugin.controller->getParamNormalized(kBypassId), 0.0);

        EXPECT_EQ(stopProcessing(plugin), "");
        plugin.destroy();
    }

    // The host's factory reference is dropped before leaving the module, so no reference into it
    // outlives the module.
    factory = nullptr;
    EXPECT_TRUE(module.leave());
    EXPECT_TRUE(module.close()) << "the module stayed loaded";
}

// Counts allocations while the module creates its controller (class index 1). A count of zero
// would mean the module's allocations miss this executable's counter, and every
// EXPECT_NO_ALLOCATION in the session would prove nothing.
TEST(Host, AllocationChecksSeeTheModule)
{
    // The no-allocation checks of the session mean something only if the module's allocations
    // reach this executable's operator new.
    Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    ASSERT_TRUE(module.enter());
    auto factory = module.factory();
    ASSERT_TRUE(factory);
    PClassInfo info;
    ASSERT_EQ(factory->getClassInfo(1, &info), kResultOk);
    void* controller = nullptr;
    {
        orbisan::test::NoAllocScope scope;
        ASSERT_EQ(factory->createInstance(info.cid, IEditController::iid, &controller), kResultOk);
        EXPECT_GT(scope.count(), 0u);
    }
    // createInstance handed over one reference, given back here.
    static_cast<IEditController*>(controller)->release();
}

TEST(Host, FullSessionTwiceInOneProcess)
{
    runSession("first load");
    // After each session the module file must no longer be mapped, so the second session really
    // loads it again.
    EXPECT_FALSE(isMapped(modulePath()));
    runSession("second load");
    EXPECT_FALSE(isMapped(modulePath()));
}

} // namespace
