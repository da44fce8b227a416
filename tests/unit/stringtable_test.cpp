// The translations of the resource script: every language has every entry,
// with the same place holders, and the user's locale picks the language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>

#include "platform/stringtable.h"
#include "tests/support/environment.h"
#include "tests/support/resource_script.h"

namespace {

// The printf conversions of a text, in order ("%s", "%d", "%%", ...).
std::vector<std::string> conversions(const std::string &text)
{
    std::vector<std::string> found;
    const std::regex conversion(R"(%[-+ #0-9.]*[a-zA-Z%])");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), conversion); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

std::set<int> idsOf(const LanguageTable &table)
{
    std::set<int> ids;
    for (const auto &[id, text] : table.texts)
        ids.insert(id);
    return ids;
}

TEST(StringTableScript, EveryLanguageHasEveryEntryWithTheSamePlaceHolders)
{
    const std::vector<LanguageTable> tables = programStringTables();
    ASSERT_FALSE(tables.empty());
    const LanguageTable &english = tables.front();
    ASSERT_EQ(english.language, "LANG_ENGLISH, SUBLANG_ENGLISH_US") << "the English table comes first";
    // The program's twelve texts and the four dialog captions.
    EXPECT_EQ(idsOf(english), (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 101, 102, 103, 104}));
    EXPECT_EQ(conversions(english.texts.at(9)), std::vector<std::string>{"%s"});

    std::set<std::string> languages;
    for (const LanguageTable &table : tables) {
        SCOPED_TRACE(table.language);
        EXPECT_TRUE(languages.insert(table.language).second) << "two tables for one language";
        EXPECT_EQ(idsOf(table), idsOf(english));
        for (const auto &[id, text] : table.texts) {
            SCOPED_TRACE(id);
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(conversions(text), conversions(english.texts.at(id))) << text;
            // Escapes the C++ table and the resource compiler read alike.
            EXPECT_FALSE(std::regex_search(text, std::regex(R"(\\[^n])"))) << text;
        }
    }
    for (const char *language :
         {"LANG_GERMAN", "LANG_FRENCH", "LANG_SPANISH", "LANG_ITALIAN", "LANG_PORTUGUESE, SUBLANG_PORTUGUESE_BRAZILIAN",
          "LANG_POLISH", "LANG_RUSSIAN", "LANG_JAPANESE", "LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED"})
        EXPECT_NO_THROW(stringTable(language)) << language;
}

// The compiled table and the locale variables: LC_ALL before LC_MESSAGES
// before LANG; a territory without a table of its own falls back to its
// language, an unknown language, C and POSIX to English.
TEST(StringTableLocale, TheUsersLocaleChoosesTheLanguage)
{
    struct Case {
        const char *lcAll, *lcMessages, *lang;
        const char *table;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "LANG_ENGLISH"},
        {nullptr, nullptr, "C", "LANG_ENGLISH"},
        {nullptr, nullptr, "POSIX", "LANG_ENGLISH"},
        {nullptr, nullptr, "C.UTF-8", "LANG_ENGLISH"},
        {nullptr, nullptr, "xx_YY.UTF-8", "LANG_ENGLISH"},
        {nullptr, nullptr, "de_DE.UTF-8", "LANG_GERMAN"},
        {nullptr, nullptr, "de_AT.UTF-8", "LANG_GERMAN"},
        {nullptr, nullptr, "de_CH.ISO-8859-1@euro", "LANG_GERMAN"},
        {nullptr, nullptr, "de", "LANG_GERMAN"},
        {nullptr, nullptr, "pt_BR.UTF-8", "LANG_PORTUGUESE"},
        {nullptr, nullptr, "pt_PT.UTF-8", "LANG_ENGLISH"},
        {nullptr, nullptr, "zh_CN.UTF-8", "LANG_CHINESE"},
        {nullptr, nullptr, "zh_TW.UTF-8", "LANG_ENGLISH"},
        {nullptr, nullptr, "ja_JP.UTF-8", "LANG_JAPANESE"},
        {nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "LANG_FRENCH"},
        {"ru_RU.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", "LANG_RUSSIAN"},
        {"C", "fr_FR.UTF-8", "de_DE.UTF-8", "LANG_ENGLISH"},
        {"", "", "pl_PL.UTF-8", "LANG_POLISH"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("LC_ALL=") + (c.lcAll ? c.lcAll : "-") +
                     " LC_MESSAGES=" + (c.lcMessages ? c.lcMessages : "-") + " LANG=" + (c.lang ? c.lang : "-"));
        for (auto [name, value] : {std::pair{"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}})
            value ? setEnv(name, value) : unsetEnv(name);
        const LanguageTable &expected = stringTable(c.table);
        // The compiled table holds the characters the escapes stand for.
        EXPECT_EQ(LoadStr(11), std::regex_replace(expected.texts.at(11), std::regex(R"(\\n)"), "\n"));
        EXPECT_EQ(LoadStr(idCaptionError), expected.texts.at(102));
    }
    EXPECT_EQ(LoadStr(999), "");
}

} // namespace
