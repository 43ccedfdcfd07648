/*
 * Builds line styles from a cap, a join, a dash phase and dash lengths, compares them member by
 * member, and defines the two shared styles.
 */
#include "vstgui/lib/clinestyle.h"

namespace VSTGUI {

CLineStyle::CLineStyle(LineCap lineCap, LineJoin lineJoin, CCoord phase, uint32_t dashCount,
                       const CCoord* lengths)
    : cap(lineCap), join(lineJoin), dashPhase(phase)
{
    // A null lengths pointer gives no dashes, whatever dashCount says; otherwise exactly dashCount
    // values are copied.
    if (lengths)
        dashLengths.assign(lengths, lengths + dashCount);
}

CLineStyle::CLineStyle(LineCap lineCap, LineJoin lineJoin, CCoord phase, const CoordVector& lengths)
    : cap(lineCap), join(lineJoin), dashPhase(phase), dashLengths(lengths)
{
}

bool CLineStyle::operator==(const CLineStyle& other) const
{
    return cap == other.cap && join == other.join && dashPhase == other.dashPhase &&
           dashLengths == other.dashLengths;
}

const CLineStyle kLineSolid;
// Butt caps and equal on and off lengths of 1: one line width drawn, then one skipped.
const CLineStyle kLineOnOffDash(CLineStyle::kLineCapButt, CLineStyle::kLineJoinMiter, 0.,
                                CLineStyle::CoordVector{1., 1.});

} // namespace VSTGUI
