/*
 * Judges an output in two passes: cheap checks by name, then the format's own isComplete on the
 * opened descriptor, whose answer is the result.
 */
#include "batch/CompleteOutput.h"

#include "batch/Texts.h"
#include "platform/core/CReplacingFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool IsCompleteOutput(const CString& strPath, const FileFormat& format, const OutputSettings& settings,
                      std::string* pWhy)
{
    pWhy->clear();
    // Must come before stat: with output redirected to a file, /dev/stdout would pass as a regular
    // file.
    if (CReplacingFile::DescriptorNamedBy(strPath) >= 0)
        return false;
    struct stat st {};
    if (::stat(strPath, &st) != 0) {
        *pWhy = Fmt(Tr("it cannot be examined: %s"), std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode))
        return false;
    if (st.st_size == 0) {
        *pWhy = Tr("it is empty");
        return false;
    }
    int fd;
    do {
        // O_NONBLOCK keeps the open from hanging if the name has become a FIFO since stat.
        fd = ::open(strPath, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *pWhy = Fmt(Tr("it cannot be examined: %s"), std::strerror(errno));
        return false;
    }
    // The length of the file opened, which the name may no longer give.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // A format without isComplete yields false, so its outputs are never skipped.
    const bool whole = regular && format.output.isComplete &&
                       format.output.isComplete(WrittenFile{fd, static_cast<std::uint64_t>(st.st_size)}, settings);
    ::close(fd);
    // Anything no longer regular leaves *pWhy empty, as above.
    if (regular && !whole)
        *pWhy = Fmt(Tr("it is not a complete %d x %d %s file (cut short or another picture)"),
                    static_cast<int>(settings.size.cx), static_cast<int>(settings.size.cy), format.name);
    return whole;
}
