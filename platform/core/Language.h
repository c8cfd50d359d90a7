// The language the program speaks, from the environment as GNU gettext reads
// it, and its texts through a gettext message catalogue.
#pragma once

#include <locale.h>
#include <string>
#include <vector>

// The language the environment asks for, in gettext's order (LANGUAGE, a
// colon-separated list, then LC_ALL, LC_MESSAGES, LANG): the first of
// available that it names ("en_GB.UTF-8" names "en"); "" for the C or POSIX
// locale or nothing set (each program says which language that is: the
// dialog's English, the converter's own); fallback when it names only
// languages that are not available.
std::string ChooseLanguage(const std::vector<std::string>& available, const std::string& fallback);

// One gettext domain in one chosen language. Texts without a translation,
// and every text when the language is "", come back as they were given.
class CMessageCatalog {
public:
    CMessageCatalog() = default;
    CMessageCatalog(const CMessageCatalog&) = delete;
    CMessageCatalog& operator=(const CMessageCatalog&) = delete;
    ~CMessageCatalog();
    // localeDir holds LANGUAGE/LC_MESSAGES/domain.mo.
    void Open(const std::string& domain, const std::string& localeDir, const std::string& language);
    const char* Translate(const char* text) const;
    const std::string& Language() const { return m_language; }

private:
    std::string m_domain;
    std::string m_language;
    // The catalogue is looked up in a locale of its own: the process's may be
    // set to C later (a toolkit's start sets it from the environment), and
    // gettext gives the texts as written in the C locale.
    locale_t m_locale = locale_t(0);
};

// Where the catalogues are: $NIMARU_LOCALEDIR when set, else the installed
// locale folder beside the program's own folder (bin/../share/locale), or,
// where there is none, the build tree's (app/../locale).
std::string LocaleDirectory();
