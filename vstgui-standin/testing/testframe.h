#pragma once
// Test helper: an open frame without a window. Views added to it are attached; mouse, wheel and
// key events are delivered straight to the frame's entry points (frame coordinates); the frame
// can be painted onto an image surface.

#include "testing/recordingplatformframe.h"
#include "vstgui/lib/cframe.h"

namespace VSTGUI {
namespace Testing {

class ImageSurface;

class TestFrame
{
public:
    // An open frame of the given size (origin 0, 0) with a recording platform frame; editor may
    // be null. timerService, when given, is the platform's timer service while the frame is
    // open.
    explicit TestFrame(const CRect& size = CRect(0, 0, 400, 300),
                       VSTGUIEditorInterface* editor = nullptr,
                       ITimerService* timerService = nullptr);
    ~TestFrame();
    TestFrame(const TestFrame&) = delete;
    TestFrame& operator=(const TestFrame&) = delete;

    CFrame* frame() const { return theFrame; }
    RecordingPlatformFrame& platform() { return platformFrame; }
    // Adds the view to the frame (the frame takes over the caller's reference) and returns it.
    template <typename T>
    T* add(T* view)
    {
        theFrame->addView(view);
        return view;
    }

    CMouseEventResult mouseDown(CCoord x, CCoord y, int32_t buttons = kLButton);
    CMouseEventResult mouseMoved(CCoord x, CCoord y, int32_t buttons = kLButton);
    CMouseEventResult mouseUp(CCoord x, CCoord y, int32_t buttons = kLButton);
    // Press at (x0, y0), a move to every point given, release at the last one.
    void drag(CCoord x0, CCoord y0, std::initializer_list<CPoint> moves,
              int32_t buttons = kLButton);
    bool wheel(CCoord x, CCoord y, float distance, CMouseWheelAxis axis = kMouseWheelAxisY,
               int32_t buttons = 0);
    // Key down (and up); true when a view took the key down.
    bool key(unsigned char virt, unsigned char modifier = 0, int32_t character = 0);

    // Paints the whole frame (or rect) onto the surface.
    void paint(ImageSurface& surface);
    void paint(ImageSurface& surface, const CRect& rect);

    // Closes the frame now (the destructor then does nothing).
    void close();

private:
    RecordingPlatformFrame platformFrame;
    CFrame* theFrame = nullptr;
};

} // namespace Testing
} // namespace VSTGUI
