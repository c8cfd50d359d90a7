// Reading UTF-8 text a character at a time, as a terminal shows it.
#pragma once

#include <cstddef>
#include <string>

struct Utf8Char {
    char32_t code;  // the character, or the byte itself when !valid
    size_t length;  // bytes taken: 1 for a byte that starts no character
    bool valid;
};

// The character that starts at text[i]. A byte that starts no well-formed
// character (a stray continuation byte, a sequence cut short, an overlong
// form, a surrogate) stands alone, as one invalid byte.
inline Utf8Char NextUtf8Char(const std::string& text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    const Utf8Char stray{b, 1, false};
    if (b < 0x80)
        return {b, 1, true};
    const size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (length == 0 || i + length > text.size())
        return stray;
    char32_t code = b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return stray;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF)
        return stray;
    return {code, length, true};
}
