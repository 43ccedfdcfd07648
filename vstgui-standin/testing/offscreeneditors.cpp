/*
 * Installs a window factory on VST3Editor that records each request and returns recording platform
 * frames running on a shared manual timer service. Closed windows stay in the list as nulls, and
 * free functions paint an editor's frame or send it a click.
 */
#include "testing/offscreeneditors.h"

#include "testing/pixels.h"
#include "vstgui/plugin-bindings/vst3editor.h"

#include <algorithm>

namespace VSTGUI {
namespace Testing {

// A recording platform frame that leaves the list of open windows when the editor drops it.
struct OffscreenEditors::Window : RecordingPlatformFrame
{
    explicit Window(std::shared_ptr<std::vector<RecordingPlatformFrame*>> openWindows)
        : list(std::move(openWindows))
    {
    }
    // Nulling the slot rather than erasing it keeps later windows at their indices. The list is
    // shared, so this also works if the window outlives the OffscreenEditors.
    ~Window() override
    {
        std::replace(list->begin(), list->end(), static_cast<RecordingPlatformFrame*>(this),
                     static_cast<RecordingPlatformFrame*>(nullptr));
    }

    std::shared_ptr<std::vector<RecordingPlatformFrame*>> list;
};

OffscreenEditors::OffscreenEditors()
    : opened(std::make_shared<std::vector<RecordingPlatformFrame*>>())
{
    VST3Editor::setWindowFactory([this](CFrame&, void* parent, Steinberg::FUnknown* plugFrame,
                                        Steinberg::FUnknown* hostContext,
                                        std::string& error) -> std::unique_ptr<IPlatformFrame> {
        // Each request is recorded before the refusal check, so refused attempts appear in
        // parents, plugFrames and hostContexts too.
        parents.push_back(parent);
        plugFrames.push_back(plugFrame);
        hostContexts.push_back(hostContext);
        if (!refusal.empty())
        {
            error = refusal;
            return nullptr;
        }
        auto window = std::make_unique<Window>(opened);
        window->timerService = &timers;
        opened->push_back(window.get());
        return window;
    });
}

OffscreenEditors::~OffscreenEditors()
{
    // An empty function removes the factory.
    VST3Editor::setWindowFactory({});
}

// Counts the non-null slots, that is, the windows not yet closed.
size_t OffscreenEditors::openCount() const
{
    return static_cast<size_t>(
        std::count_if(opened->begin(), opened->end(), [](auto* w) { return w != nullptr; }));
}

void paintEditor(VST3Editor& editor, ImageSurface& surface)
{
    if (CFrame* frame = editor.getFrame())
        paintEditor(editor, surface, frame->getViewSize());
}

void paintEditor(VST3Editor& editor, ImageSurface& surface, const CRect& rect)
{
    if (CFrame* frame = editor.getFrame())
    {
        // Draws the rectangle into the surface's context, then finish completes the image.
        frame->platformDrawRect(&surface.context(), rect);
        surface.finish();
    }
}

void clickView(VST3Editor& editor, CView* view, const CButtonState& buttons)
{
    CFrame* frame = editor.getFrame();
    // Does nothing without a frame, a view, or a parent to convert coordinates through.
    if (!frame || !view || !view->getParentView())
        return;
    // The view's size is in its parent's coordinates, so the centre is converted through the
    // parent into frame coordinates.
    CPoint where = view->getViewSize().getCenter();
    view->getParentView()->localToFrame(where);
    CPoint up = where;
    frame->platformOnMouseDown(where, buttons);
    frame->platformOnMouseUp(up, buttons);
}

} // namespace Testing
} // namespace VSTGUI
