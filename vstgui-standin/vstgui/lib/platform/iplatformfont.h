#pragma once
// The platform side of a font: what the draw context needs to draw and measure text.

#include "vstgui/lib/cstring.h"
#include "vstgui/lib/vstguibase.h"

namespace VSTGUI {

class IPlatformFont : public AtomicReferenceCounted
{
public:
    // The font for a family name (empty: the default sans-serif family), a size in pixels and
    // CTxtFace bits. Never null: an unknown family falls back to the default one.
    static SharedPointer<IPlatformFont> create(const UTF8String& name, CCoord size, int32_t style);

    // The family the platform resolved the name to.
    virtual const UTF8String& getResolvedFamily() const = 0;
    virtual CCoord getAscent() const = 0;
    virtual CCoord getDescent() const = 0;
    // The advance of the text in this font.
    virtual CCoord getStringWidth(UTF8StringPtr string) const = 0;
};

} // namespace VSTGUI
