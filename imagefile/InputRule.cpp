/*
 * Decides how a named input is read, and opens it. ResolveInputFormat checks the path, opens it
 * through OpenInputFile, reads its first bytes and weighs them against the ending. It closes its
 * descriptor before returning, so a reader has to open the path again. Refusals travel in a
 * ReadReport.
 */
#include "imagefile/InputRule.h"

#include "imagefile/FileNames.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ReadProblem Refuse(ReadReport* pReport, ReadProblem problem, int osError = 0)
{
    pReport->osError = osError;
    return pReport->problem = problem;
}

// What is not a regular file is refused with what it is.
bool RefuseUnlessRegular(const struct stat& st, ReadReport* pReport)
{
    if (S_ISREG(st.st_mode))
        return false;
    pReport->fileType = st.st_mode & S_IFMT;
    Refuse(pReport, ReadProblem::NotAFile);
    return true;
}

}  // namespace

int OpenInputFile(const CString& strPath, ReadReport* pReport)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never
    // come, and a name may have become one since it was planned.
    const int fd = ::open(strPath, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        Refuse(pReport, ReadProblem::CannotOpen, errno);
        return -1;
    }
    struct stat st {};
    // Asks the descriptor, not the path, so the file tested is the one that will be read even if
    // the name was replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        // errno is taken here, before close can overwrite it.
        Refuse(pReport, ReadProblem::CannotOpen, errno);
        ::close(fd);
        return -1;
    }
    if (RefuseUnlessRegular(st, pReport)) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        Refuse(pReport, ReadProblem::CannotOpen, errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

InputFormat ResolveInputFormat(const CString& strPath, FormatRole role)
{
    InputFormat input;
    input.named = FormatOfEnding(strPath);
    ReadReport& refusal = input.refusal;
    // Looked at before it is opened: a FIFO is never opened at all.
    struct stat st {};
    if (::stat(strPath, &st) != 0) {
        Refuse(&refusal, ReadProblem::CannotOpen, errno);
        return input;
    }
    if (RefuseUnlessRegular(st, &refusal))
        return input;
    const int fd = OpenInputFile(strPath, &refusal);
    if (fd < 0)
        return input;
    unsigned char head[kSniffedBytes] = {};
    ssize_t got;
    // Only a read interrupted by a signal is repeated. A short read is accepted, and got says how
    // much of head is filled.
    while ((got = ::pread(fd, head, sizeof head, 0)) < 0 && errno == EINTR) {
    }
    const int readError = errno;
    ::close(fd);
    if (got < 0) {
        Refuse(&refusal, ReadProblem::ReadFailed, readError);
        return input;
    }
    if (got == 0) {
        Refuse(&refusal, ReadProblem::Empty);
        return input;
    }
    input.held = FormatOfContent(head, static_cast<size_t>(got));
    // Content beats the ending even when it does not play the role: a readable ending does not
    // rescue such a file, which is refused as HoldsNotRead.
    const FileFormat* chosen = input.held ? input.held : input.named;
    if (chosen && PlaysRole(*chosen, role))
        input.format = chosen;
    else
        Refuse(&refusal, input.held    ? ReadProblem::HoldsNotRead
                         : input.named ? ReadProblem::NotRead
                                       : ReadProblem::UnknownFormat);
    return input;
}
