#pragma once
// Internal: lets the timers follow the module-wide list of timer services.

namespace VSTGUI {

class ITimerService;

class TimerServiceObserver
{
public:
    // After the service joined the list / after it left it (it still exists during the call).
    virtual void timerServiceAdded(ITimerService* service) = 0;
    virtual void timerServiceRemoved(ITimerService* service) = 0;

protected:
    ~TimerServiceObserver() noexcept = default;
};

void setTimerServiceObserver(TimerServiceObserver* observer);

} // namespace VSTGUI
