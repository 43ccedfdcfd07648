// Hosts create, set up and activate processor instances on several threads at once, and run
// audio through them while others are being built and torn down. Every activation plans the
// convolvers' transforms, so this is where those plans must not race (this file also runs under
// ThreadSanitizer), and every instance must give the same samples as one set up alone. Some hosts
// also read latency and tail on one thread while another sets the processor up.

#include "tests/processor/ProcessorTestSupport.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace orbisan::test;

namespace {

constexpr int kThreads = 6;
constexpr int kRounds = 4;
constexpr int32 kBlock = 64;
// One rate of each impulse-response length (1024, 2048 and 4096 taps), so instances of
// different transform sizes are planned at the same time.
const double kRates[] = {48000.0, 88200.0, 192000.0};

// Lets the threads of a round start together: every thread arrives, then waits for all.
class StartLine
{
public:
    void wait(int round)
    {
        arrived.fetch_add(1);
        while (arrived.load() < (round + 1) * kThreads)
            std::this_thread::yield();
    }

private:
    std::atomic<int> arrived{0};
};

std::vector<std::vector<double>> renderOnce(double rate, const std::vector<std::vector<double>>& x)
{
    TestHost host;
    host.start(rate, kBlock);
    return host.render(x, kBlock);
}

TEST(ThreadsActivation, InstancesSetUpAtOnceGiveTheSameSamplesAsAlone)
{
    // 0.15 s at the highest rate: the product's convolution and the shifter's Hilbert filter
    // both reach their output.
    const int32 samples = 28800;
    std::vector<std::vector<std::vector<double>>> input, expected;
    for (double rate : kRates)
    {
        input.push_back(testSignal(2, samples, rate));
        expected.push_back(renderOnce(rate, input.back()));
    }

    StartLine line;
    std::atomic<int> mismatches{0};
    std::atomic<int> runs{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
            {
                const size_t r = static_cast<size_t>(t + round) % std::size(kRates);
                line.wait(round);
                TestHost host;
                host.start(kRates[r], kBlock);
                // Deactivated and activated again: the plans are destroyed and made anew
                // while other threads make theirs.
                host.stop();
                EXPECT_EQ(host.processor->setActive(true), kResultOk);
                host.active = true;
                if (host.render(input[r], kBlock) != expected[r])
                    mismatches.fetch_add(1);
                runs.fetch_add(1);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(runs.load(), kThreads * kRounds);
    EXPECT_EQ(mismatches.load(), 0);
}

// Latency and tail read on one thread while another sets up, activates and deactivates the
// processor: every answer is one a set-up gives (they are plain values, no graph is touched).
TEST(ThreadsActivation, LatencyAndTailReadWhileSetUpRuns)
{
    TestHost host;
    PlugProcessor* p = host.processor;
    ASSERT_NO_FATAL_FAILURE(host.initialize());
    std::vector<uint32> latencies, tails;
    for (double rate : kRates)
    {
        ProcessSetup setup{kRealtime, kSample64, kBlock, rate};
        ASSERT_EQ(p->setupProcessing(setup), kResultOk);
        latencies.push_back(p->getLatencySamples());
        tails.push_back(p->getTailSamples());
    }

    std::atomic<bool> done{false};
    std::atomic<int> unexpected{0};
    std::atomic<long> reads{0};
    std::thread reader([&] {
        auto known = [](const std::vector<uint32>& values, uint32 v) {
            return std::find(values.begin(), values.end(), v) != values.end();
        };
        while (!done.load())
        {
            if (!known(latencies, p->getLatencySamples()) || !known(tails, p->getTailSamples()))
                unexpected.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    for (int round = 0; round < 12; ++round)
    {
        ProcessSetup setup{kRealtime, kSample64, kBlock, kRates[round % std::size(kRates)]};
        EXPECT_EQ(p->setupProcessing(setup), kResultOk);
        EXPECT_EQ(p->setActive(true), kResultOk);
        EXPECT_EQ(p->setActive(false), kResultOk);
    }
    done.store(true);
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(unexpected.load(), 0);
}

// A process call on an inactive processor (against the calling order, as a host's audio thread
// may still make one) while another thread sets it up: the graph the set-up builds to measure
// itself is never run; the call is refused with the outputs zeroed and flagged silent.
TEST(ThreadsActivation, ProcessWhileInactiveDuringSetUp)
{
    TestHost host;
    PlugProcessor* p = host.processor;
    ASSERT_NO_FATAL_FAILURE(host.initialize());
    std::atomic<bool> done{false};
    std::atomic<int> touched{0};
    std::thread audio([&] {
        Buffers<double> in(2, kBlock), out(2, kBlock);
        while (!done.load())
        {
            for (auto& ch : out.data)
                std::fill(ch.begin(), ch.end(), 7.0);
            ProcessCall<double> call(in.get(), 2, out.get(), 2, kBlock);
            if (p->process(call.data) != kResultFalse || out.data[0][0] != 0.0 ||
                out.data[1][kBlock - 1] != 0.0 || call.outBus.silenceFlags != 3u)
                touched.fetch_add(1);
        }
    });
    for (int round = 0; round < 12; ++round)
    {
        ProcessSetup setup{kRealtime, kSample64, kBlock, kRates[round % std::size(kRates)]};
        EXPECT_EQ(p->setupProcessing(setup), kResultOk);
    }
    done.store(true);
    audio.join();
    EXPECT_EQ(touched.load(), 0);
}

} // namespace
