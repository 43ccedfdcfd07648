/*
 * Wraps a std::string so texts can come in as null-terminated pointers, with null meaning empty,
 * and go out as a std::string reference or a pointer. Comparisons go byte by byte, with no Unicode
 * normalization.
 */
#pragma once
// UTF8String: an owned UTF-8 text.

#include "vstgui/lib/vstguibase.h"

#include <string>

namespace VSTGUI {

class UTF8String
{
public:
    // A null text gives the empty text.
    UTF8String(UTF8StringPtr str = nullptr) : string(str ? str : "") {}
    UTF8String(const std::string& str) : string(str) {}
    UTF8String(std::string&& str) noexcept : string(std::move(str)) {}

    // Length in bytes.
    size_t length() const noexcept { return string.length(); }
    bool empty() const noexcept { return string.empty(); }
    UTF8StringPtr data() const noexcept { return string.data(); }
    const std::string& getString() const noexcept { return string; }
    operator const std::string&() const noexcept { return string; }
    // The pointer stays valid only until the text is next changed or destroyed.
    operator UTF8StringPtr() const noexcept { return string.data(); }

    void assign(UTF8StringPtr str) { string = str ? str : ""; }
    void clear() noexcept { string.clear(); }

    UTF8String& operator+=(const UTF8String& other)
    {
        string += other.string;
        return *this;
    }

    bool operator==(const UTF8String& other) const noexcept { return string == other.string; }
    bool operator!=(const UTF8String& other) const noexcept { return string != other.string; }
    // A null pointer compares equal to an empty text, matching how the constructor and assign
    // treat null.
    bool operator==(UTF8StringPtr str) const { return string == (str ? str : ""); }
    bool operator!=(UTF8StringPtr str) const { return !(*this == str); }
    bool operator==(const std::string& str) const noexcept { return string == str; }
    bool operator!=(const std::string& str) const noexcept { return string != str; }

private:
    std::string string;
};

} // namespace VSTGUI
