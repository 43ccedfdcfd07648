#pragma once
// Test helper: a timer service driven by a manual clock. advance moves the clock and fires the
// due timers in time order; timers may start, stop and delete each other (themselves included)
// from their callbacks.

#include "vstgui/lib/platform/itimerservice.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VSTGUI {
namespace Testing {

class ManualTimerService : public ITimerService
{
public:
    bool startTimer(ITimerClient* client, uint32_t intervalMs) override;
    void stopTimer(ITimerClient* client) override;

    // Moves the clock forward by ms milliseconds, firing every timer that falls due on the way
    // (a timer due several times fires several times).
    void advance(uint64_t ms);
    uint64_t now() const { return time; }
    size_t runningCount() const { return entries.size(); }
    bool isRunning(const ITimerClient* client) const;
    // The interval of a running timer, 0 for none.
    uint32_t interval(const ITimerClient* client) const;

private:
    struct Entry
    {
        ITimerClient* client;
        uint32_t interval;
        uint64_t due;
        uint64_t order; // start order, for timers due at the same time
    };
    std::vector<Entry> entries;
    uint64_t time = 0;
    uint64_t starts = 0;
};

// Adds a service to the module's list of timer services for the scope's life.
class TimerServiceScope
{
public:
    explicit TimerServiceScope(ITimerService& scoped) : service(scoped)
    {
        addTimerService(&service);
    }
    ~TimerServiceScope() { removeTimerService(&service); }
    TimerServiceScope(const TimerServiceScope&) = delete;
    TimerServiceScope& operator=(const TimerServiceScope&) = delete;

private:
    ITimerService& service;
};

} // namespace Testing
} // namespace VSTGUI
