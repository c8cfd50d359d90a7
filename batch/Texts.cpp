/*
 * Looks up the converter's messages in one shared catalogue and formats printf-style text into
 * strings as long as the arguments need.
 */
#include "batch/Texts.h"

#include "platform/core/Language.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

CMessageCatalog& Catalog()
{
    static CMessageCatalog catalog;
    return catalog;
}

}  // namespace

void OpenConverterCatalog()
{
    // English is the source; Japanese has a catalogue; every other language
    // keeps the English texts.
    const std::string language = ChooseLanguage({"ja", "en"}, "en");
    Catalog().Open("nimaru-batch", LocaleDirectory(), language == "ja" ? language : std::string());
}

const char* Tr(const char* text)
{
    return Catalog().Translate(text);
}

std::string Fmt(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // This pass only measures, and it uses up args, so the writing pass needs the copy.
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // The extra byte holds the terminator; a failed or empty format yields an empty string.
    std::vector<char> text(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    return text.data();
}
