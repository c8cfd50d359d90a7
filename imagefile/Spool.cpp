#include "imagefile/Spool.h"

#include "imagefile/MemoryBudget.h"
#include "platform/core/TemporaryFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The copy may hold what a user piped in, so it is the user's alone,
// whatever the umask; a named one leaves no name behind once open.
int CreateUnnamedFile()
{
    const char* env = std::getenv("TMPDIR");
    CString folder = env && *env ? env : "/tmp";
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '/')
        folder += '/';
    CString named;
    const int fd = OpenTemporaryFile(folder, 0600, &named);
    if (fd >= 0 && !named.IsEmpty())
        ForgetTemporaryName(named, true);
    return fd;
}

bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t done = ::write(fd, p, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

}  // namespace

int SpoolToTemporaryFile(int fdFrom, const void* pPrefix, size_t nPrefix, SpoolPlan plan)
{
    const int fd = CreateUnnamedFile();
    if (fd < 0)
        return -1;
    // Offset of the next byte of the stream; the prefix is its start.
    unsigned long long at = 0;
    const unsigned long long end = plan.End();
    const auto keep = [&](const char* p, size_t n) {
        // The part of [at, at + n) that the plan keeps is written where it lies.
        const unsigned long long from = at, to = std::min<unsigned long long>(at + n, end);
        at += n;
        for (const SpoolPlan::Range& range : {plan.head, plan.middle, plan.tail}) {
            const unsigned long long first = std::max(from, range.first), last = std::min(to, range.last);
            if (first >= last)
                continue;
            if (::lseek(fd, static_cast<off_t>(first), SEEK_SET) < 0 ||
                !WriteAll(fd, p + (first - from), static_cast<size_t>(last - first)))
                return false;
        }
        return true;
    };
    bool ok = keep(static_cast<const char*>(pPrefix), nPrefix);
    char buffer[65536];
    while (ok && at < end) {
        const ssize_t n =
            ::read(fdFrom, buffer, static_cast<size_t>(std::min<unsigned long long>(sizeof buffer, end - at)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = keep(buffer, static_cast<size_t>(n));
    }
    // A hole before the end is part of the file's length, as in the stream.
    if (ok && ::ftruncate(fd, static_cast<off_t>(std::min(at, end))) != 0)
        ok = false;
    if (!ok || ::lseek(fd, 0, SEEK_SET) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int SpoolStream(int fdFrom, const void* pPrefix, size_t nPrefix, SpoolPlan plan, ReadReport* pReport)
{
    const int fd = SpoolToTemporaryFile(fdFrom, pPrefix, nPrefix, plan);
    if (fd < 0) {
        pReport->osError = errno;
        pReport->problem = ReadProblem::ReadFailed;
    }
    return fd;
}

int SpoolWholeStream(int fdFrom, const void* pPrefix, size_t nPrefix, const ReadLimits& limits, ReadReport* pReport)
{
    // A stream of any length would fill the temporary folder: it is kept
    // only as far as the memory limit, which the reading of a file held
    // whole could never pass anyway, and one byte more to tell it is longer.
    const unsigned long long beside =
        limits.pConversion && limits.pConversion->HasBudget() ? limits.pConversion->Bytes() : 0;
    const unsigned long long room = limits.maxMemory > beside ? limits.maxMemory - beside : 0;
    SpoolPlan plan;
    plan.head.last = room < ULLONG_MAX ? room + 1 : room;
    const int fd = SpoolStream(fdFrom, pPrefix, nPrefix, plan, pReport);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || static_cast<unsigned long long>(st.st_size) <= room)
        return fd;
    ::close(fd);
    pReport->problem = ReadProblem::TooMuchMemory;
    pReport->amount = static_cast<unsigned long long>(st.st_size);
    pReport->beside = beside;
    pReport->limit = limits.maxMemory;
    return -1;
}
