/*
 * Implements slicing, searching, formatting and string table loading on the std::string in m_str.
 * Counts and positions are in bytes, and out-of-range slices are cut to fit instead of failing.
 */
#include "platform/core/CString.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

CString CString::Left(int nCount) const
{
    nCount = std::clamp(nCount, 0, GetLength());
    return CString(m_str.substr(0, static_cast<size_t>(nCount)));
}

CString CString::Right(int nCount) const
{
    nCount = std::clamp(nCount, 0, GetLength());
    return CString(m_str.substr(m_str.size() - static_cast<size_t>(nCount)));
}

CString CString::Mid(int nFirst) const
{
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const
{
    nFirst = std::clamp(nFirst, 0, GetLength());
    // Clamped against what is left after nFirst: Mid(4, 10) of "abcdef" gives "ef".
    nCount = std::clamp(nCount, 0, GetLength() - nFirst);
    return CString(m_str.substr(static_cast<size_t>(nFirst), static_cast<size_t>(nCount)));
}

int CString::Find(char ch, int nStart) const
{
    const char sub[2] = {ch, '\0'};
    // A zero character would form an empty search string, which Find reports as found at nStart.
    return ch == '\0' ? -1 : Find(sub, nStart);
}

int CString::Find(const char* pszSub, int nStart) const
{
    if (!pszSub || nStart < 0 || nStart > GetLength())
        return -1;
    const size_t len = std::strlen(pszSub);
    if (len == 0)
        return nStart;
    for (size_t i = static_cast<size_t>(nStart); i + len <= m_str.size(); ++i)
        if (IsCharStart(i) && m_str.compare(i, len, pszSub) == 0)
            return static_cast<int>(i);
    return -1;
}

int CString::ReverseFind(char ch) const
{
    for (size_t i = m_str.size(); i-- > 0;)
        if (m_str[i] == ch && IsCharStart(i))
            return static_cast<int>(i);
    return -1;
}

CString& CString::MakeLower()
{
    // Only ASCII letters change, whatever the locale, so the bytes of multi-byte UTF-8 characters
    // stay intact.
    for (char& c : m_str)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return *this;
}

void CString::Format(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures. It uses up its argument list, hence the copy.
    const int n = std::vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    if (n < 0) {
        m_str.clear();
    } else {
        // Built apart from m_str, so an argument may point into this very string.
        std::string out(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(out.data(), out.size(), pszFormat, args);
        out.resize(static_cast<size_t>(n));
        m_str = std::move(out);
    }
    va_end(args);
}

namespace {
StringTableLookup g_lookup = nullptr;
}

void SetStringTableLookup(StringTableLookup lookup)
{
    g_lookup = lookup;
}

BOOL CString::LoadString(UINT nID)
{
    const char* text = g_lookup ? g_lookup(nID) : nullptr;
    // An unknown ID empties the string and returns FALSE; an entry with empty text returns TRUE.
    m_str = text ? text : "";
    return text != nullptr;
}
