/*
 * Implements the attribute list and its text conversions. Entries sit in a vector that is searched
 * linearly, which keeps them in the order each name was first set. Typed setters format a value
 * with the static *ToString helpers and store it through setAttribute. Typed getters fetch the
 * text and parse it with the matching stringTo* helper, which writes its output only after the
 * whole text has read. Points and rectangles go through readNumbers, which splits the text at
 * commas and reads each piece with readDouble.
 */
#include "vstgui/uidescription/uiattributes.h"

#include <algorithm>
#include <charconv>

namespace VSTGUI {
namespace {

// Strips only spaces and tabs at both ends, so " \t12 " becomes "12"; a newline or other
// whitespace stays and makes the number fail to read.
std::string_view trimmed(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool readDouble(std::string_view s, double& value)
{
    s = trimmed(s);
    if (s.empty())
        return false;
    double v = 0.;
    // from_chars must consume the whole trimmed text, so "12px" or "1 2" fails; value is written
    // only on success.
    const auto result = std::from_chars(s.data(), s.data() + s.size(), v);
    if (result.ec != std::errc() || result.ptr != s.data() + s.size())
        return false;
    value = v;
    return true;
}

// Splits s at its commas into exactly count numbers.
template <size_t count>
bool readNumbers(const std::string& str, double (&values)[count])
{
    std::string_view s(str);
    for (size_t i = 0; i < count; ++i)
    {
        // Every piece but the last must end at a comma, and the last must hold none, so "1, 2, 3"
        // read as a point fails at i == 1. Trace with count 2 and "10, 20": at i == 0 the comma is
        // at 2, "10" is read and " 20" remains; at i == 1 " 20" is trimmed to 20.
        const size_t comma = i + 1 < count ? s.find(',') : std::string_view::npos;
        if (i + 1 < count && comma == std::string_view::npos)
            return false;
        if (i + 1 == count && s.find(',') != std::string_view::npos)
            return false;
        // A later failure can leave earlier slots written; both callers copy the array out only
        // when this returns true.
        if (!readDouble(s.substr(0, comma), values[i]))
            return false;
        if (comma != std::string_view::npos)
            s.remove_prefix(comma + 1);
    }
    return true;
}

} // namespace

bool UIAttributes::hasAttribute(const std::string& name) const
{
    return getAttributeValue(name) != nullptr;
}

const std::string* UIAttributes::getAttributeValue(const std::string& name) const
{
    // The first match is the only one, because setAttribute replaces an existing name in place
    // instead of adding it again.
    for (const auto& a : attributes)
        if (a.first == name)
            return &a.second;
    return nullptr;
}

void UIAttributes::setAttribute(const std::string& name, const std::string& value)
{
    setAttribute(name, std::string(value));
}

void UIAttributes::setAttribute(const std::string& name, std::string&& value)
{
    // Replacing keeps the entry's position and a new name goes to the end, which is what keeps the
    // order of first setting.
    for (auto& a : attributes)
        if (a.first == name)
        {
            a.second = std::move(value);
            return;
        }
    attributes.emplace_back(name, std::move(value));
}

void UIAttributes::removeAttribute(const std::string& name)
{
    // Erase-remove drops every entry of that name; an unknown name leaves the list unchanged.
    attributes.erase(std::remove_if(attributes.begin(), attributes.end(),
                                    [&](const Entry& a) { return a.first == name; }),
                     attributes.end());
}

void UIAttributes::setBooleanAttribute(const std::string& name, bool value)
{
    setAttribute(name, boolToString(value));
}

bool UIAttributes::getBooleanAttribute(const std::string& name, bool& value) const
{
    const std::string* text = getAttributeValue(name);
    // The && short-circuits, so a missing attribute answers false without reading or touching
    // value.
    return text && stringToBool(*text, value);
}

void UIAttributes::setIntegerAttribute(const std::string& name, int32_t value)
{
    setAttribute(name, integerToString(value));
}

bool UIAttributes::getIntegerAttribute(const std::string& name, int32_t& value) const
{
    const std::string* text = getAttributeValue(name);
    return text && stringToInteger(*text, value);
}

void UIAttributes::setDoubleAttribute(const std::string& name, double value)
{
    setAttribute(name, doubleToString(value));
}

bool UIAttributes::getDoubleAttribute(const std::string& name, double& value) const
{
    const std::string* text = getAttributeValue(name);
    return text && stringToDouble(*text, value);
}

void UIAttributes::setPointAttribute(const std::string& name, const CPoint& p)
{
    setAttribute(name, pointToString(p));
}

bool UIAttributes::getPointAttribute(const std::string& name, CPoint& p) const
{
    const std::string* text = getAttributeValue(name);
    return text && stringToPoint(*text, p);
}

void UIAttributes::setRectAttribute(const std::string& name, const CRect& r)
{
    setAttribute(name, rectToString(r));
}

bool UIAttributes::getRectAttribute(const std::string& name, CRect& r) const
{
    const std::string* text = getAttributeValue(name);
    return text && stringToRect(*text, r);
}

std::string UIAttributes::doubleToString(double value, uint32_t precision)
{
    char buffer[64];
    // General format with at least one significant digit: with the default 6, 2.5 gives "2.5" and
    // 1234567 gives "1.23457e+06". A conversion error yields an empty string.
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general,
                      static_cast<int>(std::max<uint32_t>(precision, 1)));
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
}

bool UIAttributes::stringToDouble(const std::string& str, double& value)
{
    return readDouble(str, value);
}

std::string UIAttributes::integerToString(int32_t value)
{
    return std::to_string(value);
}

bool UIAttributes::stringToInteger(const std::string& str, int32_t& value)
{
    const std::string_view s = trimmed(str);
    if (s.empty())
        return false;
    int32_t v = 0;
    // Base 10: "-12" reads -12, "12.5" fails because parsing stops at the '.', and a value outside
    // int32_t fails with an out-of-range error.
    const auto result = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (result.ec != std::errc() || result.ptr != s.data() + s.size())
        return false;
    value = v;
    return true;
}

std::string UIAttributes::boolToString(bool value)
{
    return value ? "true" : "false";
}

bool UIAttributes::stringToBool(const std::string& str, bool& value)
{
    // Exact match with no trimming or case folding, so " true" and "True" both fail and leave
    // value as it was.
    if (str == "true")
        value = true;
    else if (str == "false")
        value = false;
    else
        return false;
    return true;
}

std::string UIAttributes::pointToString(const CPoint& p)
{
    // (10, 2.5) gives "10, 2.5", which stringToPoint reads back.
    return doubleToString(p.x) + ", " + doubleToString(p.y);
}

bool UIAttributes::stringToPoint(const std::string& str, CPoint& p)
{
    double v[2];
    if (!readNumbers(str, v))
        return false;
    p = CPoint(v[0], v[1]);
    return true;
}

std::string UIAttributes::rectToString(const CRect& r)
{
    // The order left, top, right, bottom matches the constructor arguments in stringToRect, so
    // text written here reads back as the same rectangle.
    return doubleToString(r.left) + ", " + doubleToString(r.top) + ", " + doubleToString(r.right) +
           ", " + doubleToString(r.bottom);
}

bool UIAttributes::stringToRect(const std::string& str, CRect& r)
{
    double v[4];
    if (!readNumbers(str, v))
        return false;
    r = CRect(v[0], v[1], v[2], v[3]);
    return true;
}

} // namespace VSTGUI
