/*
 * Searches a folder by taking all matches at once and then stepping through that list. FindFile
 * splits the pattern into folder and name, fills a Search with one Entry per match and stores it
 * in m_search; FindNextFile moves the position, and the accessors read the entry there through
 * CurrentEntry. FindNextFile must therefore run once before the accessors give anything. Changes
 * in the folder after FindFile do not show in the results.
 */
#include "platform/core/CFileFind.h"
#include "platform/core/Direct.h"

#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

int _mkdir(const char* dirname)
{
    return ::mkdir(dirname, 0777) == 0 ? 0 : -1;
}

bool MatchesWildcard(const char* name, const char* pattern)
{
    // The loop below would demand a dot, so a name such as README needs this case.
    if (std::string_view(pattern) == "*.*")
        return true;
    // Iterative matching with one backtrack point for the last star.
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*name) {
        if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (*pattern == '*') {
            starP = pattern++;
            starN = name;
        } else if (starP) {
            // On a mismatch the last star takes one more character and the rest of the pattern is
            // tried again. For "abcbc" against "*bc", the star first takes "a", "bc" matches too
            // early, and the retries end with the star holding "abc". Earlier stars need no retry,
            // since the last one can absorb whatever they would.
            pattern = starP + 1;
            name = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match nothing: "ab" fits "ab**", but not "ab?".
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

struct CFileFind::Entry {
    std::string name;
    bool directory = false;
    bool link = false;
    unsigned long long size = 0;
    std::time_t created = 0;
};

struct CFileFind::Search {
    std::string folder;  // with its trailing separator, or empty for the current folder
    std::vector<Entry> entries;
    size_t current = 0;  // 1 + index of the current match; 0 before the first
};

namespace {

// If both statx calls fail, say because the file vanished after it was listed, the entry keeps its
// defaults: no folder, size 0, time 0.
CFileFind::Entry Describe(const std::string& folder, const std::string& name)
{
    CFileFind::Entry e;
    e.name = name;
    const std::string path = folder + name;
    struct stat lst {};
    // Asked separately because the first statx below follows links and so cannot tell that the
    // name is one.
    if (::lstat(path.c_str(), &lst) == 0)
        e.link = S_ISLNK(lst.st_mode);
    struct statx sx {};
    // Follow links, so a link to a folder is a folder; a broken link stays a link.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0 ||
        ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        e.directory = S_ISDIR(sx.stx_mode);
        e.size = e.directory ? 0 : sx.stx_size;
        e.created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
    }
    return e;
}

bool HasWildcard(const std::string& s)
{
    return s.find_first_of("*?") != std::string::npos;
}

}  // namespace

CFileFind::CFileFind() = default;
CFileFind::~CFileFind() = default;

BOOL CFileFind::FindFile(LPCSTR pstrName)
{
    // The old matches go first, so a failed search leaves none of them behind.
    Close();
    const std::string pattern = pstrName ? pstrName : "*.*";
    const size_t slash = pattern.rfind('/');
    auto search = std::make_unique<Search>();
    search->folder = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    const std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (namePattern.empty())
        return FALSE;

    if (!HasWildcard(namePattern)) {
        struct stat st {};
        // lstat lets a broken link count as found.
        if (::lstat((search->folder + namePattern).c_str(), &st) != 0)
            return FALSE;
        search->entries.push_back(Describe(search->folder, namePattern));
    } else {
        DIR* dir = ::opendir(search->folder.empty() ? "." : search->folder.c_str());
        if (!dir)
            return FALSE;
        while (const dirent* d = ::readdir(dir))
            if (MatchesWildcard(d->d_name, namePattern.c_str()))
                search->entries.push_back(Describe(search->folder, d->d_name));
        ::closedir(dir);
    }
    if (search->entries.empty())
        return FALSE;
    m_search = std::move(search);
    return TRUE;
}

// With three matches the calls return TRUE, TRUE, FALSE, and the third still lands on the last
// match. A loop must therefore handle the current match before it acts on FALSE. Further calls
// return FALSE and stay there.
BOOL CFileFind::FindNextFile()
{
    if (!m_search || m_search->current >= m_search->entries.size())
        return FALSE;
    ++m_search->current;
    return m_search->current < m_search->entries.size();
}

void CFileFind::Close()
{
    m_search.reset();
}

// Before the first FindNextFile the accessors answer as for nothing.
const CFileFind::Entry* CFileFind::CurrentEntry() const
{
    return m_search && m_search->current ? &m_search->entries[m_search->current - 1] : nullptr;
}

CString CFileFind::GetFilePath() const
{
    const Entry* e = CurrentEntry();
    return e ? CString(m_search->folder + e->name) : CString();
}

CString CFileFind::GetFileName() const
{
    const Entry* e = CurrentEntry();
    return e ? CString(e->name) : CString();
}

BOOL CFileFind::IsDirectory() const
{
    return MatchesMask(FILE_ATTRIBUTE_DIRECTORY);
}

BOOL CFileFind::IsDots() const
{
    const CString name = GetFileName();
    return IsDirectory() && (name == "." || name == "..");
}

// One shared bit is enough. A link to a folder carries 0x0010 and 0x0400, so either mask matches
// it; anything that is not a folder carries FILE_ATTRIBUTE_NORMAL.
BOOL CFileFind::MatchesMask(DWORD dwMask) const
{
    const Entry* e = CurrentEntry();
    if (!e)
        return FALSE;
    DWORD attributes = e->directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    if (e->link)
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return (attributes & dwMask) != 0;
}

ULONGLONG CFileFind::GetLength() const
{
    const Entry* e = CurrentEntry();
    return e ? e->size : 0;
}

// refTime is left untouched when there is no current match.
BOOL CFileFind::GetCreationTime(CTime& refTime) const
{
    const Entry* e = CurrentEntry();
    if (!e)
        return FALSE;
    refTime = CTime(e->created);
    return TRUE;
}
