#pragma once
// Timers of the editor layer run on a timer service that the platform provides: the host's run
// loop on Linux, a manual clock in tests. Every timer of the module runs on the first service
// in the module-wide list below; when that service leaves, running timers move to the next one,
// or wait until one comes.

#include <cstdint>

namespace VSTGUI {

class ITimerClient
{
public:
    virtual void onTimer() = 0;

protected:
    ~ITimerClient() noexcept = default;
};

class ITimerService
{
public:
    virtual ~ITimerService() noexcept = default;

    // Calls client->onTimer () about every intervalMs milliseconds, on the UI thread, until
    // stopTimer (client). Starting a running client again restarts it with the new interval.
    // Answers false when the timer cannot run.
    virtual bool startTimer(ITimerClient* client, uint32_t intervalMs) = 0;
    // Ends the client's timer. Must be safe from inside any onTimer call, the client's own too.
    virtual void stopTimer(ITimerClient* client) = 0;
};

// The module-wide list of services (each addition counted; the service is in the list until it
// has been removed as often as added). CFrame::open adds its platform's service, close removes
// it.
void addTimerService(ITimerService* service);
void removeTimerService(ITimerService* service);
// The service new timers run on; null when there is none.
ITimerService* getTimerService();

} // namespace VSTGUI
