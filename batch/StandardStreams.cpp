/*
 * Reads a picture from standard input and writes one to standard output. The reader is chosen by
 * the first bytes, which a pipe cannot take back, so they are handed on: in front of a stream, or
 * to the format's spool. Reading and writing return an empty string on success and otherwise a
 * sentence for the user.
 */
#include "batch/StandardStreams.h"
#include "batch/Texts.h"

#include "imagefile/BmpFile.h"
#include "imagefile/JpegFile.h"
#include "imagefile/PngFile.h"
#include "imagefile/Refusals.h"

#include "platform/core/CReplacingFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Standard input with the bytes already taken from it put back in front.
struct PrefixedInput {
    unsigned char prefix[kSniffedBytes];
    size_t length = 0;
    size_t taken = 0;
};

// Serves the prefix first and the descriptor after it, never both in one call: with 8 bytes in
// front and room for 4096, the first call returns 8 and the next one reads. 0 means the end and -1
// an error.
ssize_t ReadPrefixed(void* cookie, char* buffer, size_t size)
{
    auto* in = static_cast<PrefixedInput*>(cookie);
    if (in->taken < in->length) {
        const size_t n = std::min(size, in->length - in->taken);
        std::memcpy(buffer, in->prefix + in->taken, n);
        in->taken += n;
        return static_cast<ssize_t>(n);
    }
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// A pipe may deliver 3 bytes and then 5 where 8 are wanted, so one read is not enough. A count
// below n means the input ended or failed; the two are not told apart here.
size_t ReadUpTo(int fd, unsigned char* p, size_t n)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd, p + done, n - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

}  // namespace

// Belongs before any other file is opened: with descriptor 1 closed, the next file opened could
// get that number and receive what is meant for standard output.
bool OpenClosedStandardStreams()
{
    // Lower numbers are open by the time a number is checked, so open()
    // gives exactly the closed one.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF &&
            ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd)
            return false;
    return true;
}

std::string ReadStandardInput(IRowSink* pSink, const ReadLimits& limits, ReadReport* pReport)
{
    PrefixedInput in;
    in.length = ReadUpTo(STDIN_FILENO, in.prefix, sizeof in.prefix);
    const FileFormat* format = FormatOfContent(in.prefix, in.length);
    if (format && format->streamStream) {
        // The stream holds a pointer to the local prefix, so it is closed before this function
        // returns. Having no close callback, it leaves descriptor 0 open.
        FILE* stream = fopencookie(&in, "r", cookie_io_functions_t{ReadPrefixed, nullptr, nullptr, nullptr});
        if (!stream)
            return Fmt(Tr("cannot read standard input: %s"), std::strerror(errno));
        const ReadProblem problem = format->streamStream(stream, pSink, limits, pReport);
        std::fclose(stream);
        return problem == ReadProblem::None ? std::string() : DescribeRefusal(format->kind, *pReport);
    }
    // A format that cannot read from a stream needs a file with a path, so the input is first
    // copied whole to a descriptor.
    if (format && format->spool && format->streamFile) {
        const int fd = format->spool(STDIN_FILENO, in.prefix, in.length, limits, pReport);
        if (fd < 0 && pReport->problem == ReadProblem::TooMuchMemory)
            return Fmt(Tr("standard input is kept whole to read its %s data, which with its conversion needs more "
                          "than the limit of %s (--max-memory)"),
                       format->name, BytesApart(pReport->limit, pReport->limit, Tr).second.c_str());
        if (fd < 0)
            return Fmt(Tr("cannot read standard input: %s"), std::strerror(pReport->osError));
        // This path names the open descriptor, which must therefore stay open until the reading is
        // done.
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        const ReadProblem problem = format->StreamFile(path.c_str(), pSink, limits, pReport);
        ::close(fd);
        return problem == ReadProblem::None ? std::string() : DescribeRefusal(format->kind, *pReport);
    }
    return Fmt(Tr("standard input holds no %s data"), FormatNamesText(FormatRole::Read, Tr(", "), Tr(" or ")).c_str());
}

bool NamesATerminal(const CString& strPath)
{
    if (strPath == kStandardStream)
        return ::isatty(STDOUT_FILENO) != 0;
    // A path that stands for a descriptor already open is answered by that descriptor, without
    // opening anything.
    if (const int fd = CReplacingFile::DescriptorNamedBy(strPath); fd >= 0)
        return ::isatty(fd) != 0;
    struct stat st {};
    // Only a character device can be a terminal, so a FIFO or a regular file is never opened just
    // to ask.
    if (::stat(strPath, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // Opening a terminal without O_NOCTTY could make it this process's own.
    const int fd = ::open(strPath, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    return terminal;
}

namespace {

std::string WriteWhole(const std::vector<BYTE>& bytes)
{
    size_t done = 0;
    // One write may take only a part: of 100000 bytes perhaps 65536, and the next round continues
    // with the other 34464.
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes ends the loop too, or it could go round forever. It sets no errno, so
        // a full device is named as the reason.
        if (n <= 0)
            return Fmt(Tr("cannot write standard output: %s"), std::strerror(n < 0 ? errno : ENOSPC));
        done += static_cast<size_t>(n);
    }
    return {};
}

}  // namespace

std::string WriteStandardOutput(const FileFormat& format, const GrayView& work, const OutputSettings& settings)
{
    return WriteWhole(format.output.fileBytes(work, settings));
}

std::string WriteStandardOutput(const FileFormat& format, const std::vector<InkPlane>& frames,
                                const OutputSettings& settings)
{
    // Asked before anything is encoded, so a refusal leaves standard output untouched.
    if (!format.output.TakesFrames())
        return Tr("unexpected error: the output's format holds one picture");
    return WriteWhole(format.output.framesBytes(frames, settings));
}
