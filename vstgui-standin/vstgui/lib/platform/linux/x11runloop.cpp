#include "x11runloop.h"

#include <algorithm>
#include <atomic>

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

// One registration with the host: an event handler or a timer handler, as the host sees it.
class RunLoop::Handler : public IEventHandler, public ITimerHandler
{
public:
    Handler(RunLoop* runLoop, HandlerId handlerId, bool timer, Callback onDispatch)
        : owner(runLoop), id(handlerId), isTimer(timer), callback(std::move(onDispatch))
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

    // Makes the handler call nothing any more; it may still be registered with the host.
    void makeInert()
    {
        callback = nullptr;
        removed = true;
    }

    RunLoop* owner;
    const HandlerId id;
    const bool isTimer;
    Callback callback;
    int running = 0;      // callbacks of this handler on the stack
    bool removed = false; // unregister once no callback of it runs

private:
    void dispatch()
    {
        if (!owner || !callback)
            return;
        IPtr<Handler> keep(this); // the host may drop its reference during the callback
        ++running;
        owner->flush();
        // A copy, so that the callback may remove this handler or destroy whatever owns it.
        Callback call = callback;
        if (call)
            call();
        --running;
    }

    std::atomic<uint32> refCount{1};
};

std::shared_ptr<RunLoop> RunLoop::create(Linux::IRunLoop* host)
{
    if (!host)
        return {};
    return std::shared_ptr<RunLoop>(new RunLoop(host));
}

RunLoop::RunLoop(Linux::IRunLoop* host) : hostLoop(host) {}

RunLoop::~RunLoop()
{
    closed = true;
    auto all = std::move(handlers);
    for (auto& handler : all)
    {
        if (handler->running == 0)
            unregister(*handler);
        handler->makeInert();
        handler->owner = nullptr;
    }
}

RunLoop::HandlerId RunLoop::addFileDescriptor(int fd, Callback callback)
{
    if (fd < 0)
        return 0;
    return add(owned(new Handler(this, lastId + 1, false, std::move(callback))), fd, 0);
}

RunLoop::HandlerId RunLoop::addTimer(uint32_t periodMs, Callback callback)
{
    if (periodMs == 0)
        return 0;
    return add(owned(new Handler(this, lastId + 1, true, std::move(callback))), -1, periodMs);
}

RunLoop::HandlerId RunLoop::add(IPtr<Handler> handler, int fd, uint32_t periodMs)
{
    flush();
    if (closed || !handler->callback)
        return 0;
    const tresult result = handler->isTimer ? hostLoop->registerTimer(handler, periodMs)
                                            : hostLoop->registerEventHandler(handler, fd);
    if (result != kResultOk)
    {
        handler->makeInert();
        handler->owner = nullptr;
        return 0;
    }
    lastId = handler->id;
    handlers.push_back(handler);
    return handler->id;
}

void RunLoop::remove(HandlerId id)
{
    auto it = std::find_if(handlers.begin(), handlers.end(),
                           [id](const IPtr<Handler>& h) { return h->id == id; });
    if (id != 0 && it != handlers.end())
        (*it)->makeInert();
    flush();
}

void RunLoop::shutdown()
{
    closed = true;
    for (auto& handler : handlers)
        handler->makeInert();
    flush();
}

void RunLoop::flush()
{
    std::vector<IPtr<Handler>> done;
    auto keep = std::stable_partition(handlers.begin(), handlers.end(), [](const IPtr<Handler>& h) {
        return !h->removed || h->running > 0;
    });
    std::move(keep, handlers.end(), std::back_inserter(done));
    handlers.erase(keep, handlers.end());
    for (auto& handler : done)
        unregister(*handler);
}

void RunLoop::unregister(Handler& handler)
{
    handler.owner = nullptr;
    if (handler.isTimer)
        hostLoop->unregisterTimer(&handler);
    else
        hostLoop->unregisterEventHandler(&handler);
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
    if (loop && id != 0)
        loop->remove(id);
    id = 0;
}

} // namespace VSTGUI::X11
