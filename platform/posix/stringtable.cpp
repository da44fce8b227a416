// The string table in the language of the user's messages: the locale of
// LC_ALL, LC_MESSAGES or LANG, the first that is set, as the C library
// chooses it. A table for the language and territory comes first, then
// one for the language alone ("de_AT" reads "de"), then English, which is
// also what "C" and "POSIX" read.
#include <cstdlib>

#include "platform/stringtable.h"

namespace {

std::string messagesLocale()
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        if (value && *value) {
            std::string locale = value;
            // The code set and the modifier do not choose the language.
            return locale.substr(0, locale.find_first_of(".@"));
        }
    }
    return "";
}

const char *find(const std::string &locale, int id)
{
    for (std::size_t i = 0; i < kStringResourceCount; ++i)
        if (kStringResources[i].id == id && locale == kStringResources[i].locale) return kStringResources[i].text;
    return nullptr;
}

} // namespace

std::string LoadStr(int id)
{
    const std::string locale = messagesLocale();
    const std::string language = locale.substr(0, locale.find('_'));
    for (const std::string &candidate : {locale, language, std::string()})
        if (const char *text = find(candidate, id)) return text;
    return {};
}

std::string EnglishText(const std::string &text)
{
    for (std::size_t i = 0; i < kStringResourceCount; ++i)
        if (text == kStringResources[i].text)
            if (const char *english = find("", kStringResources[i].id)) return english;
    return text;
}
