#include "vstgui/lib/cvstguitimer.h"

#include "vstgui/lib/platform/itimerservice.h"
#include "vstgui/lib/platform/timerservices.h"

#include <algorithm>
#include <vector>

namespace VSTGUI {

IdStringPtr CVSTGUITimer::kMsgTimer = "timer fired";

struct CVSTGUITimer::Client final : ITimerClient
{
    explicit Client(CVSTGUITimer* owner) : timer(owner) {}
    void onTimer() override { timer->fire(); }
    CVSTGUITimer* timer;
};

struct TimerRegistry;

// The module's registry while it exists. A plain pointer, so that it can still be read while the
// module's static objects are destroyed.
TimerRegistry* liveRegistry = nullptr;

// The running timers of the module; moves them between services as services come and go.
struct TimerRegistry final : TimerServiceObserver
{
    // Made on first use and destroyed with the module's static objects, so that a module that
    // is unloaded leaves nothing of it allocated; null afterwards (a timer that stops while the
    // statics go has no registry to leave).
    static TimerRegistry* instance()
    {
        static const struct Owner
        {
            Owner() { liveRegistry = new TimerRegistry; }
            ~Owner()
            {
                delete liveRegistry;
                liveRegistry = nullptr;
            }
        } owner;
        return liveRegistry;
    }

    // The list of timer services is made before the registry (its constructor reaches it), and
    // so it is destroyed after it.
    TimerRegistry() { setTimerServiceObserver(this); }
    ~TimerRegistry() { setTimerServiceObserver(nullptr); }

    static void attach(CVSTGUITimer* timer)
    {
        ITimerService* s = getTimerService();
        timer->service = s;
        // The service may go inside startTimer (the host closes the editor inside the run
        // loop's registration), which moves the timer on to the next one, if any: it is not
        // taken from that one.
        if (s && !s->startTimer(timer->client, timer->fireTime) && timer->service == s)
            timer->service = nullptr;
    }
    static void detach(CVSTGUITimer* timer)
    {
        if (ITimerService* s = timer->service)
        {
            timer->service = nullptr;
            s->stopTimer(timer->client);
        }
    }

    void add(CVSTGUITimer* timer) { running.push_back(timer); }
    void remove(CVSTGUITimer* timer)
    {
        running.erase(std::remove(running.begin(), running.end(), timer), running.end());
    }

    void timerServiceAdded(ITimerService*) override
    {
        for (CVSTGUITimer* timer : std::vector<CVSTGUITimer*>(running))
            if (!timer->service)
                attach(timer);
    }
    void timerServiceRemoved(ITimerService* service) override
    {
        for (CVSTGUITimer* timer : std::vector<CVSTGUITimer*>(running))
            if (timer->service == service)
            {
                detach(timer);
                attach(timer);
            }
    }

    std::vector<CVSTGUITimer*> running;
};

CVSTGUITimer::CVSTGUITimer(CBaseObject* target, uint32_t time, bool doStart)
    : fireTime(time), timerObject(target), client(new Client(this))
{
    if (doStart)
        start();
}

CVSTGUITimer::CVSTGUITimer(const CallbackFunc& func, uint32_t time, bool doStart)
    : fireTime(time), callback(func), client(new Client(this))
{
    if (doStart)
        start();
}

CVSTGUITimer::CVSTGUITimer(CallbackFunc&& func, uint32_t time, bool doStart)
    : fireTime(time), callback(std::move(func)), client(new Client(this))
{
    if (doStart)
        start();
}

CVSTGUITimer::~CVSTGUITimer() noexcept
{
    stop();
    delete client;
}

void CVSTGUITimer::beforeDelete()
{
    stop();
}

bool CVSTGUITimer::start()
{
    if (running)
        return true;
    running = true;
    if (TimerRegistry* registry = TimerRegistry::instance())
    {
        registry->add(this);
        TimerRegistry::attach(this);
    }
    return true;
}

bool CVSTGUITimer::stop()
{
    if (!running)
        return false;
    running = false;
    if (TimerRegistry* registry = TimerRegistry::instance())
        registry->remove(this);
    TimerRegistry::detach(this);
    return true;
}

bool CVSTGUITimer::setFireTime(uint32_t newFireTime)
{
    if (fireTime == newFireTime)
        return true;
    fireTime = newFireTime;
    if (running)
    {
        TimerRegistry::detach(this);
        TimerRegistry::attach(this);
    }
    return true;
}

void CVSTGUITimer::fire()
{
    if (!running)
        return;
    SharedPointer<CVSTGUITimer> guard(this);
    if (callback)
        callback(this);
    else if (timerObject)
        timerObject->notify(this, kMsgTimer);
}

} // namespace VSTGUI
