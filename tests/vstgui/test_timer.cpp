// CVSTGUITimer on a manual clock: periodic firing, stopping and releasing from inside the
// callback, restarts, and timers following the timer services as they come and go.

#include "testing/manualtimerservice.h"
#include "testing/testframe.h"
#include "vstgui/lib/cvstguitimer.h"

#include <gtest/gtest.h>

using namespace VSTGUI;
using Testing::ManualTimerService;
using Testing::TimerServiceScope;

namespace {

// Each test installs a ManualTimerService through TimerServiceScope or a TestFrame, creates
// timers, and calls advance to move the manual clock and fire whatever is due. runningCount tells
// how many timers a service currently holds. A timer can be running with no service at all: it
// attaches when one is added and moves to another when its own is removed. Counters are captured
// by reference and checked after each advance.
TEST(Timer, FiresEveryPeriodWhileRunning)
{
    ManualTimerService clock;
    TimerServiceScope scope(clock);
    int fired = 0;
    auto timer = makeOwned<CVSTGUITimer>([&](CVSTGUITimer*) { ++fired; }, 16);
    EXPECT_TRUE(timer->isRunning());
    clock.advance(15);
    EXPECT_EQ(fired, 0);
    clock.advance(1);
    EXPECT_EQ(fired, 1);
    clock.advance(16 * 10);
    // The first firing comes at 16, and 160 more is ten periods, making 11.
    EXPECT_EQ(fired, 11);
    EXPECT_TRUE(timer->stop());
    // A second stop returns false because the timer is already stopped.
    EXPECT_FALSE(timer->stop());
    clock.advance(100);
    EXPECT_EQ(fired, 11);
    EXPECT_TRUE(timer->start()); // starts over: first firing a whole period later
    clock.advance(15);
    EXPECT_EQ(fired, 11);
    clock.advance(1);
    EXPECT_EQ(fired, 12);
    // A new fire time takes effect at once, so the next firing is a full 100 later.
    timer->setFireTime(100);
    clock.advance(99);
    EXPECT_EQ(fired, 12);
    clock.advance(1);
    EXPECT_EQ(fired, 13);
    EXPECT_EQ(timer->getFireTime(), 100u);
}

TEST(Timer, NotStartedUntilAskedAndStoppedByItsLastForget)
{
    ManualTimerService clock;
    TimerServiceScope scope(clock);
    int fired = 0;
    // The false argument creates the timer unstarted. Its single reference comes from new, so this
    // forget drops the last one, which also takes it off the service.
    auto* timer = new CVSTGUITimer([&](CVSTGUITimer*) { ++fired; }, 10, false);
    EXPECT_FALSE(timer->isRunning());
    EXPECT_EQ(clock.runningCount(), 0u);
    timer->start();
    EXPECT_EQ(clock.runningCount(), 1u);
    timer->forget();
    EXPECT_EQ(clock.runningCount(), 0u);
    clock.advance(100);
    EXPECT_EQ(fired, 0);
}

TEST(Timer, CallbackMayStopTheTimerOrDropItsLastReference)
{
    ManualTimerService clock;
    TimerServiceScope scope(clock);
    int fired = 0;
    auto oneShot = makeOwned<CVSTGUITimer>(
        [&](CVSTGUITimer* t) {
            ++fired;
            t->stop();
        },
        10);
    SharedPointer<CVSTGUITimer> held;
    held = makeOwned<CVSTGUITimer>(
        [&](CVSTGUITimer* t) {
            ++fired;
            // Over 50 time units each timer fires only once. oneShot stops itself, and held's
            // timer is released inside its first callback yet stays usable until the callback
            // returns.
            held = nullptr;              // the last outside reference goes while the timer fires
            EXPECT_TRUE(t->isRunning()); // the timer is still whole here
        },
        10);
    clock.advance(50);
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(oneShot->isRunning());
    EXPECT_FALSE(held);
    EXPECT_EQ(clock.runningCount(), 0u);
}

TEST(Timer, ATargetIsNotifiedWithTheTimerMessage)
{
    struct Target : CBaseObject
    {
        CMessageResult notify(CBaseObject* sender, IdStringPtr message) override
        {
            lastSender = sender;
            lastMessage = message;
            ++count;
            return kMessageNotified;
        }
        CBaseObject* lastSender = nullptr;
        IdStringPtr lastMessage = nullptr;
        int count = 0;
    };
    ManualTimerService clock;
    TimerServiceScope scope(clock);
    auto target = makeOwned<Target>();
    // Unlike the callback form, the target constructor does not start the timer, so nothing fires
    // until start. Then 40 / 20 = 2 notifications follow.
    auto timer = makeOwned<CVSTGUITimer>(target.get(), 20); // not started by default
    clock.advance(100);
    EXPECT_EQ(target->count, 0);
    timer->start();
    clock.advance(40);
    EXPECT_EQ(target->count, 2);
    EXPECT_EQ(target->lastSender, timer.get());
    EXPECT_EQ(target->lastMessage, CVSTGUITimer::kMsgTimer);
}

TEST(Timer, WaitsForAServiceAndMovesWhenItsServiceLeaves)
{
    int fired = 0;
    auto timer = makeOwned<CVSTGUITimer>([&](CVSTGUITimer*) { ++fired; }, 10);
    EXPECT_TRUE(timer->isRunning()); // waiting: no service yet
    ManualTimerService first, second;
    {
        TimerServiceScope a(first);
        EXPECT_EQ(first.runningCount(), 1u);
        first.advance(10);
        EXPECT_EQ(fired, 1);
        {
            TimerServiceScope b(second);
            // A second service arriving does not pull the timer off the first.
            EXPECT_EQ(second.runningCount(), 0u); // stays on the first
        }
        TimerServiceScope b(second);
        // Removing first moves the timer onto second, and adding first again does not move it
        // back.
        removeTimerService(&first); // the first leaves early (the scope's removal is extra)
        addTimerService(&first);
        removeTimerService(&first);
        EXPECT_EQ(first.runningCount(), 0u);
        EXPECT_EQ(second.runningCount(), 1u);
        second.advance(10);
        EXPECT_EQ(fired, 2);
        // Adding first again here pairs with the removal made when scope a ends. Once both scopes
        // end, no service is left and the timer keeps waiting.
        addTimerService(&first); // balance a's removal
    }
    EXPECT_EQ(second.runningCount(), 0u);
    EXPECT_TRUE(timer->isRunning());
    EXPECT_EQ(getTimerService(), nullptr);
}

TEST(Timer, AnOpenFrameLendsItsPlatformsService)
{
    ManualTimerService clock;
    int fired = 0;
    auto timer = makeOwned<CVSTGUITimer>([&](CVSTGUITimer*) { ++fired; }, 10);
    {
        // For its lifetime, the frame makes the given clock the timer service, so 30 / 10 = 3
        // firings follow.
        Testing::TestFrame tf(CRect(0, 0, 10, 10), nullptr, &clock);
        EXPECT_EQ(getTimerService(), &clock);
        clock.advance(30);
        EXPECT_EQ(fired, 3);
    }
    EXPECT_EQ(getTimerService(), nullptr);
    EXPECT_EQ(clock.runningCount(), 0u);
}

} // namespace
