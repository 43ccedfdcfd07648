// setState and getState on a host thread while process runs on the audio thread: no data race
// (this file also runs under ThreadSanitizer), every state read back is whole, and a restored
// state reaches the graph.

#include "tests/processor/ProcessorTestSupport.h"

#include <atomic>
#include <set>
#include <thread>

using namespace orbisan::test;

namespace {

// Stops and joins the audio thread however the test body is left.
struct Joiner
{
    std::atomic<bool>& stop;
    std::thread& thread;
    ~Joiner()
    {
        stop.store(true);
        if (thread.joinable())
            thread.join();
    }
};

double valueAt(const std::vector<unsigned char>& bytes, int index)
{
    double v = 0.0;
    std::memcpy(&v, bytes.data() + 8 + 8 * index, 8);
    return v;
}

} // namespace

TEST(ThreadsState, ProcessWhileTheHostRestoresAndSavesState)
{
    TestHost host;
    host.start(48000.0, 64);

    // Each state carries one value in all of Mix, Delay and ids 3..7, so a state read back is
    // whole exactly when those seven values agree.
    const std::vector<double> restored = {0.1, 0.2, 0.3, 0.4, 0.6, 0.7, 0.9};
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<int> nonFinite{0};

    std::thread audio([&] {
        Buffers<double> in(2, 64), out(2, 64);
        int32 k = 0;
        while (!stop.load(std::memory_order_relaxed))
        {
            for (auto& ch : in.data)
                for (double& v : ch)
                    v = 0.25 * std::sin(0.01 * ++k);
            TestParamChanges changes;
            if (blocks.load(std::memory_order_relaxed) % 7 == 3)
                changes.add(kShiftBypassId, {(k / 64) % 2 ? 1.0 : 0.0})
                    .add(kBypassId, {(k / 640) % 2 ? 0.9 : 0.1});
            host.run64(in.get(), 2, out.get(), 64, &changes);
            for (auto& ch : out.data)
                for (double v : ch)
                    if (!std::isfinite(v))
                        nonFinite.fetch_add(1, std::memory_order_relaxed);
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    Joiner joiner{stop, audio};

    int states = 0;
    while (blocks.load(std::memory_order_relaxed) < 1500 || states < 300)
    {
        const double v = restored[static_cast<size_t>(states) % restored.size()];
        const double extra[5] = {v, v, v, v, v};
        ASSERT_EQ(host.setState(stateBytes(v, 0.0, v, states % 2 == 0, extra)), kResultOk);
        const auto back = host.getState();
        ASSERT_EQ(back.size(), 76u);
        const double mix = valueAt(back, kMixId);
        EXPECT_NE(std::find(restored.begin(), restored.end(), mix), restored.end());
        for (int i : {2, 3, 4, 5, 6, 7})
            ASSERT_EQ(valueAt(back, i), mix) << "index " << i;
        ++states;
        if (states % 16 == 0)
            std::this_thread::yield();
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(nonFinite.load(), 0);

    // The last state reaches the store and the graph with the next block.
    const double last[5] = {0.5, 0.5, 0.5, 0.5, 0.5};
    ASSERT_EQ(host.setState(stateBytes(0.75, 1.0, 0.25, false, last)), kResultOk);
    Buffers<double> in(2, 64), out(2, 64);
    host.run64(in.get(), 2, out.get(), 64);
    PlugProcessor* p = host.processor;
    EXPECT_EQ(p->paramStore->values[kMixId], 0.75);
    EXPECT_FALSE(p->paramStore->bypass);
    EXPECT_EQ(p->topGraph->findFunction(kOutputMixerId)->findParameter(0, 2)->value, 0.75);
    EXPECT_EQ(p->topGraph->findFunction(kPreDelayId)->findParameter(0)->value, 0.25 * 42.0 + 3.0);
    EXPECT_EQ(host.getState(), stateBytes(0.75, 1.0, 0.25, false, last));
}

TEST(ThreadsState, AutomationIsVisibleToGetState)
{
    TestHost host;
    host.start(44100.0, 32);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        Buffers<double> in(2, 32), out(2, 32);
        for (int i = 1; i <= 2000; ++i)
        {
            TestParamChanges changes;
            changes.add(kMixId, {0.5 + i / 4000.0})
                .add(kDelayId, {0.5 + i / 4000.0}); // up from the default
            host.run64(in.get(), 2, out.get(), 32, &changes);
        }
        done.store(true);
    });
    std::atomic<bool> unused{false};
    Joiner joiner{unused, audio};
    double previous = -1.0;
    while (!done.load())
    {
        const auto bytes = host.getState();
        const double mix = valueAt(bytes, kMixId);
        EXPECT_GE(mix, previous); // published values only move forward
        previous = mix;
    }
    audio.join();
    const auto bytes = host.getState();
    EXPECT_EQ(valueAt(bytes, kMixId), 1.0);
    EXPECT_EQ(valueAt(bytes, kDelayId), 1.0);
}

TEST(ThreadsState, FlushesWhileInactiveAreVisibleToGetState)
{
    // While inactive a host may flush parameter changes from one thread while another saves the
    // state: no data race, the values read back only move forward, and the last flush is what
    // is saved and what the next activation runs with.
    TestHost host;
    host.setUp(44100.0, 32);
    std::atomic<bool> done{false};
    std::thread flusher([&] {
        for (int i = 1; i <= 2000; ++i)
        {
            TestParamChanges changes;
            changes.add(kMixId, {0.5 + i / 4000.0}).add(kBypassId, {i % 2 ? 1.0 : 0.0});
            host.flush(&changes);
        }
        done.store(true);
    });
    std::atomic<bool> unused{false};
    Joiner joiner{unused, flusher};
    double previous = -1.0;
    while (!done.load())
    {
        const auto bytes = host.getState();
        const double mix = valueAt(bytes, kMixId);
        EXPECT_GE(mix, previous);
        previous = mix;
    }
    flusher.join();
    EXPECT_EQ(host.getState(), stateBytes(1.0, 0.0, 0.5, false));
    ASSERT_EQ(host.processor->setActive(true), kResultOk);
    host.active = true;
    EXPECT_EQ(host.processor->topGraph->findFunction(kOutputMixerId)->findParameter(0, 2)->value,
              1.0);
    EXPECT_EQ(host.getState(), stateBytes(1.0, 0.0, 0.5, false));
}
