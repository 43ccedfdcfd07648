/*
 * Holds a stroke's cap, join, dash phase and dash lengths as plain values. The getters and setters
 * read and replace them directly, and equality compares all four.
 */
#pragma once
// How lines are stroked: caps, joins and dashes (dash lengths in units of the line width).

#include "vstgui/lib/vstguibase.h"

#include <vector>

namespace VSTGUI {

class CLineStyle
{
public:
    enum LineCap
    {
        kLineCapButt = 0,
        kLineCapRound,
        kLineCapSquare
    };
    enum LineJoin
    {
        kLineJoinMiter = 0,
        kLineJoinRound,
        kLineJoinBevel
    };
    using CoordVector = std::vector<CCoord>;

    // With no arguments: butt cap, miter join, phase 0 and no dashes, which matches kLineSolid.
    explicit CLineStyle(LineCap cap = kLineCapButt, LineJoin join = kLineJoinMiter,
                        CCoord dashPhase = 0., uint32_t dashCount = 0,
                        const CCoord* dashLengths = nullptr);
    CLineStyle(LineCap cap, LineJoin join, CCoord dashPhase, const CoordVector& dashLengths);

    LineCap getLineCap() const { return cap; }
    LineJoin getLineJoin() const { return join; }
    CCoord getDashPhase() const { return dashPhase; }
    // The count is the size of the stored list, so it always matches getDashLengths.
    uint32_t getDashCount() const { return static_cast<uint32_t>(dashLengths.size()); }
    const CoordVector& getDashLengths() const { return dashLengths; }

    void setLineCap(LineCap newCap) { cap = newCap; }
    void setLineJoin(LineJoin newJoin) { join = newJoin; }
    void setDashPhase(CCoord phase) { dashPhase = phase; }
    // Replaces the whole list; an empty list gives the dash state of kLineSolid.
    void setDashLengths(const CoordVector& lengths) { dashLengths = lengths; }

    // Equal only when the dash lists also match element by element; the same dashes with a
    // different phase compare unequal.
    bool operator==(const CLineStyle& other) const;
    bool operator!=(const CLineStyle& other) const { return !(*this == other); }

private:
    LineCap cap;
    LineJoin join;
    CCoord dashPhase;
    CoordVector dashLengths;
};

extern const CLineStyle kLineSolid;
extern const CLineStyle kLineOnOffDash;

} // namespace VSTGUI
