// GetPluginFactory from several host threads at once, through the loaded module: one factory
// for everybody while it lives, never a factory handed out while its last release destroys it.

#include "tests/module/module_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace orbisan::host;

namespace {

// Lets a group of threads pass only together.
class Barrier
{
public:
    explicit Barrier(int parties) : count(parties) {}
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        const int round = generation;
        if (++waiting == count)
        {
            waiting = 0;
            ++generation;
            cv.notify_all();
            return;
        }
        cv.wait(lock, [&] { return generation != round; });
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    const int count;
    int waiting = 0;
    int generation = 0;
};

constexpr int kThreads = 4;

TEST(FactoryThreads, SimultaneousFirstCallsShareOneFactory)
{
    Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    ASSERT_TRUE(module.enter());

    constexpr int kRounds = 200;
    Barrier barrier(kThreads);
    std::vector<IPluginFactory*> got(kThreads * kRounds, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r)
            {
                barrier.wait(); // nobody holds a factory now
                got[r * kThreads + t] = module.rawFactory();
                barrier.wait(); // everybody holds one
                if (got[r * kThreads + t])
                    got[r * kThreads + t]->release();
            }
        });
    }
    for (auto& th : threads)
        th.join();

    for (int r = 0; r < kRounds; ++r)
    {
        ASSERT_NE(got[r * kThreads], nullptr) << "round " << r;
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(got[r * kThreads + t], got[r * kThreads]) << "round " << r;
    }

    // All released: the next call builds a fresh factory with one reference.
    IPluginFactory* factory = module.rawFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->release(), 0u);
}

TEST(FactoryThreads, GetAndReleaseRacingWithTheLastRelease)
{
    Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    ASSERT_TRUE(module.enter());

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
            {
                IPluginFactory* factory = module.rawFactory();
                if (!factory || factory->countClasses() != 2)
                    ++failures;
                if (factory)
                    factory->release();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
