#include "batch/CompleteOutput.h"

#include "batch/Texts.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes of the rows of a w x h picture, stored stride bytes a row.
std::uint64_t RowsBytes(std::uint64_t stride, int h)
{
    return stride * static_cast<std::uint64_t>(h);
}

std::uint32_t Little32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t Big32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Up to n bytes at offset; how many there were.
size_t ReadAt(int fd, unsigned char* p, size_t n, off_t offset)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, p + done, n - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

// The file and info headers and the two-entry palette.
bool IsWholeBmp(const unsigned char* h, size_t n, std::uint64_t length, SIZE size)
{
    // Rows of 1 bit a pixel, padded to 4 bytes.
    const std::uint64_t rowsBytes = RowsBytes((static_cast<std::uint64_t>(size.cx) + 31) / 32 * 4, size.cy);
    if (n < 62 || h[0] != 'B' || h[1] != 'M')
        return false;
    const std::uint32_t fileSize = Little32(h + 2), offBits = Little32(h + 10), infoSize = Little32(h + 14);
    const auto width = static_cast<std::int32_t>(Little32(h + 18));
    const auto height = static_cast<std::int32_t>(Little32(h + 22));
    const unsigned planes = h[26] | h[27] << 8, bits = h[28] | h[29] << 8;
    const std::uint32_t compression = Little32(h + 30), imageSize = Little32(h + 34);
    return fileSize == length && infoSize >= 40 && width == size.cx && (height == size.cy || height == -size.cy) &&
           planes == 1 && bits == 1 && compression == 0 && (imageSize == 0 || imageSize == rowsBytes) &&
           offBits >= 14 + static_cast<std::uint64_t>(infoSize) && offBits + rowsBytes <= length;
}

// "P4", the width and the height, each after white space and comments, then
// one white space character and exactly the rows.
bool IsWholePbm(const unsigned char* h, size_t n, std::uint64_t length, SIZE size)
{
    if (n < 2 || h[0] != 'P' || h[1] != '4')
        return false;
    size_t i = 2;
    auto space = [&](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    auto number = [&](long* pValue) {
        for (;;) {
            while (i < n && space(h[i]))
                ++i;
            if (i >= n || h[i] != '#')
                break;
            while (i < n && h[i] != '\n' && h[i] != '\r')
                ++i;
        }
        long value = 0;
        const size_t first = i;
        for (; i < n && h[i] >= '0' && h[i] <= '9' && value <= 100000; ++i)
            value = value * 10 + (h[i] - '0');
        *pValue = value;
        return i > first;
    };
    long width = 0, height = 0;
    if (!number(&width) || !number(&height) || i >= n || !space(h[i]))
        return false;
    return width == size.cx && height == size.cy &&
           i + 1 + RowsBytes((static_cast<std::uint64_t>(size.cx) + 7) / 8, size.cy) == length;
}

bool EndsWith(int fd, std::uint64_t length, const void* pEnd, size_t nEnd)
{
    unsigned char end[16];
    return nEnd <= sizeof end && length >= nEnd && ReadAt(fd, end, nEnd, static_cast<off_t>(length - nEnd)) == nEnd &&
           std::memcmp(end, pEnd, nEnd) == 0;
}

// The signature, IHDR first and of the size, and IEND as the last chunk.
bool IsWholePng(int fd, const unsigned char* h, size_t n, std::uint64_t length, SIZE size)
{
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static constexpr unsigned char kIhdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    static constexpr unsigned char kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    if (n < 24 || length < 8 + 25 + 12 || std::memcmp(h, kSignature, 8) != 0 || std::memcmp(h + 8, kIhdr, 8) != 0 ||
        Big32(h + 16) != static_cast<std::uint32_t>(size.cx) || Big32(h + 20) != static_cast<std::uint32_t>(size.cy))
        return false;
    return EndsWith(fd, length, kIend, sizeof kIend);
}

// The text a bitmap for displays begins with that names its size, and the
// end of its array: a file cut short lacks the end.
bool IsWholeText(int fd, const unsigned char* h, size_t n, std::uint64_t length, const std::string& sizeText,
                 std::string_view end = "};\n")
{
    const std::string_view head(reinterpret_cast<const char*>(h), n);
    return head.find(sizeText) != std::string_view::npos && EndsWith(fd, length, end.data(), end.size());
}

}  // namespace

std::string WhyIncomplete(const CString& strPath, ImageFileKind kind, SIZE size, ByteLayout layout, int frames)
{
    struct stat st {};
    if (::stat(strPath, &st) != 0)
        return Fmt(Tr("it cannot be examined: %s"), std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return {};
    if (st.st_size == 0)
        return Tr("it is empty");
    int fd;
    do {
        fd = ::open(strPath, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Fmt(Tr("it cannot be examined: %s"), std::strerror(errno));
    unsigned char head[512];
    const size_t n = ReadAt(fd, head, sizeof head, 0);
    const auto length = static_cast<std::uint64_t>(st.st_size);
    bool whole = false;
    const std::string w = std::to_string(size.cx), h = std::to_string(size.cy);
    switch (kind) {
    case ImageFileKind::Bmp:
        whole = IsWholeBmp(head, n, length, size);
        break;
    case ImageFileKind::Pbm:
        whole = IsWholePbm(head, n, length, size);
        break;
    case ImageFileKind::Png:
        whole = IsWholePng(fd, head, n, length, size);
        break;
    case ImageFileKind::Xbm:
        whole = IsWholeText(fd, head, n, length, "_width " + w + "\n#define ");
        whole = whole && IsWholeText(fd, head, n, length, "_height " + h + "\n");
        break;
    case ImageFileKind::CArray:
        whole = IsWholeText(fd, head, n, length,
                            "/* " + (frames > 1 ? std::to_string(frames) + " frames of " : std::string()) + w + " x " +
                                h + " pixels; ",
                            "};\n\n#endif\n");
        break;
    case ImageFileKind::Raw:
        whole = length == static_cast<std::uint64_t>(frames) *
                              (layout == ByteLayout::Pages
                                   ? RowsBytes(static_cast<std::uint64_t>(size.cx), (size.cy + 7) / 8)
                                   : RowsBytes((static_cast<std::uint64_t>(size.cx) + 7) / 8, size.cy));
        break;
    default:
        whole = true;  // nothing else is written
        break;
    }
    ::close(fd);
    if (whole)
        return {};
    return Fmt(Tr("it is not a complete %d x %d %s file (cut short or another picture)"), static_cast<int>(size.cx),
               static_cast<int>(size.cy), FormatOfKind(kind)->name);
}
