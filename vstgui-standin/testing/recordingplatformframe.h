#pragma once
// Test helper: a platform frame that records what the frame asks of it.

#include "vstgui/lib/platform/iplatformframe.h"

#include <vector>

namespace VSTGUI {
namespace Testing {

class RecordingPlatformFrame : public IPlatformFrame
{
public:
    void invalidRect(const CRect& rect) override { invalidRects.push_back(rect); }
    ITimerService* getTimerService() override { return timerService; }
    void takeFocus() override { ++focusRequests; }
    void setSize(const CRect& newSize) override { sizes.push_back(newSize); }

    // The union of the invalid rectangles recorded so far; empty when there is none.
    CRect dirtyArea() const
    {
        CRect area;
        for (size_t i = 0; i < invalidRects.size(); ++i)
            i == 0 ? (void)(area = invalidRects[i]) : (void)area.unite(invalidRects[i]);
        return area;
    }
    void clear()
    {
        invalidRects.clear();
        sizes.clear();
        focusRequests = 0;
    }

    std::vector<CRect> invalidRects;
    std::vector<CRect> sizes;
    int focusRequests = 0;
    ITimerService* timerService = nullptr;
};

} // namespace Testing
} // namespace VSTGUI
