/*
 * Implements the IRunLoop registration calls, one poll-based dispatch turn and reference counting.
 * Registrations sit in vectors and get serials from one shared counter that is never reused. Each
 * turn dispatches from copies and calls an entry only while its serial is still registered, so
 * entries removed or replaced during the turn are skipped. The running pointer lets
 * noteUnregistration tell unregistrations made inside a callback, and self-unregistrations, from
 * the rest. HostPlugFrame passes IRunLoop queries on to the loop.
 */
#include "hostrunloop.h"

#include <algorithm>
#include <poll.h>

namespace orbisan::x11host {

using namespace Steinberg;
using Linux::IEventHandler;
using Linux::ITimerHandler;

namespace {
template <typename Entries, typename Handler>
auto findHandler(Entries& entries, Handler* handler)
{
    // Matching is by the raw pointer held in the IPtr, so registering the same handler twice is
    // detected.
    return std::find_if(entries.begin(), entries.end(),
                        [handler](const auto& e) { return e.handler.get() == handler; });
}

tresult reactTo(const std::function<void()>& hook)
{
    // The hook runs after the list has changed, so it sees the new state; the call reports success
    // either way.
    if (hook)
        hook();
    return kResultOk;
}
} // namespace

tresult PLUGIN_API HostRunLoop::registerEventHandler(IEventHandler* handler,
                                                     Linux::FileDescriptor fd)
{
    // A handler already registered is refused even with another descriptor.
    if (!handler || fd < 0 || findHandler(eventHandlers, handler) != eventHandlers.end())
        return kInvalidArgument;
    eventHandlers.push_back({nextSerial++, handler, fd});
    return reactTo(onRegisterEventHandler);
}

tresult PLUGIN_API HostRunLoop::unregisterEventHandler(IEventHandler* handler)
{
    auto it = findHandler(eventHandlers, handler);
    if (!handler || it == eventHandlers.end())
        return kResultFalse;
    // The unregistration is noted before erase, while running still identifies the current
    // callback.
    noteUnregistration(handler);
    eventHandlers.erase(it);
    return reactTo(onUnregisterEventHandler);
}

tresult PLUGIN_API HostRunLoop::registerTimer(ITimerHandler* handler,
                                              Linux::TimerInterval milliseconds)
{
    // A zero interval is refused; the first call comes one period after registration.
    if (!handler || milliseconds == 0 || findHandler(timers, handler) != timers.end())
        return kInvalidArgument;
    const auto period = std::chrono::milliseconds(milliseconds);
    timers.push_back({nextSerial++, handler, period, Clock::now() + period});
    return reactTo(onRegisterTimer);
}

tresult PLUGIN_API HostRunLoop::unregisterTimer(ITimerHandler* handler)
{
    auto it = findHandler(timers, handler);
    if (!handler || it == timers.end())
        return kResultFalse;
    noteUnregistration(handler);
    timers.erase(it);
    return reactTo(onUnregisterTimer);
}

void HostRunLoop::noteUnregistration(const void* handler)
{
    // Both counters rise when a handler removes itself during its own callback.
    if (running)
        ++unregisteredInDispatch;
    if (handler == running)
        ++unregisteredFromOwnCallback;
}

tresult PLUGIN_API HostRunLoop::queryInterface(const TUID queried, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(queried, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(queried, Linux::IRunLoop::iid))
    {
        *obj = static_cast<Linux::IRunLoop*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API HostRunLoop::release()
{
    // refCount starts at 1, so the creator holds the first reference.
    const uint32 count = --refCount;
    if (count == 0)
        delete this;
    return count;
}

int HostRunLoop::watch(int fd, std::function<void()> callback)
{
    watches.push_back({nextWatchId, fd, std::move(callback)});
    // Ids start at 1 and only grow, so 0 can stand for "no watch".
    return nextWatchId++;
}

void HostRunLoop::unwatch(int id)
{
    watches.erase(
        std::remove_if(watches.begin(), watches.end(), [id](const Watch& w) { return w.id == id; }),
        watches.end());
}

bool HostRunLoop::isRegistered(uint64_t serial) const
{
    // Because serials are not reused, a handler that unregisters and registers again during a turn
    // gets a new serial and its stale copy is skipped.
    return std::any_of(eventHandlers.begin(), eventHandlers.end(),
                       [serial](const EventEntry& e) { return e.serial == serial; }) ||
           std::any_of(timers.begin(), timers.end(),
                       [serial](const TimerEntry& e) { return e.serial == serial; });
}

void HostRunLoop::runOnce(int maxWaitMs)
{
    ++turnCount;
    auto now = Clock::now();
    // Example: maxWaitMs 50 with a timer due in 2.3 ms waits ceil(2.3) = 3 ms; an overdue timer
    // makes the wait 0.
    auto wait = std::chrono::milliseconds(std::max(maxWaitMs, 0));
    for (const auto& t : timers)
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(
                                  std::max(t.due - now, Clock::duration::zero())));

    // Copies: a callback may (un)register handlers; each entry is checked before its call.
    const auto handlers = eventHandlers;
    std::vector<pollfd> fds;
    for (const auto& e : handlers)
        fds.push_back({e.fd, POLLIN, 0});
    for (const auto& w : watches)
        fds.push_back({w.fd, POLLIN, 0});
    // On failure the handler pass is skipped, but watches and timers still run.
    if (poll(fds.data(), fds.size(), static_cast<int>(wait.count())) < 0)
        fds.clear(); // interrupted: nothing is known to be readable
    // fds holds the handlers first, in the same order as the copy, so index i pairs fds[i] with
    // handlers[i].
    for (size_t i = 0; i < fds.size() && i < handlers.size(); ++i)
    {
        const auto& e = handlers[i];
        // Hang-up and error also dispatch, so a handler notices a closed descriptor.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || !isRegistered(e.serial))
            continue;
        running = e.handler.get();
        e.handler->onFDIsSet(e.fd);
        running = nullptr;
    }
    const auto hostWatches = watches;
    // Watches are called every turn, readable or not, as long as their id is still present.
    for (const auto& w : hostWatches)
        if (std::any_of(watches.begin(), watches.end(),
                        [&w](const Watch& x) { return x.id == w.id; }))
            w.callback();

    now = Clock::now();
    std::vector<TimerEntry> due;
    for (auto& t : timers)
    {
        if (t.due > now)
            continue;
        due.push_back(t);
        // Example: with a 10 ms period, a timer due at 100 that fires at 135 becomes due at 135
        // instead of 110, firing once rather than three times.
        t.due = std::max(t.due + t.period, now); // no burst after a late turn
    }
    // Due timers are collected first, so a timer registered in a callback waits for a later turn.
    for (const auto& t : due)
    {
        if (!isRegistered(t.serial))
            continue;
        ++timerCallCount;
        running = t.handler.get();
        t.handler->onTimer();
        running = nullptr;
    }
}

void HostRunLoop::pumpFor(int ms)
{
    // A zero or negative ms runs no turn at all.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    // Waits are rounded up to whole milliseconds: the last part of a millisecond is waited for,
    // not turned through.
    for (auto now = Clock::now(); now < end; now = Clock::now())
        runOnce(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count()));
}

bool HostRunLoop::pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // done is checked before any turn, and once more at the timeout; each turn waits at most 10
    // ms, so the condition is polled often.
    while (!done())
    {
        const auto now = Clock::now();
        if (now >= end)
            return done();
        runOnce(static_cast<int>(std::min<int64_t>(
            10, std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count())));
    }
    return true;
}

tresult PLUGIN_API HostPlugFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    // Every call is counted, including calls with null arguments.
    ++resizeRequests;
    if (!view || !newSize)
        return kInvalidArgument;
    // When onResizeView is set, it replaces the default call to onSize.
    if (onResizeView)
        return onResizeView(view, newSize);
    return view->onSize(newSize);
}

tresult PLUGIN_API HostPlugFrame::queryInterface(const TUID queried, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (FUnknownPrivate::iidEqual(queried, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(queried, IPlugFrame::iid))
    {
        *obj = static_cast<IPlugFrame*>(this);
        addRef();
        return kResultOk;
    }
    // Without a run loop, an IRunLoop query gets kNoInterface; with one, the loop answers and adds
    // the reference.
    if (runLoop && FUnknownPrivate::iidEqual(queried, Linux::IRunLoop::iid))
        return runLoop->queryInterface(queried, obj);
    return kNoInterface;
}

uint32 PLUGIN_API HostPlugFrame::release()
{
    const uint32 count = --refCount;
    if (count == 0)
        delete this;
    return count;
}

} // namespace orbisan::x11host
