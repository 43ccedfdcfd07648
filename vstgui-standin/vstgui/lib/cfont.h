#pragma once
// Font descriptions: a family name, a size in pixels and face bits (CTxtFace), and the fonts
// every editor knows by name.

#include "vstgui/lib/cdrawdefs.h"
#include "vstgui/lib/cstring.h"
#include "vstgui/lib/vstguifwd.h"

namespace VSTGUI {

class IPlatformFont;

class CFontDesc : public AtomicReferenceCounted
{
public:
    CFontDesc(const UTF8String& name = "", const CCoord& size = 0, const int32_t style = 0);
    CFontDesc(const CFontDesc& font);
    ~CFontDesc() noexcept override;
    CFontDesc& operator=(const CFontDesc& font);

    const UTF8String& getName() const { return name; }
    const CCoord& getSize() const { return size; }
    const int32_t& getStyle() const { return style; }

    virtual void setName(const UTF8String& newName);
    virtual void setSize(CCoord newSize);
    virtual void setStyle(int32_t newStyle);

    // The platform font, made on first use and kept until a property changes.
    IPlatformFont* getPlatformFont() const;
    void freePlatformFont();

    bool operator==(const CFontDesc& other) const;
    bool operator!=(const CFontDesc& other) const { return !(*this == other); }

private:
    template <typename T>
    void changeProperty(T& field, const T& value);

    UTF8String name;
    CCoord size;
    int32_t style;
    mutable IPlatformFont* platformFont = nullptr;
};

// Built-in fonts (sans-serif; sizes 12, 18, 14, 12, 11, 10 and 9 pixels, the symbol font 12).
extern const CFontRef kSystemFont;
extern const CFontRef kNormalFontVeryBig;
extern const CFontRef kNormalFontBig;
extern const CFontRef kNormalFont;
extern const CFontRef kNormalFontSmall;
extern const CFontRef kNormalFontSmaller;
extern const CFontRef kNormalFontVerySmall;
extern const CFontRef kSymbolFont;

} // namespace VSTGUI
