#include "batch/QuotedName.h"

#include <cstdio>

namespace {

// The length of the printable UTF-8 character at p, or 0 for a control
// character, a byte that starts no character, or a sequence cut short.
size_t PrintableCharacter(const unsigned char* p, size_t n)
{
    if (p[0] < 0x20 || p[0] == 0x7F)
        return 0;
    if (p[0] < 0x80)
        return 1;
    const size_t length = p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 && p[0] < 0xE0 ? 2 : 0;
    if (length == 0 || length > n)
        return 0;
    unsigned code = p[0] & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates, and the C1 controls (which terminals obey).
    static constexpr unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF || code < 0xA0)
        return 0;
    return length;
}

}  // namespace

std::string QuotedName(const std::string& name)
{
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    bool plain = true;
    for (size_t i = 0, n; i < name.size() && plain; i += n)
        plain = (n = PrintableCharacter(p + i, name.size() - i)) > 0;
    if (plain)
        return name;

    // Printable runs go inside '...', the rest inside $'...'.
    std::string out;
    bool inEscape = false, inQuote = false;
    for (size_t i = 0; i < name.size();) {
        const size_t n = PrintableCharacter(p + i, name.size() - i);
        if (n > 0) {
            if (inEscape) {
                out += '\'';
                inEscape = false;
            }
            if (!inQuote) {
                out += '\'';
                inQuote = true;
            }
            if (name[i] == '\'')
                out += "'\\''";
            else
                out.append(name, i, n);
            i += n;
            continue;
        }
        if (inQuote) {
            out += '\'';
            inQuote = false;
        }
        if (!inEscape) {
            out += "$'";
            inEscape = true;
        }
        static constexpr char kNamed[] = "\a\b\t\n\v\f\r";
        static constexpr char kLetters[] = "abtnvfr";
        const char c = name[i];
        size_t named = 0;
        while (named < 7 && kNamed[named] != c)
            ++named;
        if (named < 7) {
            out += '\\';
            out += kLetters[named];
        } else {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", p[i]);
            out += octal;
        }
        ++i;
    }
    out += '\'';
    return out;
}
