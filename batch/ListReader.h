// Lists of names (--files-from), read with bounds: however long a line or
// however large the list, no more than one name as long as the system allows
// is held beside the names taken.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

// The longest name a list may hold: the system's path limit, less the NUL
// that ends a path.
inline constexpr std::size_t kLongestListedName = PATH_MAX - 1;

struct ListFault {
    enum Kind { None, NulInLine, TooLong, ReadFailed, OutOfMemory } kind = None;
    std::size_t line = 0;  // the line (or the NUL-ended name) it concerns, from 1
    int error = 0;         // the system's error number of a failed read
};

// Hands each name of the list in to take, in order: one per line, or each
// ended by a NUL byte when bNull. Empty names are passed over, and so is a
// carriage return before a newline. Stops at the first fault: a NUL inside a
// line, a name longer than kLongestListedName, a failed read or an
// allocation that failed (take may raise std::bad_alloc too).
ListFault ReadNames(std::FILE* in, bool bNull, const std::function<void(std::string&&)>& take);
