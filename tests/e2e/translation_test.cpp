// The launcher speaks the language of the user's locale: its dialogs'
// captions and texts, as the dialog log records them, for a table of
// locales. The log file's records stay English.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "tests/support/environment.h"
#include "tests/support/log_records.h"
#include "tests/support/resource_script.h"
#include "tests/support/sandbox.h"

namespace {

struct LocaleCase {
    const char *lang;
    const char *table; // the string table the texts come from
    const char *errorCaption;
    const char *headerDate; // the start time in the log's header, a pattern
};

void PrintTo(const LocaleCase &c, std::ostream *os)
{
    *os << "LANG=" << c.lang;
}

class LauncherLanguage : public ::testing::TestWithParam<LocaleCase> {
protected:
    void SetUp() override
    {
        unsetEnv("LC_ALL");
        unsetEnv("LC_MESSAGES");
        setEnv("LANG", GetParam().lang);
    }
};

std::string field(const std::string &dialog, const std::string &name)
{
    const std::string key = "\"" + name + "\": \"";
    const std::size_t start = dialog.find(key);
    if (start == std::string::npos) return "";
    const std::size_t from = start + key.size();
    return dialog.substr(from, dialog.find('"', from) - from);
}

TEST_P(LauncherLanguage, DialogsAreInTheUsersLanguage)
{
    const LocaleCase &c = GetParam();
    const LanguageTable &table = stringTable(c.table);
    {
        // Not installed: the error dialog, with the code the launcher adds.
        Sandbox box;
        const RunResult run = box.runLauncher({});
        ASSERT_EQ(run.dialogs.size(), 1u) << run.err;
        EXPECT_EQ(field(run.dialogs[0], "caption"), c.errorCaption);
        EXPECT_EQ(field(run.dialogs[0], "caption"), table.texts.at(102));
        EXPECT_EQ(jsonText(run.dialogs[0]).rfind(table.texts.at(11) + "\\n", 0), 0u) << run.dialogs[0];
        // The records of the log stay English, for whoever helps the user.
        const std::vector<std::string> records = messages(box.readFile(box.documentsDir() + "/Brenlow.txt"));
        EXPECT_TRUE(anyStartsWith(records, "Orlanix has not been properly installed.\n"));
        for (const std::string &record : records)
            EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](char ch) { return ch > 0; })) << record;
        // The header's start time in the user's short date and time format.
        std::stringstream log(box.readFile(box.documentsDir() + "/Brenlow.txt"));
        std::string header;
        std::getline(log, header);
        std::getline(log, header);
        EXPECT_TRUE(std::regex_match(header, std::regex(std::string("Log started on\t") + c.headerDate))) << header;
    }
    {
        // The first run's question, answered Cancel.
        Sandbox box;
        box.installMachine();
        const RunResult run = box.runLauncher({}, {"cancel"});
        ASSERT_EQ(run.dialogs.size(), 1u) << run.err;
        EXPECT_EQ(field(run.dialogs[0], "caption"), table.texts.at(101));
        EXPECT_EQ(jsonText(run.dialogs[0]), table.texts.at(12));
        EXPECT_EQ(run.exitCode, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LauncherLanguage,
    ::testing::Values(LocaleCase{"de_DE.UTF-8", "LANG_GERMAN", "Fehler", R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)"},
                      LocaleCase{"de_AT.UTF-8", "LANG_GERMAN", "Fehler", R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"},
                      LocaleCase{"ja_JP.UTF-8", "LANG_JAPANESE", "エラー", R"(\d{4}年\d\d月\d\d日 \d\d時\d\d分\d\d秒)"},
                      LocaleCase{"C", "LANG_ENGLISH", "Error", R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)"},
                      LocaleCase{"xx_YY.UTF-8", "LANG_ENGLISH", "Error", R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)"}),
    [](const ::testing::TestParamInfo<LocaleCase> &info) {
        std::string name = info.param.lang;
        for (char &ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

} // namespace
