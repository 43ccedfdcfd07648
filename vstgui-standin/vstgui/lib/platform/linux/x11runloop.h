#pragma once
// The host's run loop as the X11 layer uses it: file descriptors and timers registered with the
// host's Steinberg::Linux::IRunLoop, which calls them on its UI thread.
//
// Rules the adapter keeps, because hosts crash or spin otherwise:
// - No handler is unregistered while a callback of any of the module's handlers runs: hosts may
//   walk their list of handlers while they call them (the SDK's editorhost does), so removing
//   any entry then breaks the walk. A handler removed during a callback is inert at once (it
//   calls nothing any more) and is unregistered at the next entry into the adapter layer from
//   outside every callback: a registration or removal, flush(), shutdown(), an adapter's
//   destruction, or unregisterDeferred() (the module's exit). One exception: when the
//   controller terminates inside a callback (the host closes and releases the whole plug-in
//   inside one of our calls into it, and need never call the module again), everything removed
//   goes as soon as the outermost callback is done, before it returns to the host (see
//   unregisterDeferredBeforeReturn()).
// - The host may do anything inside the registrations and unregistrations made here (they are
//   calls into the host like any other), closing the editor included, which shuts the adapter
//   down and may destroy it and the timers its owners keep: the adapter holds itself across
//   them, and a registration that the host answers after a shutdown is given back at once (or
//   as the first rule says). Owners of timers hold them across start() and stop() likewise.
// - A descriptor the host may still poll stays open and quiet: the owner of a descriptor lets
//   go of it (closes it) only in the `release` action of remove(), which runs once the host has
//   let go of the handler. When that must wait, a descriptor that is never readable takes the
//   place of the handler's descriptor number meanwhile, so the host's poll neither fails
//   (POLLNVAL) nor wakes for a connection that is gone or that nobody reads any more.
// - A handler the host still holds keeps the host's run loop referenced until it is
//   unregistered; each handler is an FUnknown the host may keep references to, and it outlives
//   its adapter safely.
//
// Everything runs on the host's UI thread; nothing here is locked.

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace VSTGUI::X11 {

// The host's run loop behind `object` (an IPlugFrame, or the host context given to
// IPluginFactory3::setHostContext), or null when it offers none.
Steinberg::IPtr<Steinberg::Linux::IRunLoop> queryRunLoop(Steinberg::FUnknown* object);
// The plug frame's run loop, else the host context's, else null.
Steinberg::IPtr<Steinberg::Linux::IRunLoop> findRunLoop(Steinberg::FUnknown* plugFrame,
                                                        Steinberg::FUnknown* hostContext);

class RunLoop : public std::enable_shared_from_this<RunLoop>
{
public:
    using Callback = std::function<void()>;
    using HandlerId = uint64_t; // 0 = none

    // An adapter over `host`; null when `host` is null.
    static std::shared_ptr<RunLoop> create(Steinberg::Linux::IRunLoop* host);
    // Removes every handler (see remove()).
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    Steinberg::Linux::IRunLoop* host() const { return hostLoop.get(); }

    // Registers `callback` for `fd` becoming readable. 0 when the host refuses it or after
    // shutdown(), a shutdown inside the registration included.
    HandlerId addFileDescriptor(int fd, Callback callback);
    // Registers a periodic timer (periodMs > 0), or takes over a removed one (see Timer). 0 when
    // the host refuses it or after shutdown(), a shutdown inside the registration included.
    HandlerId addTimer(uint32_t periodMs, Callback callback);
    // Removes a handler: it calls nothing any more, and is unregistered at once, or later when
    // this is called inside a callback (see the rules above). `release` runs once the host has
    // let go of it (at once for unknown ids and 0), exactly once: a removed timer's whose
    // registration another timer took over runs when that registration goes, before the
    // taker's own.
    void remove(HandlerId id, Callback release = {});
    // Removes every handler and refuses new ones.
    void shutdown();
    // Unregisters the removed handlers of every adapter, unless a callback runs.
    void flush();

    // Handlers of this adapter that the host holds, removed-but-deferred ones included.
    size_t registeredCount() const;
    bool isShutDown() const { return closed; }

    // Unregisters every removed handler of the module (of every adapter, destroyed ones
    // included) and runs their release actions, unless a callback of a handler runs. The
    // module's exit calls it.
    static void unregisterDeferred();
    // The same, and inside a callback as soon as the outermost callback is done, before it
    // returns to the host: for the controller's terminate, after which the host is to hold
    // nothing of the module once its call that terminated it returns.
    static void unregisterDeferredBeforeReturn();
    // Removed handlers the hosts still hold.
    static size_t deferredCount();
    // True while a callback of one of the module's handlers runs.
    static bool isInsideCallback();

private:
    class Handler;
    explicit RunLoop(Steinberg::Linux::IRunLoop* host);
    // Registers the handler (its descriptor or period) with the host, or hands a waiting
    // registration over to it (see Timer).
    HandlerId add(Steinberg::IPtr<Handler> handler);
    void detach(const Steinberg::IPtr<Handler>& handler, Callback release);
    // Removed handlers that the hosts still hold, of every adapter.
    static std::vector<Steinberg::IPtr<Handler>>& deferred();

    Steinberg::IPtr<Steinberg::Linux::IRunLoop> hostLoop;
    std::vector<Steinberg::IPtr<Handler>> handlers;
    HandlerId lastId = 0;
    bool closed = false;
};

// A periodic timer on a RunLoop. Stopping (or destroying) it from inside a callback is safe: the
// callback is not called again, and the host registration goes as the rules above say.
// Restarting replaces the registration. A timer started inside a callback may take over the
// registration of a timer of the same period that was removed inside a callback and still waits
// to be unregistered (so that timers restarted on every event do not pile up with the host);
// its first call then comes between one and two periods after the start.
class Timer
{
public:
    explicit Timer(std::shared_ptr<RunLoop> runLoop = {});
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void setRunLoop(std::shared_ptr<RunLoop> runLoop);
    const std::shared_ptr<RunLoop>& runLoop() const { return loop; }

    // Calls `callback` every `periodMs` milliseconds (> 0) until stop(). False without a run
    // loop, for a zero period, or when the host refuses the timer. Both call the host, which may
    // destroy the timer's owner inside: the owner keeps the timer alive across them.
    bool start(uint32_t periodMs, RunLoop::Callback callback);
    void stop();
    bool isRunning() const { return id != 0; }

private:
    std::shared_ptr<RunLoop> loop;
    RunLoop::HandlerId id = 0;
};

} // namespace VSTGUI::X11
