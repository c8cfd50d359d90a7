/*
 * Packs black-and-white pictures into bytes and writes them as an XBM source, a C array header or
 * the raw bytes alone. A picture first becomes an InkPlane, one byte a pixel, which PackedBits
 * packs in the chosen layout; the text writers then list those bytes as hex under a name that
 * CIdentifierOf makes from the output's stem. The checks at the end work from the settings alone:
 * the text ones run the same writers again and compare the result with the file, and the raw one
 * compares lengths.
 */
#include "imagefile/DisplayFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

// An empty image gives a plane without ink. Otherwise ink holds width x height entries, row after
// row from the top, 1 for black and 0 for the rest.
InkPlane InkOf(const GrayView& image)
{
    InkPlane plane;
    if (image.IsEmpty())
        return plane;
    const SIZE size = image.size;
    plane.width = size.cx;
    plane.height = size.cy;
    plane.ink.resize(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy));
    for (int y = 0; y < size.cy; ++y) {
        const BYTE* p = image.Line(y);
        // The first byte of a pixel decides, and nothing but 0 is black. pixelStep carries the
        // pointer over any other bytes of the pixel.
        for (int x = 0; x < size.cx; ++x, p += image.pixelStep)
            plane.ink[static_cast<size_t>(y) * static_cast<size_t>(size.cx) + x] = p[0] == 0;
    }
    return plane;
}

namespace {

// The number of bytes a w x h picture packs into.
std::uint64_t PackedLength(int w, int h, ByteLayout layout)
{
    // A part of a byte counts as a whole one: 10 x 12 pixels take 2 * 12 = 24 bytes in rows and 2
    // * 10 = 20 in pages.
    switch (layout) {
    case ByteLayout::RowsMsb:
    case ByteLayout::RowsLsb:
        return static_cast<std::uint64_t>((w + 7) / 8) * static_cast<std::uint64_t>(h);
    case ByteLayout::Pages:
        return static_cast<std::uint64_t>((h + 7) / 8) * static_cast<std::uint64_t>(w);
    }
    return 0;
}

}  // namespace

// The output starts at zero and black pixels set their bits, so the unused bits of a last byte or
// page stay 0. The ink must hold all width x height pixels.
std::vector<BYTE> PackedBits(const InkPlane& plane, ByteLayout layout)
{
    const int w = plane.width, h = plane.height;
    std::vector<BYTE> out(static_cast<size_t>(PackedLength(w, h, layout)), 0);
    switch (layout) {
    case ByteLayout::Pages:
        // In a plane 10 wide, pixel (3, 10) lies in page 1: byte 1 * 10 + 3 = 13, bit 10 % 8 = 2,
        // which is 0x04.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (plane.Black(x, y))
                    out[static_cast<size_t>(y / 8) * static_cast<size_t>(w) + x] |= BYTE(1u << (y % 8));
        return out;
    case ByteLayout::RowsMsb:
    case ByteLayout::RowsLsb:
        break;  // rows, below
    }
    // In a plane 12 wide a row takes 2 bytes, so pixel (10, 1) lies in byte 1 * 2 + 1 = 3, as 0x20
    // with the leftmost pixel on top and as 0x04 with it at the bottom.
    const size_t rowBytes = static_cast<size_t>((w + 7) / 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (plane.Black(x, y))
                out[static_cast<size_t>(y) * rowBytes + x / 8] |=
                    BYTE(layout == ByteLayout::RowsMsb ? 0x80u >> (x % 8) : 1u << (x % 8));
    return out;
}

// The frames follow one another with no header or gap, so a reader has to know their size to find
// where one ends.
std::vector<BYTE> PackedFrames(const std::vector<InkPlane>& frames, ByteLayout layout)
{
    std::vector<BYTE> out;
    for (const InkPlane& frame : frames) {
        const std::vector<BYTE> bytes = PackedBits(frame, layout);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

namespace {

// Names a header's array may not take: C17's and C23's keywords, C++20's
// (with the alternative tokens), what <stdint.h>, <stddef.h> and <stdio.h>
// declare or define in C and in C++ (glibc's extensions too, which g++
// turns on), the macros gcc predefines in its GNU modes, and main.
const char* const kTakenNames[] = {
    // C
    "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else", "enum", "extern", "float",
    "for", "goto", "if", "inline", "int", "long", "register", "restrict", "return", "short", "signed", "sizeof",
    "static", "struct", "switch", "typedef", "union", "unsigned", "void", "volatile", "while", "alignas", "alignof",
    "bool", "constexpr", "false", "nullptr", "static_assert", "thread_local", "true", "typeof", "typeof_unqual",
    // C++
    "and", "and_eq", "asm", "bitand", "bitor", "catch", "char16_t", "char32_t", "char8_t", "class", "co_await",
    "co_return", "co_yield", "compl", "concept", "const_cast", "consteval", "constinit", "decltype", "delete",
    "dynamic_cast", "explicit", "export", "friend", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "operator", "or", "or_eq", "private", "protected", "public", "reinterpret_cast", "requires", "static_cast",
    "template", "this", "throw", "try", "typeid", "typename", "using", "virtual", "wchar_t", "xor", "xor_eq",
    // <stddef.h>
    "max_align_t", "nullptr_t", "offsetof", "ptrdiff_t", "size_t", "NULL", "unreachable",
    // <stdint.h>
    "intmax_t", "intptr_t", "uintmax_t", "uintptr_t", "INTMAX_C", "INTMAX_MAX", "INTMAX_MIN", "INTMAX_WIDTH",
    "INTPTR_MAX", "INTPTR_MIN", "INTPTR_WIDTH", "PTRDIFF_MAX", "PTRDIFF_MIN", "PTRDIFF_WIDTH", "SIG_ATOMIC_MAX",
    "SIG_ATOMIC_MIN", "SIG_ATOMIC_WIDTH", "SIZE_MAX", "SIZE_WIDTH", "UINTMAX_C", "UINTMAX_MAX", "UINTMAX_WIDTH",
    "UINTPTR_MAX", "UINTPTR_WIDTH", "WCHAR_MAX", "WCHAR_MIN", "WCHAR_WIDTH", "WINT_MAX", "WINT_MIN", "WINT_WIDTH",
    // <stdio.h>
    "FILE", "fpos_t", "fpos64_t", "off_t", "off64_t", "ssize_t", "va_list", "BUFSIZ", "EOF", "FILENAME_MAX",
    "FOPEN_MAX", "L_ctermid", "L_cuserid", "L_tmpnam", "P_tmpdir", "RENAME_EXCHANGE", "RENAME_NOREPLACE",
    "RENAME_WHITEOUT", "SEEK_CUR", "SEEK_DATA", "SEEK_END", "SEEK_HOLE", "SEEK_SET", "TMP_MAX", "stderr", "stdin",
    "stdout", "asprintf", "clearerr", "clearerr_unlocked", "cookie_close_function_t", "cookie_io_functions_t",
    "cookie_read_function_t", "cookie_seek_function_t", "cookie_write_function_t", "ctermid", "cuserid", "dprintf",
    "fclose", "fcloseall", "fdopen", "feof", "feof_unlocked", "ferror", "ferror_unlocked", "fflush", "fflush_unlocked",
    "fgetc", "fgetc_unlocked", "fgetpos", "fgetpos64", "fgets", "fgets_unlocked", "fileno", "fileno_unlocked",
    "flockfile", "fmemopen", "fopen", "fopen64", "fopencookie", "fprintf", "fputc", "fputc_unlocked", "fputs",
    "fputs_unlocked", "fread", "fread_unlocked", "freopen", "freopen64", "fscanf", "fseek", "fseeko", "fseeko64",
    "fsetpos", "fsetpos64", "ftell", "ftello", "ftello64", "ftrylockfile", "funlockfile", "fwrite", "fwrite_unlocked",
    "getc", "getc_unlocked", "getchar", "getchar_unlocked", "getdelim", "getline", "gets", "getw", "obstack",
    "obstack_printf", "obstack_vprintf", "open_memstream", "pclose", "perror", "popen", "printf", "putc",
    "putc_unlocked", "putchar", "putchar_unlocked", "puts", "putw", "remove", "rename", "renameat", "renameat2",
    "rewind", "scanf", "setbuf", "setbuffer", "setlinebuf", "setvbuf", "snprintf", "sprintf", "sscanf", "tempnam",
    "tmpfile", "tmpfile64", "tmpnam", "tmpnam_r", "ungetc", "vasprintf", "vdprintf", "vfprintf", "vfscanf", "vprintf",
    "vscanf", "vsnprintf", "vsprintf", "vsscanf",
    // their members' names, which a macro of a later header would replace
    "read", "write", "seek", "close",
    // gcc's own, and the program's entry
    "linux", "unix", "i386", "main"};

// <stdint.h>'s names of each width, exact, least and fast, signed or not:
// int8_t, UINT_LEAST16_MAX, INT_FAST64_WIDTH, UINT32_C...
bool IsSizedIntegerName(std::string_view name)
{
    // The names are built rather than listed: "u", "_least" and "16" give uint_least16_t, and in
    // capitals UINT_LEAST16_MAX and its like.
    for (const char* sign : {"", "u"})
        for (const char* kind : {"", "_least", "_fast"})
            for (const char* bits : {"8", "16", "32", "64"}) {
                const std::string type = std::string(sign) + "int" + kind + bits;
                if (name == type + "_t")
                    return true;
                const std::string upper = CMacroPrefixOf(type);
                // An unsigned type has no _MIN macro, so UINT8_MIN stays free. The ends are tried
                // with all three kinds, so INT_FAST8_C counts as taken as well.
                for (const char* end : {"_MIN", "_MAX", "_WIDTH", "_C"})
                    if (name == upper + end && !(*sign && std::string_view(end) == "_MIN"))
                        return true;
            }
    return false;
}

// The comparison is exact, case included, so a caller has to ask about a macro in its capital form
// separately.
bool IsTaken(std::string_view name)
{
    return IsSizedIntegerName(name) ||
           std::find(std::begin(kTakenNames), std::end(kTakenNames), name) != std::end(kTakenNames);
}

// Plain ranges, unlike isalpha, don't depend on the locale and may be given a negative char.
bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The names of the array's macros and of its include guard.
const char* const kMacroEnds[] = {"_WIDTH", "_HEIGHT", "_FRAMES", "_H"};

}  // namespace

// Letters outside a to z stay as they are. CIdentifierOf tests the macro names through this
// function and CArrayFileBytes writes them through it, so the names tested are the names used.
std::string CMacroPrefixOf(std::string_view name)
{
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// Makes a name that can stand in a C or C++ header. "my-logo 2" becomes my_logo_2, "2024" becomes
// bitmap_2024, "int" becomes bitmap_int, and an empty stem or one of signs alone becomes bitmap.
// Different stems can end in the same name: "a-b" and "a b" both give a_b.
std::string CIdentifierOf(std::string_view stem)
{
    static const char kHex[] = "0123456789abcdef";
    std::string name;
    // Adds no second "_" after a first, so a run of signs shrinks to one. An underscore in the
    // stem itself comes through here too, as it is neither letter nor digit.
    const auto underscore = [&] {
        if (name.empty() || name.back() != '_')
            name += '_';
    };
    for (const char c : stem) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsAsciiLetter(c) || IsAsciiDigit(c)) {
            name += c;
        } else if (byte < 0x80) {
            underscore();
        } else {
            // A byte outside ASCII is spelled in hex, so such stems stay apart: the bytes C3 A9
            // give _c3_a9, and with the prefix below bitmap_c3_a9.
            underscore();
            name += kHex[byte >> 4];
            name += kHex[byte & 15];
        }
    }
    // A "_" at the end would meet the "_" of NAME_WIDTH or name_bits in a "__".
    if (!name.empty() && name.back() == '_')
        name.pop_back();
    if (name.empty())
        return "bitmap";
    // A leading "_" is reserved at file scope; "__" (gone above) anywhere in C++.
    if (name[0] == '_')
        return "bitmap" + name;
    bool taken = IsAsciiDigit(name[0]) || IsTaken(name);
    // A free name can still lead to a taken macro: "size" would define SIZE_WIDTH, which
    // <stdint.h> may have, so it becomes bitmap_size.
    for (const char* end : kMacroEnds)
        taken = taken || IsTaken(CMacroPrefixOf(name) + end);
    return taken ? "bitmap_" + name : name;
}

namespace {

void Append(std::vector<BYTE>* pOut, const std::string& text)
{
    pOut->insert(pOut->end(), text.begin(), text.end());
}

// The bytes as "0x5a" listed twelve to a line, each line indented by
// indent and all but the last byte followed by a comma.
std::string ByteList(const std::vector<BYTE>& bytes, const char* indent)
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char item[8];
        std::snprintf(item, sizeof item, "0x%02x", bytes[i]);
        // The indent goes before items 0, 12, 24 and so on, and a space before the others. The
        // text ends right after the last item, with no line break, so the caller closes the line.
        text += (i % 12 == 0 ? std::string(indent) : std::string(" ")) + item;
        if (i + 1 < bytes.size())
            text += i % 12 == 11 ? ",\n" : ",";
    }
    return text;
}

// The words go into a comment of the generated header, so they must not hold the sign that ends a
// C comment.
const char* LayoutWords(ByteLayout layout)
{
    switch (layout) {
    case ByteLayout::RowsMsb:
        return "Rows of whole bytes, the leftmost pixel in the most significant bit (--bytes=rows-msb)";
    case ByteLayout::RowsLsb:
        return "Rows of whole bytes, the leftmost pixel in the least significant bit (--bytes=rows-lsb)";
    case ByteLayout::Pages:
        return "Pages of 8 rows, a byte a column, the top row in the least significant bit (--bytes=pages)";
    }
    return "";
}

}  // namespace

// XBM fixes the bit order, leftmost pixel lowest, so the layout is not a parameter. The name must
// already be a valid identifier.
std::vector<BYTE> XbmFileBytes(const InkPlane& plane, const std::string& name)
{
    std::vector<BYTE> out;
    Append(&out, "#define " + name + "_width " + std::to_string(plane.width) + "\n#define " + name + "_height " +
                     std::to_string(plane.height) + "\nstatic unsigned char " + name + "_bits[] = {\n" +
                     ByteList(PackedBits(plane, ByteLayout::RowsLsb), "   ") + "};\n");
    return out;
}

// There must be at least one frame, and the frames must share a size, because the macros and the
// array bound come from the first. IsWholeCArray compares files with this text byte for byte, so
// after a change of wording here, files written before it no longer pass.
std::vector<BYTE> CArrayFileBytes(const std::vector<InkPlane>& frames, const CArrayOptions& options,
                                  const std::string& name)
{
    const InkPlane& first = frames.front();
    const std::string upper = CMacroPrefixOf(name);
    const std::string size = std::to_string(first.width) + " x " + std::to_string(first.height) + " pixels";
    // One frame gives a flat array. Several give an array of arrays and a _FRAMES macro, so the
    // code that uses the header has to index them differently.
    const bool several = frames.size() > 1;
    std::string text = "/* " + (several ? std::to_string(frames.size()) + " frames of " + size : size) + "; " +
                       (options.bInverted ? "a set bit is a light part of the picture, lit on the display (--invert)"
                                          : "a set bit is black") +
                       ".\n   " + LayoutWords(options.layout) + ". */\n#ifndef " + upper + "_H\n#define " + upper +
                       "_H\n\n#include <stdint.h>\n";
    // PROGMEM is the AVR's; elsewhere the array stays where it is.
    if (options.bProgmem)
        text += "#ifdef __AVR__\n#include <avr/pgmspace.h>\n#elif !defined(PROGMEM)\n#define PROGMEM\n#endif\n";
    text += "\n#define " + upper + "_WIDTH " + std::to_string(first.width) + "\n#define " + upper + "_HEIGHT " +
            std::to_string(first.height) + "\n";
    const char* progmem = options.bProgmem ? " PROGMEM" : "";
    if (!several) {
        text += "\nstatic const uint8_t " + name + "[]" + progmem + " = {\n" +
                ByteList(PackedBits(first, options.layout), "    ") + "\n};\n";
    } else {
        // The inner bound is the packed length of a frame: three frames of 128 x 64 in rows give
        // [3][1024], from 16 bytes times 64 rows.
        const size_t frameBytes = PackedBits(first, options.layout).size();
        text += "#define " + upper + "_FRAMES " + std::to_string(frames.size()) + "\n\nstatic const uint8_t " + name +
                "[" + std::to_string(frames.size()) + "][" + std::to_string(frameBytes) + "]" + progmem + " = {\n";
        for (size_t i = 0; i < frames.size(); ++i)
            text += "    {\n" + ByteList(PackedBits(frames[i], options.layout), "        ") +
                    (i + 1 < frames.size() ? "\n    },\n" : "\n    }\n");
        text += "};\n";
    }
    text += "\n#endif\n";
    std::vector<BYTE> out;
    Append(&out, text);
    return out;
}

// The options not named here keep their defaults.
std::vector<BYTE> CArrayFileBytes(const InkPlane& plane, ByteLayout layout, const std::string& name)
{
    return CArrayFileBytes(std::vector<InkPlane>{plane}, CArrayOptions{layout}, name);
}

namespace {

// This and CArrayText share one signature so that IsWholeText can take either as its text
// function.
std::vector<BYTE> XbmText(const InkPlane& plane, const OutputSettings& settings)
{
    return XbmFileBytes(plane, CIdentifierOf(settings.stem));
}

// The C array of the settings' frames, each of them the plane.
std::vector<BYTE> CArrayText(const InkPlane& plane, const OutputSettings& settings)
{
    // A frame count of 0 or less is taken as 1. Copies of one plane are enough here, since the
    // check needs just the all-white and the all-black text.
    return CArrayFramesBytes(std::vector<InkPlane>(static_cast<size_t>(std::max(settings.frames, 1)), plane), settings);
}

// Capitals give -1 like any other character, because ByteList prints its digits in lower case.
int HexValue(BYTE c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The texts of an all-white and of an all-black picture differ only in the
// hex digits whose bits are pixels: there the file may hold any digit that
// sets no other bit, elsewhere exactly their byte.
bool IsWholeText(const WrittenFile& file, const OutputSettings& settings,
                 std::vector<BYTE> (*text)(const InkPlane&, const OutputSettings&))
{
    const SIZE size = settings.size;
    // Refused before the sizes are turned into size_t, where a negative one would become huge.
    if (size.cx <= 0 || size.cy <= 0)
        return false;
    InkPlane plane{size.cx, size.cy, std::vector<BYTE>(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy), 0)};
    // A byte prints as four characters whatever its value, so the length of the text doesn't
    // depend on the pixels and can be compared before anything is read.
    const std::vector<BYTE> white = text(plane, settings);
    if (white.size() != file.length)
        return false;
    std::fill(plane.ink.begin(), plane.ink.end(), BYTE(1));
    const std::vector<BYTE> black = text(plane, settings);
    if (black.size() != white.size())
        return false;
    std::vector<BYTE> chunk(size_t{1} << 16);
    for (size_t at = 0; at < white.size();) {
        // A read may return less than asked; the loop goes on from where it ended, and a read of
        // nothing means the file is too short.
        const size_t got = file.ReadAt(at, chunk.data(), std::min(chunk.size(), white.size() - at));
        if (got == 0)
            return false;
        for (size_t i = 0; i < got; ++i, ++at) {
            // w ^ b holds the bits of this digit that are pixels. A row of 10 pixels, leftmost on
            // top, ends in 0x00 when white and 0xc0 when black: for the first digit the mask is c,
            // so 0, 4, 8 and c pass while 5 fails on its bit 1. The second digit is 0 in both
            // texts and must be 0 in the file.
            const int w = HexValue(white[at]), b = HexValue(black[at]), c = HexValue(chunk[i]);
            if (white[at] == black[at] ? chunk[i] != white[at]
                                       : w < 0 || b < 0 || c < 0 || (c & ~(w ^ b)) != (w & ~(w ^ b)))
                return false;
        }
    }
    return true;
}

}  // namespace

std::vector<BYTE> XbmOutputBytes(const GrayView& image, const OutputSettings& settings)
{
    return XbmText(InkOf(image), settings);
}

// Writes one frame whatever settings.frames says; a run of frames goes through CArrayFramesBytes.
std::vector<BYTE> CArrayOutputBytes(const GrayView& image, const OutputSettings& settings)
{
    return CArrayFramesBytes({InkOf(image)}, settings);
}

// The list must not be empty, as CArrayFileBytes reads its first frame.
std::vector<BYTE> CArrayFramesBytes(const std::vector<InkPlane>& frames, const OutputSettings& settings)
{
    return CArrayFileBytes(frames, CArrayOptions{settings.bytes, settings.bInverted, settings.bProgmem},
                           CIdentifierOf(settings.stem));
}

std::vector<BYTE> RawOutputBytes(const GrayView& image, const OutputSettings& settings)
{
    return PackedBits(InkOf(image), settings.bytes);
}

// An empty list gives no bytes, unlike the C array, which needs a frame.
std::vector<BYTE> RawFramesBytes(const std::vector<InkPlane>& frames, const OutputSettings& settings)
{
    return PackedFrames(frames, settings.bytes);
}

bool IsWholeXbm(const WrittenFile& file, const OutputSettings& settings)
{
    return IsWholeText(file, settings, XbmText);
}

bool IsWholeCArray(const WrittenFile& file, const OutputSettings& settings)
{
    return IsWholeText(file, settings, CArrayText);
}

// Raw bytes have no fixed part to compare, so the length alone decides: three frames of 128 x 64
// in rows must be 3 * 1024 = 3072 bytes.
bool IsWholeRaw(const WrittenFile& file, const OutputSettings& settings)
{
    return file.length == static_cast<std::uint64_t>(std::max(settings.frames, 1)) *
                              PackedLength(settings.size.cx, settings.size.cy, settings.bytes);
}
