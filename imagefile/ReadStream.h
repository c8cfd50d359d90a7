// A file opened for a decoding library that reads it through stdio.
#pragma once

#include "imagefile/InputRule.h"
#include "imagefile/ReadLimits.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <unistd.h>

// libjpeg asks for 4 KiB at a time, and so does a stream's default buffer:
// with 16 KiB a photo is read in a quarter of the system calls. A larger
// buffer costs a small file more in fresh pages than it saves in calls.
// (glibc ignores the size asked for unless the buffer is given.)
class CReadStream {
public:
    // Opened through the input rule (a regular file, never waiting on a
    // FIFO); the refusal in *pReport when it cannot be.
    CReadStream(const char* pPath, ReadReport* pReport)
    {
        const int fd = OpenInputFile(pPath, pReport);
        m_pFile = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
        if (fd >= 0 && !m_pFile) {
            pReport->osError = errno;
            pReport->problem = ReadProblem::CannotOpen;
            ::close(fd);
        }
        if (m_pFile) {
            m_buffer = std::make_unique<char[]>(kBufferBytes);
            std::setvbuf(m_pFile, m_buffer.get(), _IOFBF, kBufferBytes);
        }
    }
    ~CReadStream()
    {
        if (m_pFile)
            std::fclose(m_pFile);
    }
    CReadStream(const CReadStream&) = delete;
    CReadStream& operator=(const CReadStream&) = delete;

    // nullptr when the file could not be opened; the report says why.
    FILE* get() const { return m_pFile; }

private:
    static constexpr size_t kBufferBytes = 16 << 10;
    std::unique_ptr<char[]> m_buffer;  // outlives the stream: closed first
    FILE* m_pFile = nullptr;
};

// The named file opened for a reader of streams, and decode(file) called on
// it; a file that cannot be opened is refused with the input rule's reason.
template <class Decode>
ReadProblem DecodeNamedFile(const char* pPath, ReadReport* pReport, Decode decode)
{
    const CReadStream file(pPath, pReport);
    if (!file.get())
        return pReport->problem;
    return decode(file.get());
}
