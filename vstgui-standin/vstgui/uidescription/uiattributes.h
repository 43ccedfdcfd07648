#pragma once
// UIAttributes: the attributes of one view (or template) of a UI description, name to text, in
// the order they were first set.
//
// Text forms (C locale, whatever the process's locale): a number is read by the C library's
// number grammar without locale (an exponent is accepted, blanks around the number are
// ignored, the whole text must be the number); a point is two numbers around exactly one comma
// ("10, 20"); a rectangle four numbers separated by commas; an integer decimal digits with an
// optional minus sign; a boolean exactly "true" or "false". Numbers are written with six
// significant digits in %g style ("10", "2.5", "1.23457e+06"); points as "x, y".

#include "vstgui/lib/crect.h"

#include <string>
#include <utility>
#include <vector>

namespace VSTGUI {

class UIAttributes
{
public:
    using Entry = std::pair<std::string, std::string>;
    using const_iterator = std::vector<Entry>::const_iterator;

    bool hasAttribute(const std::string& name) const;
    // Null when there is no such attribute.
    const std::string* getAttributeValue(const std::string& name) const;
    // Replaces the value of an attribute that exists.
    void setAttribute(const std::string& name, const std::string& value);
    void setAttribute(const std::string& name, std::string&& value);
    void removeAttribute(const std::string& name);
    void removeAll() { attributes.clear(); }
    size_t size() const { return attributes.size(); }
    const_iterator begin() const { return attributes.begin(); }
    const_iterator end() const { return attributes.end(); }

    // The getters answer false (leaving value as it was) when the attribute is missing or its
    // text does not read.
    void setBooleanAttribute(const std::string& name, bool value);
    bool getBooleanAttribute(const std::string& name, bool& value) const;
    void setIntegerAttribute(const std::string& name, int32_t value);
    bool getIntegerAttribute(const std::string& name, int32_t& value) const;
    void setDoubleAttribute(const std::string& name, double value);
    bool getDoubleAttribute(const std::string& name, double& value) const;
    void setPointAttribute(const std::string& name, const CPoint& p);
    bool getPointAttribute(const std::string& name, CPoint& p) const;
    void setRectAttribute(const std::string& name, const CRect& r);
    bool getRectAttribute(const std::string& name, CRect& r) const;

    static std::string doubleToString(double value, uint32_t precision = 6);
    static bool stringToDouble(const std::string& str, double& value);
    static std::string integerToString(int32_t value);
    static bool stringToInteger(const std::string& str, int32_t& value);
    static std::string boolToString(bool value);
    static bool stringToBool(const std::string& str, bool& value);
    static std::string pointToString(const CPoint& p);
    static bool stringToPoint(const std::string& str, CPoint& p);
    static std::string rectToString(const CRect& r);
    static bool stringToRect(const std::string& str, CRect& r);

private:
    std::vector<Entry> attributes;
};

} // namespace VSTGUI
