#include "x11runloop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

namespace VSTGUI::X11 {

using namespace Steinberg;
using Linux::IEventHandler;
using Linux::ITimerHandler;

IPtr<Linux::IRunLoop> queryRunLoop(FUnknown* object)
{
    if (!object)
        return {};
    return FUnknownPtr<Linux::IRunLoop>(object);
}

IPtr<Linux::IRunLoop> findRunLoop(FUnknown* plugFrame, FUnknown* hostContext)
{
    if (auto loop = queryRunLoop(plugFrame))
        return loop;
    return queryRunLoop(hostContext);
}

namespace {
using Clock = std::chrono::steady_clock;

// Callbacks of the module's handlers on the stack (of any adapter): while one runs, a host is
// calling its handlers and none may be unregistered.
int callbacksRunning = 0;
// The removed handlers go as soon as the outermost callback is done (the controller terminated
// inside it).
bool unregisterOnReturn = false;
} // namespace

// One registration with the host: an event handler or a timer handler, as the host sees it.
class RunLoop::Handler : public IEventHandler, public ITimerHandler
{
public:
    Handler(RunLoop* runLoop, HandlerId handlerId, bool timer, int descriptor, uint32_t period,
            Callback onDispatch)
        : owner(runLoop), id(handlerId), isTimer(timer), fd(descriptor), periodMs(period),
          callback(std::move(onDispatch))
    {
    }
    virtual ~Handler() = default;

    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override { dispatch(); }
    void PLUGIN_API onTimer() override { dispatch(); }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (!obj)
            return kInvalidArgument;
        *obj = nullptr;
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid))
            *obj = isTimer ? static_cast<FUnknown*>(static_cast<ITimerHandler*>(this))
                           : static_cast<FUnknown*>(static_cast<IEventHandler*>(this));
        else if (isTimer && FUnknownPrivate::iidEqual(iid, ITimerHandler::iid))
            *obj = static_cast<ITimerHandler*>(this);
        else if (!isTimer && FUnknownPrivate::iidEqual(iid, IEventHandler::iid))
            *obj = static_cast<IEventHandler*>(this);
        if (!*obj)
            return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return ++refCount; }
    uint32 PLUGIN_API release() override
    {
        const uint32 count = --refCount;
        if (count == 0)
            delete this;
        return count;
    }

    // Gives the registration back to the host, then runs the release action.
    void unregister()
    {
        if (auto loop = std::move(host))
        {
            if (isTimer)
                loop->unregisterTimer(this);
            else
                loop->unregisterEventHandler(this);
        }
        owner = nullptr;
        if (Callback done = std::exchange(afterUnregister, nullptr))
            done();
    }

    // Puts a descriptor that is never readable in the place of this handler's descriptor
    // number: the number stays open for the host's poll, and nothing wakes it.
    void quietDescriptor() const
    {
        if (isTimer || fd < 0)
            return;
        const int quiet = eventfd(0, EFD_CLOEXEC);
        if (quiet < 0)
            return;
        dup2(quiet, fd);
        ::close(quiet);
    }

    RunLoop* owner; // null once unregistered, or when its adapter is gone
    HandlerId id;
    const bool isTimer;
    const int fd;
    const uint32_t periodMs;
    Clock::time_point notBefore; // a taken-over timer calls nothing before then
    Callback callback;           // null once removed
    Callback afterUnregister;    // runs once the host has let go of it
    IPtr<Linux::IRunLoop> host;  // while registered

private:
    void dispatch()
    {
        if (!callback || (isTimer && Clock::now() < notBefore))
            return;
        IPtr<Handler> keep(this); // the host may drop its reference during the callback
        // Counted down however the callback ends, so that the count never stays up.
        struct Running
        {
            Running() { ++callbacksRunning; }
            ~Running()
            {
                if (--callbacksRunning == 0 && std::exchange(unregisterOnReturn, false))
                    unregisterDeferred();
            }
        } running;
        // A copy, so that the callback may remove this handler or destroy whatever owns it.
        Callback call = callback;
        call();
    }

    std::atomic<uint32> refCount{1};
};

std::vector<IPtr<RunLoop::Handler>>& RunLoop::deferred()
{
    static std::vector<IPtr<Handler>> handlers;
    return handlers;
}

std::shared_ptr<RunLoop> RunLoop::create(Linux::IRunLoop* host)
{
    if (!host)
        return {};
    return std::shared_ptr<RunLoop>(new RunLoop(host));
}

RunLoop::RunLoop(Linux::IRunLoop* host) : hostLoop(host) {}

RunLoop::~RunLoop()
{
    shutdown();
    for (auto& handler : deferred())
        if (handler->owner == this)
            handler->owner = nullptr;
}

RunLoop::HandlerId RunLoop::addFileDescriptor(int fd, Callback callback)
{
    if (fd < 0)
        return 0;
    return add(owned(new Handler(this, 0, false, fd, 0, std::move(callback))));
}

RunLoop::HandlerId RunLoop::addTimer(uint32_t periodMs, Callback callback)
{
    if (periodMs == 0)
        return 0;
    return add(owned(new Handler(this, 0, true, -1, periodMs, std::move(callback))));
}

RunLoop::HandlerId RunLoop::add(IPtr<Handler> handler)
{
    // The host may close the editor inside its calls below (the unregistrations of flush(), the
    // registration), which shuts this adapter down and may drop the owners' last references.
    const std::shared_ptr<RunLoop> self = weak_from_this().lock();
    flush();
    if (closed || !handler->callback)
        return 0;
    // Inside a callback, a timer of the same period removed inside a callback may be waiting for
    // its unregistration: it takes the new callback (timers restarted on every event do not pile
    // up with the host), its first call a period from now at the earliest.
    auto& waiting = deferred();
    const auto parked = std::find_if(waiting.begin(), waiting.end(), [&](const IPtr<Handler>& h) {
        return handler->isTimer && h->isTimer && h->periodMs == handler->periodMs &&
               h->host.get() == hostLoop.get();
    });
    if (parked != waiting.end())
    {
        IPtr<Handler> taken = *parked;
        waiting.erase(parked);
        taken->owner = this;
        taken->callback = std::move(handler->callback);
        taken->notBefore = Clock::now() + std::chrono::milliseconds(taken->periodMs);
        handler = taken;
    }
    else
    {
        const tresult result = handler->isTimer
                                   ? hostLoop->registerTimer(handler, handler->periodMs)
                                   : hostLoop->registerEventHandler(handler, handler->fd);
        if (result != kResultOk)
        {
            handler->callback = nullptr;
            handler->owner = nullptr;
            return 0;
        }
        handler->host = hostLoop;
        if (closed)
        {
            // Shut down inside the registration: given back at once (or when the callbacks are
            // done), as if it had been removed.
            detach(handler, {});
            return 0;
        }
    }
    // Numbered once registered: a registration made inside the host's call has its own number.
    handler->id = ++lastId;
    handlers.push_back(handler);
    return handler->id;
}

void RunLoop::remove(HandlerId id, Callback release)
{
    // The host may close the editor inside the unregistration (see add).
    const std::shared_ptr<RunLoop> self = weak_from_this().lock();
    auto it = std::find_if(handlers.begin(), handlers.end(),
                           [id](const IPtr<Handler>& h) { return h->id == id; });
    if (id == 0 || it == handlers.end())
    {
        if (release)
            release();
    }
    else
    {
        IPtr<Handler> handler = *it;
        handlers.erase(it);
        detach(handler, std::move(release));
    }
    flush();
}

void RunLoop::detach(const IPtr<Handler>& handler, Callback release)
{
    handler->callback = nullptr;
    // A registration taken over from a removed timer still owes that timer's release action:
    // both run, the earlier first.
    Callback earlier = std::exchange(handler->afterUnregister, nullptr);
    if (earlier && release)
        handler->afterUnregister = [earlier = std::move(earlier), later = std::move(release)] {
            earlier();
            later();
        };
    else
        handler->afterUnregister = earlier ? std::move(earlier) : std::move(release);
    if (!isInsideCallback())
    {
        handler->unregister();
        return;
    }
    handler->quietDescriptor();
    deferred().push_back(handler);
}

void RunLoop::shutdown()
{
    closed = true;
    auto all = std::move(handlers);
    handlers.clear();
    for (auto& handler : all)
        detach(handler, {});
    flush();
}

void RunLoop::flush()
{
    unregisterDeferred();
}

size_t RunLoop::registeredCount() const
{
    const auto& waiting = deferred();
    return handlers.size() + static_cast<size_t>(std::count_if(
                                 waiting.begin(), waiting.end(),
                                 [this](const IPtr<Handler>& h) { return h->owner == this; }));
}

void RunLoop::unregisterDeferred()
{
    // A release action may remove handlers in turn: repeat until none is left.
    while (!isInsideCallback() && !deferred().empty())
    {
        auto waiting = std::move(deferred());
        deferred().clear();
        for (auto& handler : waiting)
            handler->unregister();
    }
}

void RunLoop::unregisterDeferredBeforeReturn()
{
    if (isInsideCallback())
        unregisterOnReturn = true;
    unregisterDeferred();
}

size_t RunLoop::deferredCount()
{
    return deferred().size();
}

bool RunLoop::isInsideCallback()
{
    return callbacksRunning > 0;
}

Timer::Timer(std::shared_ptr<RunLoop> runLoop) : loop(std::move(runLoop)) {}

Timer::~Timer()
{
    stop();
}

void Timer::setRunLoop(std::shared_ptr<RunLoop> runLoop)
{
    stop();
    loop = std::move(runLoop);
}

bool Timer::start(uint32_t periodMs, RunLoop::Callback callback)
{
    stop();
    if (!loop)
        return false;
    id = loop->addTimer(periodMs, std::move(callback));
    return id != 0;
}

void Timer::stop()
{
    const RunLoop::HandlerId running = std::exchange(id, 0);
    if (loop && running != 0)
        loop->remove(running);
}

} // namespace VSTGUI::X11
