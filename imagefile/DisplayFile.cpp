#include "imagefile/DisplayFile.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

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
        for (int x = 0; x < size.cx; ++x, p += image.pixelStep)
            plane.ink[static_cast<size_t>(y) * static_cast<size_t>(size.cx) + x] = p[0] == 0;
    }
    return plane;
}

namespace {

// The number of bytes a w x h picture packs into.
std::uint64_t PackedLength(int w, int h, ByteLayout layout)
{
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

std::vector<BYTE> PackedBits(const InkPlane& plane, ByteLayout layout)
{
    const int w = plane.width, h = plane.height;
    std::vector<BYTE> out(static_cast<size_t>(PackedLength(w, h, layout)), 0);
    switch (layout) {
    case ByteLayout::Pages:
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (plane.Black(x, y))
                    out[static_cast<size_t>(y / 8) * static_cast<size_t>(w) + x] |= BYTE(1u << (y % 8));
        return out;
    case ByteLayout::RowsMsb:
    case ByteLayout::RowsLsb:
        break;  // rows, below
    }
    const size_t rowBytes = static_cast<size_t>((w + 7) / 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (plane.Black(x, y))
                out[static_cast<size_t>(y) * rowBytes + x / 8] |=
                    BYTE(layout == ByteLayout::RowsMsb ? 0x80u >> (x % 8) : 1u << (x % 8));
    return out;
}

std::string CIdentifierOf(std::string_view stem)
{
    static const char* const kKeywords[] = {
        "auto",     "break",  "case",     "char",   "const",  "continue", "default", "do",     "double",  "else",
        "enum",     "extern", "float",    "for",    "goto",   "if",       "inline",  "int",    "long",    "register",
        "restrict", "return", "short",    "signed", "sizeof", "static",   "struct",  "switch", "typedef", "union",
        "unsigned", "void",   "volatile", "while",  "bool",   "true",     "false",   "class",  "new",     "delete"};
    std::string name;
    for (const char c : stem)
        name +=
            (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) || c == '_' ? c : '_';
    if (name.empty())
        return "bitmap";
    if (std::isdigit(static_cast<unsigned char>(name[0])) ||
        std::find(std::begin(kKeywords), std::end(kKeywords), name) != std::end(kKeywords))
        name = "bitmap_" + name;
    return name;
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
        text += (i % 12 == 0 ? std::string(indent) : std::string(" ")) + item;
        if (i + 1 < bytes.size())
            text += i % 12 == 11 ? ",\n" : ",";
    }
    return text;
}

const char* LayoutWords(ByteLayout layout)
{
    switch (layout) {
    case ByteLayout::RowsMsb:
        return "rows of whole bytes, the leftmost pixel in the most significant bit";
    case ByteLayout::RowsLsb:
        return "rows of whole bytes, the leftmost pixel in the least significant bit";
    case ByteLayout::Pages:
        return "pages of 8 rows, a byte a column, the top row in the least significant bit";
    }
    return "";
}

}  // namespace

std::vector<BYTE> XbmFileBytes(const InkPlane& plane, const std::string& name)
{
    std::vector<BYTE> out;
    Append(&out, "#define " + name + "_width " + std::to_string(plane.width) + "\n#define " + name + "_height " +
                     std::to_string(plane.height) + "\nstatic unsigned char " + name + "_bits[] = {\n" +
                     ByteList(PackedBits(plane, ByteLayout::RowsLsb), "   ") + "};\n");
    return out;
}

std::vector<BYTE> CArrayFileBytes(const InkPlane& plane, ByteLayout layout, const std::string& name)
{
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::vector<BYTE> out;
    Append(&out, "/* " + std::to_string(plane.width) + " x " + std::to_string(plane.height) + " pixels, 1 for black; " +
                     LayoutWords(layout) + ". */\n#include <stdint.h>\n\n#define " + upper + "_WIDTH " +
                     std::to_string(plane.width) + "\n#define " + upper + "_HEIGHT " + std::to_string(plane.height) +
                     "\n\nconst uint8_t " + name + "[] = {\n" + ByteList(PackedBits(plane, layout), "    ") + "\n};\n");
    return out;
}

namespace {

std::vector<BYTE> XbmText(const InkPlane& plane, const OutputSettings& settings)
{
    return XbmFileBytes(plane, CIdentifierOf(settings.stem));
}

std::vector<BYTE> CArrayText(const InkPlane& plane, const OutputSettings& settings)
{
    return CArrayFileBytes(plane, settings.bytes, CIdentifierOf(settings.stem));
}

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
    if (size.cx <= 0 || size.cy <= 0)
        return false;
    InkPlane plane{size.cx, size.cy, std::vector<BYTE>(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy), 0)};
    const std::vector<BYTE> white = text(plane, settings);
    if (white.size() != file.length)
        return false;
    std::fill(plane.ink.begin(), plane.ink.end(), BYTE(1));
    const std::vector<BYTE> black = text(plane, settings);
    if (black.size() != white.size())
        return false;
    std::vector<BYTE> chunk(size_t{1} << 16);
    for (size_t at = 0; at < white.size();) {
        const size_t got = file.ReadAt(at, chunk.data(), std::min(chunk.size(), white.size() - at));
        if (got == 0)
            return false;
        for (size_t i = 0; i < got; ++i, ++at) {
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

std::vector<BYTE> CArrayOutputBytes(const GrayView& image, const OutputSettings& settings)
{
    return CArrayText(InkOf(image), settings);
}

std::vector<BYTE> RawOutputBytes(const GrayView& image, const OutputSettings& settings)
{
    return PackedBits(InkOf(image), settings.bytes);
}

bool IsWholeXbm(const WrittenFile& file, const OutputSettings& settings)
{
    return IsWholeText(file, settings, XbmText);
}

bool IsWholeCArray(const WrittenFile& file, const OutputSettings& settings)
{
    return IsWholeText(file, settings, CArrayText);
}

bool IsWholeRaw(const WrittenFile& file, const OutputSettings& settings)
{
    return file.length == PackedLength(settings.size.cx, settings.size.cy, settings.bytes);
}
