/*
 * Drives a real CFrame without a window. The frame is opened on a RecordingPlatformFrame, the
 * input helpers call the frame's platformOn entry points directly with frame coordinates, and
 * paint renders through an ImageSurface's cairo context.
 */
#include "testing/testframe.h"

#include "testing/pixels.h"

namespace VSTGUI {
namespace Testing {

TestFrame::TestFrame(const CRect& size, VSTGUIEditorInterface* editor, ITimerService* timerService)
    : theFrame(new CFrame(size, editor))
{
    // Set before open, so the timer service is in place from the moment the frame is opened.
    platformFrame.timerService = timerService;
    theFrame->open(&platformFrame);
}

TestFrame::~TestFrame()
{
    close();
}

void TestFrame::close()
{
    if (theFrame)
    {
        theFrame->close();
        // Cleared so that a second close, or the destructor after an early close, does nothing.
        theFrame = nullptr;
    }
}

CMouseEventResult TestFrame::mouseDown(CCoord x, CCoord y, int32_t buttons)
{
    CPoint where(x, y);
    return theFrame->platformOnMouseDown(where, buttons);
}

CMouseEventResult TestFrame::mouseMoved(CCoord x, CCoord y, int32_t buttons)
{
    CPoint where(x, y);
    return theFrame->platformOnMouseMoved(where, buttons);
}

CMouseEventResult TestFrame::mouseUp(CCoord x, CCoord y, int32_t buttons)
{
    CPoint where(x, y);
    return theFrame->platformOnMouseUp(where, buttons);
}

void TestFrame::drag(CCoord x0, CCoord y0, std::initializer_list<CPoint> moves, int32_t buttons)
{
    mouseDown(x0, y0, buttons);
    CPoint last(x0, y0);
    for (const auto& p : moves)
    {
        mouseMoved(p.x, p.y, buttons);
        last = p;
    }
    // With no moves, the release happens at the press point.
    mouseUp(last.x, last.y, buttons);
}

bool TestFrame::wheel(CCoord x, CCoord y, float distance, CMouseWheelAxis axis, int32_t buttons)
{
    return theFrame->platformOnMouseWheel(CPoint(x, y), axis, distance, buttons);
}

bool TestFrame::key(unsigned char virt, unsigned char modifier, int32_t character)
{
    VstKeyCode code;
    code.virt = virt;
    code.modifier = modifier;
    code.character = character;
    const bool taken = theFrame->platformOnKeyDown(code);
    // The key up is always sent; only the result of the key down is returned.
    theFrame->platformOnKeyUp(code);
    return taken;
}

void TestFrame::paint(ImageSurface& surface)
{
    paint(surface, theFrame->getViewSize());
}

void TestFrame::paint(ImageSurface& surface, const CRect& rect)
{
    theFrame->platformDrawRect(&surface.context(), rect);
    // Finishing drops the context and flushes, so pixels can be read at once and the next paint
    // starts with a fresh context.
    surface.finish();
}

} // namespace Testing
} // namespace VSTGUI
