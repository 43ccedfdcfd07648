#pragma once
// The host side of Steinberg::Linux::IRunLoop for tests: a poll loop over the registered file
// descriptors plus a list of periodic timers, pumped by the test for a bounded time or until a
// condition holds. Handlers may (un)register handlers, themselves included, from inside their
// callbacks; the loop notes every unregistration made while it calls a handler (real hosts walk
// their handler lists while they call them and crash or skip handlers then), and those of a
// handler from inside its own callback apart. An IPlugFrame that offers this run loop as real
// hosts do.

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace orbisan::x11host {

using Steinberg::FUnknown;
using Steinberg::tresult;
using Steinberg::uint32;

class HostRunLoop : public Steinberg::Linux::IRunLoop
{
public:
    HostRunLoop() = default;
    virtual ~HostRunLoop() = default;

    tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                            Steinberg::Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                     Steinberg::Linux::TimerInterval milliseconds) override;
    tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return ++refCount; }
    uint32 PLUGIN_API release() override;

    // The host's own descriptors (its X connection): not counted among the plug-in's handlers,
    // and called at every turn, readable or not, since a connection may hold events it already
    // read while it waited for a reply. watch returns an id for unwatch.
    int watch(int fd, std::function<void()> callback);
    void unwatch(int id);

    // One turn: waits up to maxWaitMs (less when a timer is due sooner) for a readable
    // descriptor, calls the handlers of the readable ones, then every due timer.
    void runOnce(int maxWaitMs);
    // Turns the loop for `ms` milliseconds.
    void pumpFor(int ms);
    // Turns the loop until `done` holds or `timeoutMs` passed; the last value of `done`.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 3000);

    size_t eventHandlerCount() const { return eventHandlers.size(); }
    size_t timerCount() const { return timers.size(); }
    size_t handlerCount() const { return eventHandlers.size() + timers.size(); }
    // Unregistrations of a handler from inside its own callback.
    int selfUnregistrations() const { return unregisteredFromOwnCallback; }
    // Unregistrations of any handler while the loop calls a handler (its own ones included).
    int unregistrationsInDispatch() const { return unregisteredInDispatch; }
    uint64_t turns() const { return turnCount; }
    uint64_t timerCallbacks() const { return timerCallCount; }

    // When set, run inside those calls once the (un)registration is done, as a host may react
    // right away (closing the editor, say).
    std::function<void()> onRegisterEventHandler;
    std::function<void()> onUnregisterEventHandler;
    std::function<void()> onRegisterTimer;
    std::function<void()> onUnregisterTimer;

private:
    using Clock = std::chrono::steady_clock;
    struct EventEntry
    {
        uint64_t serial;
        Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
        int fd;
    };
    struct TimerEntry
    {
        uint64_t serial;
        Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
        Clock::duration period;
        Clock::time_point due;
    };
    struct Watch
    {
        int id;
        int fd;
        std::function<void()> callback;
    };

    bool isRegistered(uint64_t serial) const;
    void noteUnregistration(const void* handler);

    std::vector<EventEntry> eventHandlers;
    std::vector<TimerEntry> timers;
    std::vector<Watch> watches;
    uint64_t nextSerial = 1;
    int nextWatchId = 1;
    const void* running = nullptr; // the handler whose callback runs
    int unregisteredFromOwnCallback = 0;
    int unregisteredInDispatch = 0;
    uint64_t turnCount = 0;
    uint64_t timerCallCount = 0;
    std::atomic<uint32> refCount{1};
};

// An IPlugFrame that answers IRunLoop queries with `runLoop` (none when null), as hosts do.
// resizeView calls `onResizeView` when set, else the view's onSize with the new size.
class HostPlugFrame : public Steinberg::IPlugFrame
{
public:
    explicit HostPlugFrame(HostRunLoop* loop) : runLoop(loop) {}
    virtual ~HostPlugFrame() = default;

    tresult PLUGIN_API resizeView(Steinberg::IPlugView* view,
                                  Steinberg::ViewRect* newSize) override;

    tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return ++refCount; }
    uint32 PLUGIN_API release() override;

    std::function<tresult(Steinberg::IPlugView*, Steinberg::ViewRect*)> onResizeView;
    int resizeRequests = 0;

private:
    Steinberg::IPtr<HostRunLoop> runLoop;
    std::atomic<uint32> refCount{1};
};

} // namespace orbisan::x11host
