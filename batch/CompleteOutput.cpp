#include "batch/CompleteOutput.h"

#include "batch/Texts.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSide = 256;
constexpr std::uint64_t kMonoRowsBytes = kSide / 8 * kSide;  // 1-bit rows of 32 bytes, no padding needed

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
bool IsWholeBmp(const unsigned char* h, size_t n, std::uint64_t length)
{
    if (n < 62 || h[0] != 'B' || h[1] != 'M')
        return false;
    const std::uint32_t fileSize = Little32(h + 2), offBits = Little32(h + 10), infoSize = Little32(h + 14);
    const auto width = static_cast<std::int32_t>(Little32(h + 18));
    const auto height = static_cast<std::int32_t>(Little32(h + 22));
    const unsigned planes = h[26] | h[27] << 8, bits = h[28] | h[29] << 8;
    const std::uint32_t compression = Little32(h + 30), imageSize = Little32(h + 34);
    return fileSize == length && infoSize >= 40 && width == kSide && (height == kSide || height == -kSide) &&
           planes == 1 && bits == 1 && compression == 0 && (imageSize == 0 || imageSize == kMonoRowsBytes) &&
           offBits >= 14 + static_cast<std::uint64_t>(infoSize) && offBits + kMonoRowsBytes <= length;
}

// "P4", the width and the height, each after white space and comments, then
// one white space character and exactly the rows.
bool IsWholePbm(const unsigned char* h, size_t n, std::uint64_t length)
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
    return width == kSide && height == kSide && i + 1 + kMonoRowsBytes == length;
}

// The signature, IHDR first and of 256 x 256, and IEND as the last chunk.
bool IsWholePng(int fd, const unsigned char* h, size_t n, std::uint64_t length)
{
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static constexpr unsigned char kIhdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    static constexpr unsigned char kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    if (n < 24 || length < 8 + 25 + 12 || std::memcmp(h, kSignature, 8) != 0 || std::memcmp(h + 8, kIhdr, 8) != 0 ||
        Big32(h + 16) != kSide || Big32(h + 20) != kSide)
        return false;
    unsigned char end[12];
    return ReadAt(fd, end, sizeof end, static_cast<off_t>(length - sizeof end)) == sizeof end &&
           std::memcmp(end, kIend, sizeof end) == 0;
}

}  // namespace

std::string WhyIncomplete(const CString& strPath, ImageFileKind kind)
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
    switch (kind) {
    case ImageFileKind::Bmp:
        whole = IsWholeBmp(head, n, length);
        break;
    case ImageFileKind::Pbm:
        whole = IsWholePbm(head, n, length);
        break;
    case ImageFileKind::Png:
        whole = IsWholePng(fd, head, n, length);
        break;
    default:
        whole = true;  // no output of its own to check
        break;
    }
    ::close(fd);
    if (whole)
        return {};
    return Fmt(Tr("it is not a complete 256 x 256 %s file (cut short or another picture)"), FormatOfKind(kind)->name);
}
