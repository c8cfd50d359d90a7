/*
 * Makes a name fit to print by putting its unprintable bytes into shell quoting. A name with none
 * comes back unchanged; otherwise one pass cuts it into runs and switches between the two kinds of
 * quotes. At most one of inQuote and inEscape is set at a time, and each switch closes the old run
 * before opening the new.
 */
#include "batch/QuotedName.h"

#include "batch/Utf8.h"

#include <cstdio>

namespace {

// The length of the printable character at name[i], or 0 for a control
// character (C0, DEL, or C1, which terminals obey too) or a byte that
// starts no character.
size_t PrintableCharacter(const std::string& name, size_t i)
{
    const Utf8Char c = NextUtf8Char(name, i);
    const bool control = c.code < 0x20 || (c.code >= 0x7F && c.code < 0xA0);
    return c.valid && !control ? c.length : 0;
}

}  // namespace

std::string QuotedName(const std::string& name)
{
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    bool plain = true;
    for (size_t i = 0, n; i < name.size() && plain; i += n)
        plain = (n = PrintableCharacter(name, i)) > 0;
    if (plain)
        return name;

    // Printable runs go inside '...', the rest inside $'...'.
    std::string out;
    bool inEscape = false, inQuote = false;
    for (size_t i = 0; i < name.size();) {
        const size_t n = PrintableCharacter(name, i);
        if (n > 0) {
            if (inEscape) {
                out += '\'';
                inEscape = false;
            }
            if (!inQuote) {
                out += '\'';
                inQuote = true;
            }
            // A single quote cannot stand inside '...', so the run is closed, an escaped quote
            // added and the run reopened; inQuote therefore stays true.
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
            // The unsigned view keeps byte 0xE9 at 233, which prints as \351; a negative char
            // would print as a longer number.
            std::snprintf(octal, sizeof octal, "\\%03o", p[i]);
            out += octal;
        }
        ++i;
    }
    // An empty name has already returned as plain, so a run is open here.
    out += '\'';
    return out;
}

std::string QuotedArgument(const std::string& text)
{
    const std::string quoted = QuotedName(text);
    return quoted == text ? "'" + text + "'" : quoted;
}
