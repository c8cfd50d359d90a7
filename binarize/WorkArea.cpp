/*
 * Turns the text of a size or a fit into values, taking a size only when both its sides parse
 * completely.
 */
#include "binarize/WorkArea.h"

#include "platform/core/WordChoice.h"

#include <charconv>
#include <cstring>

namespace {

bool ReadSide(const char* first, const char* last, int* pSide)
{
    int value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // from_chars stops quietly at the first non-digit, so "12a" gives 12 and only the ptr test
    // refuses it.
    if (ec != std::errc() || ptr != last || ptr == first || value < 1 || value > kMaxWorkSide)
        return false;
    *pSide = value;
    return true;
}

}  // namespace

bool ReadWorkSize(const char* text, WorkArea* pArea)
{
    const char* x = std::strpbrk(text, "xX");
    int width = 0, height = 0;
    // In "640x480x2" the second x is left to the height, which then fails.
    if (!x || !ReadSide(text, x, &width) || !ReadSide(x + 1, text + std::strlen(text), &height))
        return false;
    pArea->width = width;
    pArea->height = height;
    return true;
}

bool ReadFitMode(const char* text, FitMode* pFit)
{
    static constexpr std::pair<const char*, FitMode> kFits[] = {
        {"contain", FitMode::Contain}, {"fill", FitMode::Fill}, {"stretch", FitMode::Stretch}};
    return ReadWord(text, kFits, pFit);
}
