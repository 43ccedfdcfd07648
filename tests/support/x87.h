#pragma once
// The x87 unit's control word (precision, rounding, exception masks) of the calling thread.
// Windows starts its programs, and so its hosts, with 0x27F: 53-bit precision, where Linux and
// programs built with mingw-w64 start with 0x37F, 64-bit precision. Code in long double, and the
// x87 code of a maths library, round differently under the two.

namespace orbisan::test {

constexpr unsigned short kX87WindowsDefault = 0x27F; // 53-bit precision
constexpr unsigned short kX87Extended = 0x37F;       // 64-bit precision

inline unsigned short x87ControlWord()
{
    unsigned short word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

inline void setX87ControlWord(unsigned short word)
{
    __asm__ volatile("fldcw %0" : : "m"(word));
}

} // namespace orbisan::test
