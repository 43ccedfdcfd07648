#include "vstgui/lib/clinestyle.h"

namespace VSTGUI {

CLineStyle::CLineStyle(LineCap cap, LineJoin join, CCoord dashPhase, uint32_t dashCount,
                       const CCoord* lengths)
    : cap(cap), join(join), dashPhase(dashPhase)
{
    if (lengths)
        dashLengths.assign(lengths, lengths + dashCount);
}

CLineStyle::CLineStyle(LineCap cap, LineJoin join, CCoord dashPhase, const CoordVector& lengths)
    : cap(cap), join(join), dashPhase(dashPhase), dashLengths(lengths)
{
}

bool CLineStyle::operator==(const CLineStyle& other) const
{
    return cap == other.cap && join == other.join && dashPhase == other.dashPhase &&
           dashLengths == other.dashLengths;
}

const CLineStyle kLineSolid;
const CLineStyle kLineOnOffDash(CLineStyle::kLineCapButt, CLineStyle::kLineJoinMiter, 0.,
                                CLineStyle::CoordVector{1., 1.});

} // namespace VSTGUI
