#pragma once
// The host's run loop as the X11 layer uses it: file descriptors and timers registered with the
// host's Steinberg::Linux::IRunLoop, which calls them on its UI thread.
//
// Rules the adapter keeps, because hosts crash otherwise:
// - A handler is never unregistered from inside its own callback. Removing a handler while its
//   callback runs makes it inert at once (it calls nothing any more) and unregisters it later,
//   at the next entry into the adapter from outside that callback: the callback of any other
//   handler, any registration or removal, flush(), shutdown() or the adapter's destruction.
// - The host's run loop stays referenced until every handler is unregistered.
// - Each handler is an FUnknown the host may keep references to; it outlives the adapter safely.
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

class RunLoop
{
public:
    using Callback = std::function<void()>;
    using HandlerId = uint64_t; // 0 = none

    // An adapter over `host`; null when `host` is null.
    static std::shared_ptr<RunLoop> create(Steinberg::Linux::IRunLoop* host);
    // Unregisters every handler whose callback is not running; a handler that is running (the
    // last reference was dropped inside a callback) stays registered with the host, inert.
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    Steinberg::Linux::IRunLoop* host() const { return hostLoop.get(); }

    // Registers `callback` for `fd` becoming readable. 0 when the host refuses it or after
    // shutdown().
    HandlerId addFileDescriptor(int fd, Callback callback);
    // Registers a periodic timer (periodMs > 0). 0 when the host refuses it or after shutdown().
    HandlerId addTimer(uint32_t periodMs, Callback callback);
    // Unregisters a handler (see the rules above). Unknown ids and 0 are ignored.
    void remove(HandlerId id);
    // Unregisters every handler and refuses new ones.
    void shutdown();
    // Unregisters the removed handlers whose callbacks have returned.
    void flush();

    // Handlers the host still holds for this adapter, removed-but-deferred ones included.
    size_t registeredCount() const { return handlers.size(); }
    bool isShutDown() const { return closed; }

private:
    class Handler;
    explicit RunLoop(Steinberg::Linux::IRunLoop* host);
    HandlerId add(Steinberg::IPtr<Handler> handler, int fd, uint32_t periodMs);
    void unregister(Handler& handler);

    Steinberg::IPtr<Steinberg::Linux::IRunLoop> hostLoop;
    std::vector<Steinberg::IPtr<Handler>> handlers;
    HandlerId lastId = 0;
    bool closed = false;
};

// A periodic timer on a RunLoop. Stopping (or destroying) it from inside its own callback is
// safe: the callback is not called again, and the host registration goes at the adapter's next
// flush. Restarting replaces the registration.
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
    // loop, for a zero period, or when the host refuses the timer.
    bool start(uint32_t periodMs, RunLoop::Callback callback);
    void stop();
    bool isRunning() const { return id != 0; }

private:
    std::shared_ptr<RunLoop> loop;
    RunLoop::HandlerId id = 0;
};

} // namespace VSTGUI::X11
