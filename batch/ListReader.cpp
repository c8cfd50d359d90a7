#include "batch/ListReader.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace {

// A name ends: the carriage return of a line written on Windows goes, and
// what is left must fit a path.
bool Finish(std::string* pName, bool bNull, const std::function<void(std::string&&)>& take)
{
    if (!bNull && !pName->empty() && pName->back() == '\r')
        pName->pop_back();
    if (pName->size() > kLongestListedName)
        return false;
    if (!pName->empty())
        take(std::move(*pName));
    pName->clear();
    return true;
}

}  // namespace

ListFault ReadNames(std::FILE* in, bool bNull, const std::function<void(std::string&&)>& take)
{
    const char end = bNull ? '\0' : '\n';
    // One carriage return may follow the longest name on a line.
    const std::size_t longest = kLongestListedName + (bNull ? 0 : 1);
    std::string name;
    std::size_t line = 1;
    char buffer[16384];
    try {
        for (;;) {
            const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
            if (n == 0) {
                if (std::ferror(in))
                    return {ListFault::ReadFailed, line, errno};
                break;
            }
            for (std::size_t at = 0; at < n;) {
                const char* stop = static_cast<const char*>(std::memchr(buffer + at, end, n - at));
                const std::size_t piece = stop ? static_cast<std::size_t>(stop - (buffer + at)) : n - at;
                // A list from find -print0 read line by line would be one name.
                if (!bNull && std::memchr(buffer + at, '\0', piece))
                    return {ListFault::NulInLine, line};
                if (name.size() + piece > longest)
                    return {ListFault::TooLong, line};
                name.append(buffer + at, piece);
                at += piece;
                if (stop) {
                    ++at;
                    if (!Finish(&name, bNull, take))
                        return {ListFault::TooLong, line};
                    ++line;
                }
            }
        }
        if (!Finish(&name, bNull, take))
            return {ListFault::TooLong, line};
    } catch (const std::bad_alloc&) {
        return {ListFault::OutOfMemory, line};
    }
    return {};
}
