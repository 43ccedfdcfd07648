#include "source/controller/ValueText.h"

#include <cmath>
#include <cstdlib>

namespace Steinberg {
namespace Vst {
namespace {

// A number text is short; 127 characters hold any the parameters write and far more.
constexpr int kMaxChars = 127;

bool isBlank(TChar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// True when text, without blanks around it, is `word` (lower case ASCII) in any letter case.
// At most kMaxChars code units are read: a longer text is no word.
bool isWord(const TChar* text, const char* word)
{
    int n = 0;
    while (n < kMaxChars && isBlank(text[n]))
        ++n;
    for (; *word; ++word, ++n)
    {
        if (n >= kMaxChars)
            return false;
        const TChar c = (text[n] >= 'A' && text[n] <= 'Z')
                            ? static_cast<TChar>(text[n] + ('a' - 'A'))
                            : text[n];
        if (c != static_cast<TChar>(*word))
            return false;
    }
    while (n < kMaxChars && isBlank(text[n]))
        ++n;
    return n < kMaxChars && text[n] == 0;
}

} // namespace

bool parseValueNumber(const TChar* text, double& number)
{
    if (!text)
        return false;
    // Numbers are ASCII: the text up to its first other character is enough.
    char ascii[kMaxChars + 1];
    int n = 0;
    for (; n < kMaxChars && text[n] != 0 && text[n] < 128; ++n)
        ascii[n] = static_cast<char>(text[n]);
    ascii[n] = 0;

    // strtod reads what printf writes, in the same locale as the texts are written.
    char* end = nullptr;
    const double value = std::strtod(ascii, &end);
    if (end == ascii || std::isnan(value))
        return false;
    number = value;
    return true;
}

bool parseSwitchText(const TChar* text, ParamValue& normalized)
{
    if (!text)
        return false;
    if (isWord(text, "on"))
    {
        normalized = 1.0;
        return true;
    }
    if (isWord(text, "off"))
    {
        normalized = 0.0;
        return true;
    }
    double value = 0.0;
    if (!parseValueNumber(text, value))
        return false;
    normalized = value > 0.5 ? 1.0 : 0.0;
    return true;
}

} // namespace Vst
} // namespace Steinberg
