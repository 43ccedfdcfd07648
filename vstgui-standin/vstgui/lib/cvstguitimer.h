#pragma once
// CVSTGUITimer: a periodic timer on the UI thread, run by the module's timer service (see
// platform/itimerservice.h). A started timer fires every fireTime milliseconds until stopped;
// while no service exists it waits and starts firing once one comes. It keeps itself alive
// while it fires, so its callback may drop the last outside reference. Its last forget stops it.

#include "vstgui/lib/vstguibase.h"
#include "vstgui/lib/vstguifwd.h"

#include <functional>

namespace VSTGUI {

class CVSTGUITimer : public CBaseObject
{
public:
    using CallbackFunc = std::function<void(CVSTGUITimer*)>;

    // Calls timerObject->notify (this, kMsgTimer) at every firing; the object is not owned.
    CVSTGUITimer(CBaseObject* timerObject, uint32_t fireTime = 100, bool doStart = false);
    CVSTGUITimer(const CallbackFunc& callback, uint32_t fireTime = 100, bool doStart = true);
    CVSTGUITimer(CallbackFunc&& callback, uint32_t fireTime = 100, bool doStart = true);

    CVSTGUITimer(const CVSTGUITimer&) = delete;
    CVSTGUITimer& operator=(const CVSTGUITimer&) = delete;

    // True when the timer runs afterwards (already running counts).
    virtual bool start();
    // True when it was running.
    virtual bool stop();
    // A running timer starts over with the new time.
    bool setFireTime(uint32_t newFireTime);
    uint32_t getFireTime() const { return fireTime; }
    bool isRunning() const { return running; }

    static IdStringPtr kMsgTimer;

protected:
    ~CVSTGUITimer() noexcept override;
    void beforeDelete() override;
    void fire();

private:
    struct Client;
    friend struct TimerRegistry;

    uint32_t fireTime;
    CallbackFunc callback;
    CBaseObject* timerObject = nullptr;
    bool running = false;
    ITimerService* service = nullptr; // the service it runs on; null while waiting for one
    Client* client;
};

} // namespace VSTGUI
