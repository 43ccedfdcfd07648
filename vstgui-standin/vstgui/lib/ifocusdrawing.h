#pragma once
// A view that draws its own focus indication: the frame fills the area between the path's
// first and second rectangle (even-odd) in the focus colour while the view has the focus.

#include "vstgui/lib/vstguifwd.h"

namespace VSTGUI {

class IFocusDrawing
{
public:
    virtual ~IFocusDrawing() noexcept = default;

    virtual bool drawFocusOnTop() = 0;
    // Fills outPath (coordinates of the view's size); answers whether focus is to be drawn.
    virtual bool getFocusPath(CGraphicsPath& outPath) = 0;
};

} // namespace VSTGUI
