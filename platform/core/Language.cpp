#include "platform/core/Language.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <libintl.h>
#include <locale.h>
#include <unistd.h>

namespace {

// "en_GB.UTF-8@euro" names "en"; "C", "POSIX" and "C.UTF-8" name no language.
std::string LanguageOf(const std::string& locale)
{
    const std::string name = locale.substr(0, locale.find_first_of("_.@"));
    return name == "C" || name == "POSIX" ? std::string() : name;
}

const char* Env(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

std::string ChooseLanguage(const std::vector<std::string>& available, const std::string& fallback)
{
    const char* locale = Env("LC_ALL");
    if (!locale)
        locale = Env("LC_MESSAGES");
    if (!locale)
        locale = Env("LANG");
    // As for gettext, LANGUAGE counts only where a locale other than C is set.
    if (!locale || LanguageOf(locale).empty())
        return {};
    std::string list = Env("LANGUAGE") ? Env("LANGUAGE") : "";
    list += std::string(":") + locale;
    bool namedAny = false;
    for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(':', start), list.size());
        const std::string language = LanguageOf(list.substr(start, end - start));
        start = end + 1;
        if (language.empty())
            continue;
        namedAny = true;
        for (const std::string& a : available)
            if (a == language)
                return a;
    }
    return namedAny ? fallback : std::string();
}

// GNU gettext's count of catalogue changes (see Open).
extern "C" int _nl_msg_cat_cntr;

void CMessageCatalog::Open(const std::string& domain, const std::string& localeDir, const std::string& language)
{
    m_domain = domain;
    m_language = language;
    if (language.empty())
        return;
    // gettext reads the language from LANGUAGE, and only outside the C
    // locale; the messages category is set to a locale every system has.
    setenv("LANGUAGE", language.c_str(), 1);
    // Messages and the characters they are written in: the environment's
    // locale where it is installed, else one that every system has. The
    // system's own messages (strerror) come out in UTF-8 too.
    for (int category : {LC_MESSAGES, LC_CTYPE}) {
        const char* current = std::setlocale(category, nullptr);
        if (current && std::string(current) != "C" && std::string(current) != "POSIX")
            continue;
        const char* chosen = std::setlocale(category, "");
        if (!chosen || std::string(chosen) == "C" || std::string(chosen) == "POSIX")
            std::setlocale(category, "C.UTF-8");
    }
    bindtextdomain(domain.c_str(), localeDir.c_str());
    bind_textdomain_codeset(domain.c_str(), "UTF-8");
    // gettext answers from the translations it has found so far; a language
    // chosen again (a second catalogue, a test's switch) must be looked up
    // anew, as GNU gettext's manual has it.
    ++_nl_msg_cat_cntr;
    if (!m_locale)
        m_locale = newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
}

CMessageCatalog::~CMessageCatalog()
{
    if (m_locale)
        freelocale(m_locale);
}

const char* CMessageCatalog::Translate(const char* text) const
{
    if (m_language.empty() || !text || !*text)
        return text;
    if (!m_locale)
        return dgettext(m_domain.c_str(), text);
    const locale_t previous = uselocale(m_locale);
    const char* translated = dgettext(m_domain.c_str(), text);
    uselocale(previous);
    return translated;
}

std::string LocaleDirectory()
{
    if (const char* dir = Env("NIMARU_LOCALEDIR"))
        return dir;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    self[n] = '\0';
    // Installed, the catalogues lie where the install put them; in the build
    // tree, in its locale folder beside the programs' folders.
    const std::filesystem::path folder = std::filesystem::path(self).parent_path();
    const std::filesystem::path installed = (folder / NIMARU_RELATIVE_LOCALEDIR).lexically_normal();
    const std::filesystem::path built = (folder / ".." / "locale").lexically_normal();
    std::error_code error;
    if (!std::filesystem::is_directory(installed, error) && std::filesystem::is_directory(built, error))
        return built.string();
    return installed.string();
}
