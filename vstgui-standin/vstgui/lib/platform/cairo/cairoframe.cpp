/*
 * Paints a frame's dirty area through a caller's cairo context and leaves that context's state as
 * it found it.
 */
#include "vstgui/lib/platform/cairo/cairoframe.h"

#include "vstgui/lib/cframe.h"
#include "vstgui/lib/platform/cairo/cairodrawcontext.h"

#include <cairo.h>

namespace VSTGUI {

void paintFrame(CFrame& frame, cairo_t* cr, const CRect& area)
{
    if (!cr)
        return;
    cairo_save(cr);
    {
        // The inner block drops this reference to the draw context before cairo_restore.
        auto context = makeOwned<CairoDrawContext>(cr, frame.getViewSize());
        frame.platformDrawRect(context, area);
    }
    cairo_restore(cr);
}

} // namespace VSTGUI
