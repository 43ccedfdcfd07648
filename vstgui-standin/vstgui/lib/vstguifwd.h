#pragma once
// Forward declarations and small shared enumerations of the editor layer.

#include "vstgui/lib/vstguibase.h"

namespace VSTGUI {

class CView;
class CViewContainer;
class CFrame;
class CControl;
class CParamDisplay;
class CTextLabel;
class COnOffButton;
class CBitmap;
class CDrawContext;
class CGraphicsPath;
class CGraphicsTransform;
class CFontDesc;
class CLineStyle;
class CVSTGUITimer;
class UTF8String;
class IViewListener;
class IControlListener;
class IFocusDrawing;
class IPlatformFrame;
class ITimerService;
class VSTGUIEditorInterface;
class IViewAddedRemovedObserver;
class IController;
class IUIDescription;
class IViewCreator;
class IViewFactory;
class UIAttributes;
class UIDescription;
class UIViewFactory;
struct CPoint;
struct CRect;
struct CColor;
struct CButtonState;
struct CResourceDescription;
struct VstKeyCode;

using CFontRef = CFontDesc*;

// The answer of a view to a mouse event.
enum CMouseEventResult
{
    kMouseEventNotImplemented = 0,
    kMouseEventHandled,    // taken; the moves and the release come to this view
    kMouseEventNotHandled, // not taken
    kMouseDownEventHandledButDontNeedMovedOrUpEvents, // taken; no moves or release follow
    kMouseMoveEventHandledButDontNeedMoreEvents       // taken; no further moves follow
};

// The axis of a mouse-wheel event: Y the ordinary wheel (positive away from the user), X the
// horizontal one.
enum CMouseWheelAxis
{
    kMouseWheelAxisX = 0,
    kMouseWheelAxisY
};

} // namespace VSTGUI
