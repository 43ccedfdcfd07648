#pragma once
// Painting a frame through a cairo context: for a window layer that keeps a back buffer.

#include "vstgui/lib/crect.h"

typedef struct _cairo cairo_t;

namespace VSTGUI {

class CFrame;

// Paints area (frame coordinates) of the frame through cr, whose current user space is the
// frame's coordinate system (a window layer translates or scales it as its surface needs). The
// cairo context's state is left as it was.
void paintFrame(CFrame& frame, cairo_t* cr, const CRect& area);

} // namespace VSTGUI
