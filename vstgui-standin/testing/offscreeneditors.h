#pragma once
// Test helper: while an OffscreenEditors lives, every VST3Editor attached shows its frame off
// screen, in a recording platform frame (see recordingplatformframe.h) whose timers run on a
// manual clock; no window system is touched. The editor's frame can be painted onto an image
// surface and driven through its entry points.

#include "testing/manualtimerservice.h"
#include "testing/recordingplatformframe.h"
#include "vstgui/lib/cviewcontainer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Steinberg {
class FUnknown;
}

namespace VSTGUI {

class VST3Editor;

namespace Testing {

class ImageSurface;

class OffscreenEditors
{
public:
    OffscreenEditors();
    // Restores the editors' own windows.
    ~OffscreenEditors();
    OffscreenEditors(const OffscreenEditors&) = delete;
    OffscreenEditors& operator=(const OffscreenEditors&) = delete;

    // The windows opened so far, in order; a window an editor closed is null.
    const std::vector<RecordingPlatformFrame*>& windows() const { return *opened; }
    size_t openCount() const;
    // What the windows were asked for: the parents and the host objects they were given.
    std::vector<void*> parents;
    std::vector<Steinberg::FUnknown*> plugFrames;
    std::vector<Steinberg::FUnknown*> hostContexts;

    // While not empty, windows fail to open with this reason.
    std::string refusal;
    // The clock the windows' timers run on.
    ManualTimerService timers;

private:
    struct Window;
    std::shared_ptr<std::vector<RecordingPlatformFrame*>> opened;
};

// Paints the attached editor's frame (or a part of it) onto the surface.
void paintEditor(VST3Editor& editor, ImageSurface& surface);
void paintEditor(VST3Editor& editor, ImageSurface& surface, const CRect& rect);

// A press and a release in the middle of the view (the left button unless `buttons` says
// otherwise, modifier keys included), through the attached editor's frame.
void clickView(VST3Editor& editor, CView* view, const CButtonState& buttons = kLButton);

// The first view below `container` (depth first, in order) that is a T and passes `test`.
template <typename T>
T* findView(const CViewContainer* container, const std::function<bool(T*)>& test = nullptr)
{
    for (uint32_t i = 0; container && i < container->getNbViews(); ++i)
    {
        CView* view = container->getView(i);
        if (auto* t = dynamic_cast<T*>(view); t && (!test || test(t)))
            return t;
        if (T* inner = findView<T>(view->asViewContainer(), test))
            return inner;
    }
    return nullptr;
}

} // namespace Testing
} // namespace VSTGUI
