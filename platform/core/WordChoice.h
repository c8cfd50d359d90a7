// A command line's choice among fixed words, each with its value.
#pragma once

#include <cstddef>
#include <cstring>
#include <utility>

// Sets *pValue to the value of the word text is; false when it is none.
template <class T, std::size_t N>
bool ReadWord(const char* text, const std::pair<const char*, T> (&words)[N], T* pValue)
{
    for (const auto& [word, value] : words)
        if (std::strcmp(text, word) == 0) {
            *pValue = value;
            return true;
        }
    return false;
}
