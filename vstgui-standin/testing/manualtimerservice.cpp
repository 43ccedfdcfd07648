/*
 * A test timer service: entries hold each client's interval, next due time and start order, and
 * advance fires them in time order against a clock that moves only when told.
 */
#include "testing/manualtimerservice.h"

#include <algorithm>

namespace VSTGUI {
namespace Testing {

bool ManualTimerService::startTimer(ITimerClient* client, uint32_t intervalMs)
{
    if (!client)
        return false;
    // An interval of 0 becomes 1, so a timer can never stay due at the same time and loop forever.
    const uint32_t interval = std::max<uint32_t>(intervalMs, 1);
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const Entry& e) { return e.client == client; });
    // A restart replaces the existing entry, giving it a new due time and a later start order.
    if (it != entries.end())
        *it = Entry{client, interval, time + interval, starts++};
    else
        entries.push_back(Entry{client, interval, time + interval, starts++});
    return true;
}

void ManualTimerService::stopTimer(ITimerClient* client)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return e.client == client; }),
                  entries.end());
}

void ManualTimerService::advance(uint64_t ms)
{
    const uint64_t target = time + ms;
    for (;;)
    {
        // The earliest entry is searched afresh on each pass because a callback may add, remove or
        // restart entries. Equal due times fire in start order.
        auto next =
            std::min_element(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
        // Timers due exactly at the target still fire.
        if (next == entries.end() || next->due > target)
            break;
        time = next->due;
        next->due += next->interval;
        // The client is copied before the call because onTimer may erase entries and leave next
        // dangling.
        ITimerClient* client = next->client;
        client->onTimer(); // may change the entries
    }
    time = target;
}

bool ManualTimerService::isRunning(const ITimerClient* client) const
{
    return interval(client) != 0;
}

uint32_t ManualTimerService::interval(const ITimerClient* client) const
{
    for (const auto& e : entries)
        if (e.client == client)
            return e.interval;
    return 0;
}

} // namespace Testing
} // namespace VSTGUI
