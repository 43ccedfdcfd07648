// The plug-in side of the host's run loop: finding it, timers, descriptors and the rules hosts
// need (no handler unregistered while the host calls one, no descriptor closed or left readable
// while the host may poll it, everything unregistered at the end). Driven by the test host's
// run loop; no X server needed.

#include "vstgui/lib/platform/linux/x11runloop.h"

#include "tests/support/x11host/hostrunloop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

using namespace VSTGUI::X11;
using namespace orbisan::x11host;
using Steinberg::IPtr;
using Steinberg::owned;
using Log = std::vector<std::string>;

// A host context that offers a run loop and nothing else.
class RunLoopContext : public Steinberg::FUnknown
{
public:
    explicit RunLoopContext(HostRunLoop* runLoop) : loop(runLoop) {}
    virtual ~RunLoopContext() = default;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** obj) override
    {
        if (loop && Steinberg::FUnknownPrivate::iidEqual(queried, Steinberg::Linux::IRunLoop::iid))
            return loop->queryInterface(queried, obj);
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refs; }
    Steinberg::uint32 PLUGIN_API release() override
    {
        if (--refs == 0)
        {
            delete this;
            return 0;
        }
        return refs;
    }

private:
    IPtr<HostRunLoop> loop;
    std::atomic<Steinberg::uint32> refs{1};
};

TEST(X11RunLoop, FoundThroughThePlugFrameElseTheHostContext)
{
    auto frameLoop = owned(new HostRunLoop);
    auto contextLoop = owned(new HostRunLoop);
    auto frameWith = owned(new HostPlugFrame(frameLoop));
    auto frameWithout = owned(new HostPlugFrame(nullptr));
    auto contextWith = owned(new RunLoopContext(contextLoop));
    auto contextWithout = owned(new RunLoopContext(nullptr));
    struct Case
    {
        const char* name;
        Steinberg::FUnknown* frame;
        Steinberg::FUnknown* context;
        Steinberg::Linux::IRunLoop* expected;
    };
    const Case cases[] = {
        {"frame offers one", frameWith, contextWith, frameLoop},
        {"only the context offers one", frameWithout, contextWith, contextLoop},
        {"no frame yet", nullptr, contextWith, contextLoop},
        {"neither offers one", frameWithout, contextWithout, nullptr},
        {"nothing given", nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findRunLoop(c.frame, c.context).get(), c.expected);
    }
    EXPECT_EQ(queryRunLoop(frameWith).get(), frameLoop.get());
    EXPECT_EQ(RunLoop::create(nullptr), nullptr);
}

class X11RunLoopTest : public ::testing::Test
{
protected:
    IPtr<HostRunLoop> host = owned(new HostRunLoop);
    std::shared_ptr<RunLoop> loop = RunLoop::create(host);
};

TEST_F(X11RunLoopTest, TimerFiresUntilStopped)
{
    Timer timer(loop);
    int calls = 0;
    ASSERT_TRUE(timer.start(5, [&] { ++calls; }));
    EXPECT_EQ(host->timerCount(), 1u);
    EXPECT_TRUE(host->pumpUntil([&] { return calls >= 3; }));

    timer.stop();
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(host->timerCount(), 0u); // stopped outside its callback: unregistered at once
    const int before = calls;
    host->pumpFor(30);
    EXPECT_EQ(calls, before);

    // Restarting registers again; a zero period or no run loop is refused.
    EXPECT_TRUE(timer.start(5, [&] { ++calls; }));
    EXPECT_EQ(host->timerCount(), 1u);
    EXPECT_FALSE(timer.start(0, [] {}));
    EXPECT_EQ(host->timerCount(), 0u);
    Timer loose;
    EXPECT_FALSE(loose.start(5, [] {}));
    EXPECT_EQ(host->unregistrationsInDispatch(), 0);
}

TEST_F(X11RunLoopTest, DescriptorCallsUntilRemoved)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int calls = 0;
    const auto id = loop->addFileDescriptor(fds[0], [&] {
        char c;
        EXPECT_EQ(read(fds[0], &c, 1), 1);
        ++calls;
    });
    ASSERT_NE(id, 0u);
    EXPECT_EQ(host->eventHandlerCount(), 1u);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_TRUE(host->pumpUntil([&] { return calls == 1; }));

    loop->remove(id);
    EXPECT_EQ(host->eventHandlerCount(), 0u);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    host->pumpFor(20);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(loop->addFileDescriptor(-1, [] {}), 0u); // refused
    close(fds[0]);
    close(fds[1]);
}

// The checker the other tests rely on: a handler that unregisters itself inside its own
// callback is noted, as an unregistration during the host's calls.
TEST_F(X11RunLoopTest, HostNotesASelfUnregistration)
{
    struct Bad : Steinberg::Linux::ITimerHandler
    {
        HostRunLoop* host = nullptr;
        void PLUGIN_API onTimer() override { host->unregisterTimer(this); }
        Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void**) override
        {
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 2; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    } bad;
    bad.host = host;
    ASSERT_EQ(host->registerTimer(&bad, 1), Steinberg::kResultOk);
    EXPECT_TRUE(host->pumpUntil([&] { return host->timerCount() == 0; }));
    EXPECT_EQ(host->selfUnregistrations(), 1);
    EXPECT_EQ(host->unregistrationsInDispatch(), 1);
}

// Stopping or destroying a timer, or dropping the whole adapter, from inside the timer's own
// callback: the callback is not called again and its registration is never removed from inside
// it; the next entry from outside takes it back (for a dropped adapter: unregisterDeferred, as
// the module's exit calls it).
TEST_F(X11RunLoopTest, RemovalInsideOwnCallbackIsDeferred)
{
    enum class Inside
    {
        StopTimer,
        DestroyTimer,
        DropAdapter,
    };
    for (const Inside inside : {Inside::StopTimer, Inside::DestroyTimer, Inside::DropAdapter})
    {
        SCOPED_TRACE(static_cast<int>(inside));
        auto ownLoop = owned(new HostRunLoop);
        auto adapter = RunLoop::create(ownLoop);
        auto timer = std::make_unique<Timer>(adapter);
        int calls = 0;
        ASSERT_TRUE(timer->start(2, [&] {
            ++calls;
            if (inside == Inside::StopTimer)
                timer->stop();
            else if (inside == Inside::DestroyTimer)
                timer.reset();
            else
            {
                timer->setRunLoop({}); // the timer lets go of the adapter
                adapter.reset();       // ... and this was its last reference
            }
        }));
        EXPECT_TRUE(ownLoop->pumpUntil([&] { return calls == 1; }));
        ownLoop->pumpFor(20);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(ownLoop->unregistrationsInDispatch(), 0);
        // Still registered (inert).
        EXPECT_EQ(ownLoop->timerCount(), 1u);
        EXPECT_EQ(RunLoop::deferredCount(), 1u);
        if (inside == Inside::DropAdapter)
            RunLoop::unregisterDeferred();
        else
        {
            EXPECT_EQ(adapter->registeredCount(), 1u);
            adapter->flush();
            EXPECT_EQ(adapter->registeredCount(), 0u);
        }
        EXPECT_EQ(ownLoop->timerCount(), 0u);
        EXPECT_EQ(RunLoop::deferredCount(), 0u);
    }
}

// The host may walk its handlers while it calls them: no handler is unregistered inside any
// callback, whether it removes itself or another one; the removed ones call nothing more and go
// at the next entry from outside.
TEST_F(X11RunLoopTest, NothingIsUnregisteredInsideAnyCallback)
{
    Timer once(loop);
    Timer other(loop);
    Timer ticking(loop);
    int onceCalls = 0;
    int otherCalls = 0;
    int ticks = 0;
    ASSERT_TRUE(other.start(50, [&] { ++otherCalls; }));
    ASSERT_TRUE(ticking.start(2, [&] { ++ticks; }));
    ASSERT_TRUE(once.start(1, [&] {
        ++onceCalls;
        once.stop();
        other.stop();
    }));
    ASSERT_TRUE(host->pumpUntil([&] { return onceCalls == 1 && ticks >= 5; }));
    host->pumpFor(60);
    EXPECT_EQ(onceCalls, 1);
    EXPECT_EQ(otherCalls, 0);
    EXPECT_EQ(host->unregistrationsInDispatch(), 0);
    EXPECT_EQ(host->timerCount(), 3u);
    loop->flush();
    EXPECT_EQ(host->timerCount(), 1u);
    EXPECT_EQ(host->unregistrationsInDispatch(), 0);
}

// A timer replaced by a new one on every event (as a wheel edit's closing timer is) from inside
// the callbacks: the host holds no more than one waiting registration besides the live one,
// and the live timer first fires a period after its last start at the earliest.
TEST_F(X11RunLoopTest, TimersRestartedInsideCallbacksDoNotPileUp)
{
    using Clock = std::chrono::steady_clock;
    std::unique_ptr<Timer> closing;
    Clock::time_point lastStart;
    Clock::time_point fired;
    int events = 0;
    Timer driver(loop);
    ASSERT_TRUE(driver.start(1, [&] {
        if (events == 20)
            return;
        ++events;
        auto next = std::make_unique<Timer>(loop);
        lastStart = Clock::now();
        EXPECT_TRUE(next->start(100, [&] {
            if (fired == Clock::time_point{})
                fired = Clock::now();
        }));
        closing = std::move(next); // the previous one goes after the new one started
    }));
    ASSERT_TRUE(host->pumpUntil([&] { return events == 20; }));
    EXPECT_LE(host->timerCount(), 3u);
    EXPECT_TRUE(host->pumpUntil([&] { return fired != Clock::time_point{}; }));
    EXPECT_GE(fired - lastStart, std::chrono::milliseconds(100));
    EXPECT_EQ(host->unregistrationsInDispatch(), 0);
    driver.stop();
    closing.reset();
    EXPECT_EQ(host->timerCount(), 0u);
}

// A timer removed inside a callback with a release action, its registration taken over by a
// timer started in the same callback: however the taker goes (removed with a release action of
// its own inside or outside a callback, or with its adapter), each release action runs exactly
// once, after the host let go of the registration, the earlier one first.
TEST_F(X11RunLoopTest, ATakenOverTimersReleaseActionStillRuns)
{
    enum class TakerGoes
    {
        RemovedOutside,
        RemovedInside,
        Shutdown,
        AdapterDestroyed,
    };
    for (const TakerGoes goes : {TakerGoes::RemovedOutside, TakerGoes::RemovedInside,
                                 TakerGoes::Shutdown, TakerGoes::AdapterDestroyed})
    {
        SCOPED_TRACE(static_cast<int>(goes));
        auto ownLoop = owned(new HostRunLoop);
        auto adapter = RunLoop::create(ownLoop);
        Log released;
        const auto first = adapter->addTimer(50, [] {});
        ASSERT_NE(first, 0u);
        RunLoop::HandlerId taker = 0;
        int turns = 0;
        const auto driver = adapter->addTimer(1, [&] {
            if (++turns == 1)
            {
                adapter->remove(first, [&] {
                    EXPECT_EQ(ownLoop->timerCount(), 0u) << "before the host let go";
                    released.push_back("first");
                });
                taker = adapter->addTimer(50, [] {});
            }
            else if (turns == 2 && goes == TakerGoes::RemovedInside)
                adapter->remove(taker, [&] { released.push_back("taker"); });
        });
        ASSERT_TRUE(ownLoop->pumpUntil([&] { return turns >= 2; }));
        ASSERT_NE(taker, 0u);
        EXPECT_EQ(ownLoop->timerCount(), 2u) << "the taker holds the first one's registration";
        EXPECT_TRUE(released.empty());

        adapter->remove(driver);
        switch (goes)
        {
            case TakerGoes::RemovedOutside:
                adapter->remove(taker, [&] { released.push_back("taker"); });
                break;
            case TakerGoes::RemovedInside:
                adapter->flush();
                break;
            case TakerGoes::Shutdown:
                adapter->shutdown();
                break;
            case TakerGoes::AdapterDestroyed:
                adapter.reset();
                break;
        }
        if (goes == TakerGoes::RemovedOutside || goes == TakerGoes::RemovedInside)
            EXPECT_EQ(released, (Log{"first", "taker"}));
        else
            EXPECT_EQ(released, Log{"first"});
        EXPECT_EQ(ownLoop->timerCount(), 0u);
        adapter.reset();
        RunLoop::unregisterDeferred();
        EXPECT_EQ(released.size(), goes <= TakerGoes::RemovedInside ? 2u : 1u) << "once";
        EXPECT_EQ(ownLoop->unregistrationsInDispatch(), 0);
    }
}

// A descriptor removed inside its own callback, unread data waiting: until the host lets go of
// the handler its number stays open and is never readable, so the host's loop waits instead of
// spinning; the owner closes it in the release action, which runs after the unregistration.
TEST_F(X11RunLoopTest, RemovedDescriptorStaysQuietUntilReleased)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int calls = 0;
    bool released = false;
    RunLoop::HandlerId id = 0;
    id = loop->addFileDescriptor(fds[0], [&] {
        ++calls;
        loop->remove(id, [&] {
            EXPECT_EQ(host->eventHandlerCount(), 0u);
            close(fds[0]);
            released = true;
        });
    });
    ASSERT_NE(id, 0u);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    ASSERT_TRUE(host->pumpUntil([&] { return calls == 1; }));
    EXPECT_FALSE(released);
    EXPECT_EQ(host->eventHandlerCount(), 1u);

    const auto turns = host->turns();
    host->pumpFor(100);
    EXPECT_LT(host->turns() - turns, 20u) << "the host's loop spins";
    EXPECT_EQ(calls, 1);
    loop->flush();
    EXPECT_TRUE(released);
    EXPECT_EQ(host->eventHandlerCount(), 0u);
    EXPECT_EQ(host->unregistrationsInDispatch(), 0);
    close(fds[1]);

    // Removed from outside a callback, the release action runs at once; for no handler too.
    bool now = false;
    loop->remove(loop->addTimer(10, [] {}), [&] { now = true; });
    EXPECT_TRUE(now);
    now = false;
    loop->remove(0, [&] { now = true; });
    EXPECT_TRUE(now);
}

TEST_F(X11RunLoopTest, ShutdownAndDestructionUnregisterEverything)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Timer a(loop);
    Timer b(loop);
    ASSERT_TRUE(a.start(10, [] {}));
    ASSERT_TRUE(b.start(20, [] {}));
    ASSERT_NE(loop->addFileDescriptor(fds[0], [] {}), 0u);
    EXPECT_EQ(host->handlerCount(), 3u);

    loop->shutdown();
    EXPECT_EQ(host->handlerCount(), 0u);
    EXPECT_TRUE(loop->isShutDown());
    EXPECT_FALSE(a.start(10, [] {}));
    EXPECT_EQ(loop->addFileDescriptor(fds[0], [] {}), 0u);

    // The destructor does the same for an adapter that was not shut down.
    auto second = RunLoop::create(host);
    ASSERT_NE(second->addTimer(10, [] {}), 0u);
    ASSERT_NE(second->addFileDescriptor(fds[0], [] {}), 0u);
    EXPECT_EQ(host->handlerCount(), 2u);
    second.reset();
    EXPECT_EQ(host->handlerCount(), 0u);
    EXPECT_EQ(host->unregistrationsInDispatch(), 0);
    close(fds[0]);
    close(fds[1]);
}

// The host may shut the adapter down and drop its last reference inside its own registration
// and unregistration calls (it closes the editor there), outside or inside a callback: nothing of
// the adapter is used once it is gone, a registration the host answered after the shutdown is
// refused and given back (at once, or after the callbacks as removed handlers are), and the host
// holds nothing of it afterwards.
TEST_F(X11RunLoopTest, AdapterDroppedInsideTheHostsCalls)
{
    enum class Inside
    {
        RegisterTimer,
        RegisterEventHandler,
        UnregisterTimer,
    };
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    for (const Inside inside :
         {Inside::RegisterTimer, Inside::RegisterEventHandler, Inside::UnregisterTimer})
        for (const bool inCallback : {false, true})
        {
            if (inCallback && inside == Inside::UnregisterTimer)
                continue; // inside a callback the removal waits: no call into the host
            SCOPED_TRACE(std::to_string(static_cast<int>(inside)) +
                         (inCallback ? " inside a callback" : ""));
            auto ownLoop = owned(new HostRunLoop);
            auto adapter = RunLoop::create(ownLoop);
            auto driver = RunLoop::create(ownLoop); // runs the calls inside a callback
            const auto existing = adapter->addTimer(30, [] {});
            ASSERT_NE(existing, 0u);
            const auto drop = [&] {
                if (!adapter)
                    return;
                adapter->shutdown();
                adapter.reset();
            };
            RunLoop::HandlerId added = 1;
            const auto act = [&] {
                RunLoop* raw = adapter.get(); // the host drops the only reference
                switch (inside)
                {
                    case Inside::RegisterTimer:
                        ownLoop->onRegisterTimer = drop;
                        added = raw->addTimer(5, [] {});
                        break;
                    case Inside::RegisterEventHandler:
                        ownLoop->onRegisterEventHandler = drop;
                        added = raw->addFileDescriptor(fds[0], [] {});
                        break;
                    case Inside::UnregisterTimer:
                        ownLoop->onUnregisterTimer = drop;
                        raw->remove(existing);
                        added = 0;
                        break;
                }
            };
            if (!inCallback)
                act();
            else
            {
                bool done = false;
                ASSERT_NE(driver->addTimer(1,
                                           [&] {
                                               if (!std::exchange(done, true))
                                                   act();
                                           }),
                          0u);
                ASSERT_TRUE(ownLoop->pumpUntil([&] { return done; }));
            }
            EXPECT_FALSE(adapter);
            EXPECT_EQ(added, 0u) << "a registration after the shutdown";
            if (inCallback)
                EXPECT_EQ(ownLoop->handlerCount(), 3u) << "nothing unregistered inside a callback";
            RunLoop::unregisterDeferred();
            driver.reset();
            EXPECT_EQ(ownLoop->handlerCount(), 0u);
            EXPECT_EQ(ownLoop->unregistrationsInDispatch(), 0);
        }
    close(fds[0]);
    close(fds[1]);
}

// The controller terminates inside a callback (the host closes and releases the whole plug-in
// inside one of our calls into it): whatever is removed by then is not unregistered inside the
// callback itself, but before it returns to the host, which then holds nothing. Later callbacks
// defer their removals as usual.
TEST_F(X11RunLoopTest, TerminatedInsideACallbackNothingStaysAfterIt)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const auto fd = loop->addFileDescriptor(fds[0], [] {});
    const auto other = loop->addTimer(50, [] {});
    RunLoop::HandlerId self = 0;
    size_t heldInside = 0;
    self = loop->addTimer(1, [&] {
        loop->remove(fd);
        loop->remove(other);
        loop->remove(self);
        RunLoop::unregisterDeferredBeforeReturn();
        heldInside = host->handlerCount();
    });
    ASSERT_NE(fd * other * self, 0u);
    ASSERT_TRUE(host->pumpUntil([&] { return heldInside != 0; }));
    EXPECT_EQ(heldInside, 3u);
    EXPECT_EQ(host->handlerCount(), 0u);
    EXPECT_EQ(RunLoop::deferredCount(), 0u);

    bool called = false;
    Timer later(loop);
    ASSERT_TRUE(later.start(1, [&] {
        called = true;
        later.stop();
    }));
    ASSERT_TRUE(host->pumpUntil([&] { return called; }));
    EXPECT_EQ(host->timerCount(), 1u);
    EXPECT_EQ(RunLoop::deferredCount(), 1u);
    loop->flush();
    EXPECT_EQ(host->timerCount(), 0u);
    close(fds[0]);
    close(fds[1]);
}

} // namespace
