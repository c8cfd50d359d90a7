/*
 * Reads an existing output by position for the judges of completeness, and turns a run's words and
 * names into settings. ReadAt uses pread, so it does not move the descriptor's file position.
 */
#include "imagefile/OutputSettings.h"

#include "imagefile/FileNames.h"
#include "platform/core/WordChoice.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

size_t WrittenFile::ReadAt(std::uint64_t offset, void* p, size_t n) const
{
    size_t done = 0;
    while (done < n) {
        const ssize_t got =
            ::pread(fd, static_cast<unsigned char*>(p) + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // The end of the file and a read error both end the loop; the caller sees only a count
        // below n.
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

bool WrittenFile::EndsWith(const void* pEnd, size_t n) const
{
    unsigned char end[16];
    // The length is compared before the subtraction, which would wrap round for a file shorter
    // than n. An ending longer than the 16-byte buffer gives false.
    return n <= sizeof end && length >= n && ReadAt(length - n, end, n) == n && std::memcmp(end, pEnd, n) == 0;
}

bool ReadByteLayout(const char* text, ByteLayout* pLayout)
{
    return ReadWord(text, kByteLayoutWords, pLayout);
}

std::string OutputStem(const CString& strName)
{
    const int dot = EndingDot(strName);
    const CString name = dot >= 0 ? strName.Left(dot) : strName;
    return name.Mid(name.ReverseFind('/') + 1).str();
}
