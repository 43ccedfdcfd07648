/*
 * A font description lazily builds a platform font from its name, size and style, then caches it
 * while holding one reference. A setter that really changes a property drops that cache, so the
 * next getPlatformFont builds a new font. A copy starts without a cached font. The built-in fonts
 * are statics that live as long as the module, and the exported constant pointers refer to them.
 */
#include "vstgui/lib/cfont.h"

#include "vstgui/lib/platform/iplatformfont.h"

namespace VSTGUI {

CFontDesc::CFontDesc(const UTF8String& fontName, const CCoord& fontSize, const int32_t fontStyle)
    : name(fontName), size(fontSize), style(fontStyle)
{
}

// The base is built fresh rather than copied, so the new object has its own reference count and no
// cached platform font.
CFontDesc::CFontDesc(const CFontDesc& font)
    : AtomicReferenceCounted(), name(font.name), size(font.size), style(font.style)
{
}

CFontDesc::~CFontDesc() noexcept
{
    freePlatformFont();
}

// Assignment goes through the setters. A property equal to the current one keeps the cache; any
// differing one frees it.
CFontDesc& CFontDesc::operator=(const CFontDesc& font)
{
    if (this != &font)
    {
        setName(font.name);
        setSize(font.size);
        setStyle(font.style);
    }
    return *this;
}

// A changed property makes the platform font anew at its next use.
template <typename T>
void CFontDesc::changeProperty(T& field, const T& value)
{
    if (field != value)
    {
        field = value;
        freePlatformFont();
    }
}

void CFontDesc::setName(const UTF8String& newName)
{
    changeProperty(name, newName);
}

void CFontDesc::setSize(CCoord newSize)
{
    changeProperty(size, newSize);
}

void CFontDesc::setStyle(int32_t newStyle)
{
    changeProperty(style, newStyle);
}

IPlatformFont* CFontDesc::getPlatformFont() const
{
    if (!platformFont)
    {
        // remember() keeps the font alive after the smart pointer returned by create goes away,
        // and freePlatformFont's forget balances it. If create gives null, nothing is cached and
        // the next call tries again.
        auto font = IPlatformFont::create(name, size, style);
        platformFont = font.get();
        if (platformFont)
            platformFont->remember();
    }
    return platformFont;
}

void CFontDesc::freePlatformFont()
{
    if (platformFont)
    {
        platformFont->forget();
        platformFont = nullptr;
    }
}

// Equality compares only the three properties and ignores the cached platform font.
bool CFontDesc::operator==(const CFontDesc& other) const
{
    return name == other.name && size == other.size && style == other.style;
}

namespace {
// The built-in fonts live as long as the module; their count never drops to zero.
CFontDesc systemFont("sans-serif", 12);
CFontDesc normalFontVeryBig("sans-serif", 18);
CFontDesc normalFontBig("sans-serif", 14);
CFontDesc normalFont("sans-serif", 12);
CFontDesc normalFontSmall("sans-serif", 11);
CFontDesc normalFontSmaller("sans-serif", 10);
CFontDesc normalFontVerySmall("sans-serif", 9);
CFontDesc symbolFont("Symbol", 12);
} // namespace

const CFontRef kSystemFont = &systemFont;
const CFontRef kNormalFontVeryBig = &normalFontVeryBig;
const CFontRef kNormalFontBig = &normalFontBig;
const CFontRef kNormalFont = &normalFont;
const CFontRef kNormalFontSmall = &normalFontSmall;
const CFontRef kNormalFontSmaller = &normalFontSmaller;
const CFontRef kNormalFontVerySmall = &normalFontVerySmall;
const CFontRef kSymbolFont = &symbolFont;

} // namespace VSTGUI
