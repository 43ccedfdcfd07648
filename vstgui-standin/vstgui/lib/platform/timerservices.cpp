/*
 * Keeps the module-wide list of timer services, each with a count of how often it was added: a
 * service joins the list on its first addition and leaves it on its last removal, and only then is
 * the observer told. getTimerService answers the earliest-added service still listed.
 */
#include "vstgui/lib/platform/itimerservice.h"
#include "vstgui/lib/platform/timerservices.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace VSTGUI {
namespace {

struct Registry
{
    // The second member counts the additions not yet matched by a removal.
    std::vector<std::pair<ITimerService*, int>> services; // in order of first addition
    TimerServiceObserver* observer = nullptr;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

void addTimerService(ITimerService* service)
{
    if (!service)
        return;
    auto& r = registry();
    auto it = std::find_if(r.services.begin(), r.services.end(),
                           [&](const auto& e) { return e.first == service; });
    if (it != r.services.end())
    {
        ++it->second;
        return;
    }
    r.services.emplace_back(service, 1);
    if (r.observer)
        r.observer->timerServiceAdded(service);
}

void removeTimerService(ITimerService* service)
{
    auto& r = registry();
    auto it = std::find_if(r.services.begin(), r.services.end(),
                           [&](const auto& e) { return e.first == service; });
    // A service that is not listed is ignored; one added twice (count 2) stays listed after one
    // removal (count 1).
    if (it == r.services.end() || --it->second > 0)
        return;
    r.services.erase(it);
    if (r.observer)
        r.observer->timerServiceRemoved(service);
}

ITimerService* getTimerService()
{
    auto& r = registry();
    return r.services.empty() ? nullptr : r.services.front().first;
}

void setTimerServiceObserver(TimerServiceObserver* observer)
{
    registry().observer = observer;
}

} // namespace VSTGUI
