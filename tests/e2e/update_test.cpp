// Update checks from end to end: the real launcher, the updater stand-in (or
// a script in its place) and the machine hive of a sandbox installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/tregistry.h"
#include "tests/support/environment.h"
#include "tests/support/log_records.h"
#include "tests/support/sandbox.h"

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <unistd.h>

#include "debug/Debugimpl.h"
#include "debug/Singleton.h"
#include "launcher/Brenlow.h"
#include "launcher/install/Installreg.h"
#include "platform/exception.h"
#include "tests/support/child_process.h"
#include "tests/support/system_call_faults.h"

#include <climits>
#endif

namespace {

const char *const kSettingsKey = "Software\\Velmora\\Orlanix\\UpdateSettings";
const char *const kSettingsKeyForReg = "HKLM\\Software\\Velmora\\Orlanix\\UpdateSettings";
const std::string kQuestion = "Would you like to check if there are Orlanix updates available on the "
                              "Internet?\\nThe last time you checked for updates was on ";

int today()
{
    return static_cast<int>(std::floor(Date()));
}

// `wanted` appear in this order in `list` (other entries may lie between).
bool inOrder(const std::vector<std::string> &list, const std::vector<std::string> &wanted)
{
    auto at = list.begin();
    for (const std::string &w : wanted) {
        at = std::find(at, list.end(), w);
        if (at == list.end()) return false;
        ++at;
    }
    return true;
}

std::string jsonText(const std::string &dialog)
{
    std::smatch m;
    if (std::regex_search(dialog, m, std::regex("\"text\": \"((?:[^\"\\\\]|\\\\.)*)\""))) return m[1];
    return {};
}

// A value of the update settings, read the way the launcher reads it.
std::optional<int> setting(const std::string &name, const std::string &subkey = "")
{
    TRegistry reg;
    reg.RootKey = HKEY_LOCAL_MACHINE;
    reg.Access = KEY_READ;
    if (!reg.OpenKey(std::string(kSettingsKey) + subkey, false)) return std::nullopt;
    try {
        return reg.ReadInteger(name);
    } catch (const Exception &) {
        return std::nullopt;
    }
}

void putSetting(Sandbox &box, const std::string &name, int value)
{
    box.reg({"add", kSettingsKeyForReg, "/v", name, "/t", "REG_DWORD", "/d", std::to_string(value), "/f"});
}

// The plain files in a directory, sorted; empty when it does not exist.
std::vector<std::string> filesIn(const std::string &dir)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(dir, error))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

#ifdef _WIN32
// A path in one form for comparing: backslashes, lower case.
std::string comparable(std::string path)
{
    for (char &c : path)
        c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return path;
}
#endif

// How many processes run the program at `path`.
int processesRunning(const std::string &path)
{
    int count = 0;
#ifdef _WIN32
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) continue;
        char image[MAX_PATH + 1] = {};
        DWORD size = sizeof image;
        if (QueryFullProcessImageNameA(process, 0, image, &size) && comparable(image) == comparable(path)) ++count;
        CloseHandle(process);
    }
    CloseHandle(snapshot);
#else
    if (DIR *d = opendir("/proc")) {
        while (dirent *e = readdir(d)) {
            char target[PATH_MAX];
            const std::string link = std::string("/proc/") + e->d_name + "/exe";
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path) ++count;
        }
        closedir(d);
    }
#endif
    return count;
}

// An installation whose update directory holds the updater stand-in and one
// data file, with "LastUpdate" and "UpdateInterval" set.
struct UpdateBox {
    Sandbox box;
    UpdateBox(std::optional<int> lastUpdate, std::optional<int> interval)
    {
        box.installMachine();
        box.installUser();
        box.writeFile(updates() + "/data.txt", "update data\n");
        if (lastUpdate) putSetting(box, "LastUpdate", *lastUpdate);
        if (interval) putSetting(box, "UpdateInterval", *interval);
    }
    std::string updates() const { return box.installDir() + "/updates"; }
    std::string copy() const { return box.tempDir() + "/Orlanix.Update"; }
    // The launcher's spelling of the temporary copy's directory.
    std::string copyInLog() const { return box.tempDir() + "\\Orlanix.Update\\"; }
    std::string log() const { return box.readFile(box.userLogsDir() + "/Brenlow.txt"); }
};

// Sets an environment variable for the rest of a test, and restores it.
class ScopedEnv {
public:
    // A null value removes the variable.
    ScopedEnv(const char *name, const char *value) : name(name), saved(getEnv(name))
    {
        if (value)
            setEnv(name, value);
        else
            unsetEnv(name);
    }
    ~ScopedEnv()
    {
        if (saved)
            setEnv(name, *saved);
        else
            unsetEnv(name);
    }

private:
    const char *name;
    std::optional<std::string> saved;
};

std::vector<std::string> errorDialogs(const RunResult &run)
{
    std::vector<std::string> out;
    for (const std::string &d : run.dialogs)
        if (d.find("\"type\": \"error\"") != std::string::npos) out.push_back(d);
    return out;
}

bool orlanixStarted(const RunResult &run)
{
    return run.out.find("Orlanix started") != std::string::npos;
}

// ---------------------------------------------------------------------------
// Whether a check runs in the update_run flow, and what it leaves behind.

struct ScheduleCase {
    const char *name;
    bool settingsKey;              // "UpdateSettings" exists before the run
    std::optional<int> lastUpdate; // days before today; nullopt: no value
    std::optional<int> interval;   // nullopt: no value
    std::vector<std::string> answers;
    bool asked;
    bool namesUnknownDate;             // the question says "<unknown>"
    std::vector<std::string> expected; // records, in this order
    int lastUpdateAfter;               // days before today
    int intervalAfter;
    bool updaterRan;
};

void PrintTo(const ScheduleCase &c, std::ostream *os)
{
    *os << c.name;
}

class UpdateSchedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(UpdateSchedule, DecidesAsksAndRecords)
{
    const ScheduleCase &c = GetParam();
    const int day = today();
    UpdateBox u(std::nullopt, std::nullopt);
    if (c.settingsKey) {
        u.box.reg({"add", kSettingsKeyForReg, "/f"});
        if (c.lastUpdate) putSetting(u.box, "LastUpdate", day - *c.lastUpdate);
        if (c.interval) putSetting(u.box, "UpdateInterval", *c.interval);
    }

    const RunResult run = u.box.runLauncher({"-q"}, c.answers);
    const std::vector<std::string> log = messages(u.log());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(inOrder(log, c.expected)) << u.log();
    EXPECT_TRUE(orlanixStarted(run)) << run.out;

    if (c.asked) {
        ASSERT_EQ(run.dialogs.size(), 1u);
        const std::string text = jsonText(run.dialogs[0]);
        EXPECT_EQ(text.rfind(kQuestion, 0), 0u) << text;
        EXPECT_EQ(text.find("<unknown>") != std::string::npos, c.namesUnknownDate) << text;
        EXPECT_NE(run.dialogs[0].find("\"type\": \"confirmation\""), std::string::npos) << run.dialogs[0];
    } else {
        EXPECT_TRUE(run.dialogs.empty()) << run.dialogs[0];
    }

    // A run that crosses midnight may record either day.
    const int dayAfter = today();
    const std::optional<int> lastUpdate = setting("LastUpdate");
    ASSERT_TRUE(lastUpdate.has_value());
    EXPECT_TRUE(*lastUpdate == day - c.lastUpdateAfter || *lastUpdate == dayAfter - c.lastUpdateAfter)
        << *lastUpdate << " today " << day;
    EXPECT_EQ(setting("UpdateInterval"), c.intervalAfter);
    EXPECT_EQ(anyStartsWith(log, "Running " + u.copyInLog() + "Update.exe"), c.updaterRan) << u.log();
}

INSTANTIATE_TEST_SUITE_P(
    Flows, UpdateSchedule,
    ::testing::Values(ScheduleCase{"NotDueThirteenDaysAfter",
                                   true,
                                   13,
                                   14,
                                   {},
                                   false,
                                   false,
                                   {"Update & run", "Due for update: 0", "Update result 3", "Running Orlanix.exe "},
                                   13,
                                   14,
                                   false},
                      ScheduleCase{"DueFourteenDaysAfterAndAccepted",
                                   true,
                                   14,
                                   14,
                                   {"yes"},
                                   true,
                                   false,
                                   {"Due for update: 1", "User wants to update? 1", "Last update value exists, saving.",
                                    "Updater result 0", "Update result 1", "Running Orlanix.exe "},
                                   0,
                                   14,
                                   true},
                      ScheduleCase{"IntervalZeroIsDueOnTheSameDay",
                                   true,
                                   0,
                                   0,
                                   {"yes"},
                                   true,
                                   false,
                                   {"Due for update: 1", "User wants to update? 1", "Update result 1"},
                                   0,
                                   0,
                                   true},
                      ScheduleCase{
                          "DeclinedRecordsToday",
                          true,
                          30,
                          14,
                          {"no"},
                          true,
                          false,
                          {"Due for update: 1", "User wants to update? 0", "Update result 3", "Running Orlanix.exe "},
                          0,
                          14,
                          false},
                      ScheduleCase{"FirstCheckCreatesTheKeyWithDefaults",
                                   false,
                                   std::nullopt,
                                   std::nullopt,
                                   {"no"},
                                   true,
                                   true,
                                   {"Due for update: 1", "User wants to update? 0", "Update result 3"},
                                   0,
                                   14,
                                   false},
                      // A missing interval gets its default alone: the last check
                      // three days ago stands, and no check is due.
                      ScheduleCase{"MissingIntervalKeepsTheLastCheck",
                                   true,
                                   3,
                                   std::nullopt,
                                   {},
                                   false,
                                   false,
                                   {"Due for update: 0", "Update result 3", "Running Orlanix.exe "},
                                   3,
                                   14,
                                   false},
                      ScheduleCase{"MissingIntervalAfterALongTimeAsksWithTheDate",
                                   true,
                                   30,
                                   std::nullopt,
                                   {"no"},
                                   true,
                                   false,
                                   {"Due for update: 1", "User wants to update? 0", "Update result 3"},
                                   0,
                                   14,
                                   false},
                      ScheduleCase{"MissingLastUpdateIsDue",
                                   true,
                                   std::nullopt,
                                   14,
                                   {"no"},
                                   true,
                                   true,
                                   {"Due for update: 1", "User wants to update? 0", "Update result 3"},
                                   0,
                                   14,
                                   false}),
    [](const ::testing::TestParamInfo<ScheduleCase> &info) { return std::string(info.param.name); });

TEST(UpdateSchedule, AfterDecliningNoQuestionComesBeforeTheIntervalHasPassed)
{
    UpdateBox u(today() - 20, 14);
    const RunResult first = u.box.runLauncher({"-q"}, {"no"});
    EXPECT_EQ(first.dialogs.size(), 1u);
    const RunResult second = u.box.runLauncher({"-q"}, {"yes"});
    EXPECT_TRUE(second.dialogs.empty()) << second.dialogs[0];
    EXPECT_TRUE(contains(messages(u.log()), "Due for update: 0")) << u.log();
    EXPECT_TRUE(orlanixStarted(second));
}

// The question names the last check in the user's long date format, whatever
// the time zone: a day number is a calendar day. The locale for dates comes
// from LC_ALL, else LC_TIME, else LANG; the language of the question from
// LC_ALL, else LC_MESSAGES, else LANG.
struct DateCase {
    const char *lcAll;
    const char *lcTime;
    const char *lang;
    const char *zone;
    const char *date;
    const char *question = nullptr; // with %s for the date; null: the English question
};

const char *const kGermanQuestion = "Möchten Sie im Internet nach verfügbaren Updates für Orlanix suchen?\\nZuletzt "
                                    "haben Sie am %s nach Updates gesucht.";
const char *const kFrenchQuestion = "Voulez-vous vérifier sur Internet si des mises à jour d'Orlanix sont "
                                    "disponibles\u00a0?\\nVotre dernière recherche de mises à jour date du %s.";

void PrintTo(const DateCase &c, std::ostream *os)
{
    *os << "LC_ALL=" << (c.lcAll ? c.lcAll : "-") << " LC_TIME=" << (c.lcTime ? c.lcTime : "-")
        << " LANG=" << (c.lang ? c.lang : "-") << " TZ=" << c.zone;
}

class UpdateQuestionDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(UpdateQuestionDate, NamesTheLastCheckInTheUsersLongDateFormat)
{
#ifdef _WIN32
    GTEST_SKIP() << "dates take the user's locale setting on Windows, not LC_ALL, LC_TIME or LANG";
#endif
    const DateCase &c = GetParam();
    UpdateBox u(46000, 14); // 9 December 2025
    ScopedEnv all("LC_ALL", c.lcAll), time("LC_TIME", c.lcTime), lang("LANG", c.lang), zone("TZ", c.zone);
    const RunResult run = u.box.runLauncher({"-q"}, {"no"});
    ASSERT_EQ(run.dialogs.size(), 1u);
    std::string question = c.question ? c.question : kQuestion + "%s.";
    question.replace(question.find("%s"), 2, c.date);
    EXPECT_EQ(jsonText(run.dialogs[0]), question);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, UpdateQuestionDate,
    ::testing::Values(
        DateCase{"en_US.UTF-8", nullptr, nullptr, "UTC", "Tuesday, December 9, 2025"},
        DateCase{"en_US.UTF-8", nullptr, nullptr, "Pacific/Kiritimati", "Tuesday, December 9, 2025"},
        DateCase{"de_DE.UTF-8", nullptr, nullptr, "America/Adak", "Dienstag, 9. Dezember 2025", kGermanQuestion},
        DateCase{"fr_FR.UTF-8", nullptr, nullptr, "Europe/Paris", "mardi 9 décembre 2025", kFrenchQuestion},
        DateCase{nullptr, "de_DE.UTF-8", "fr_FR.UTF-8", "UTC", "Dienstag, 9. Dezember 2025", kFrenchQuestion},
        DateCase{"en_US.UTF-8", "de_DE.UTF-8", nullptr, "UTC", "Tuesday, December 9, 2025"},
        DateCase{nullptr, nullptr, "de_DE.UTF-8", "UTC", "Dienstag, 9. Dezember 2025", kGermanQuestion}));

// A user without write access to the machine key is neither asked nor
// checked for. The quiet check passes over it silently and starts Orlanix; a
// check the user asked for says why it failed.
class UpdateSettingsDenied : public ::testing::TestWithParam<const char *> {};

TEST_P(UpdateSettingsDenied, SkipsTheCheck)
{
#ifdef _WIN32
    GTEST_SKIP() << "BRENLOW_HKLM_READONLY is a switch of the SQLite hives; Wine grants every key to its user";
#endif
    const bool asked = std::string(GetParam()) == "-u";
    UpdateBox u(today() - 30, 14);
    RunResult run;
    {
        ScopedEnv readOnly("BRENLOW_HKLM_READONLY", "1");
        run = u.box.runLauncher({GetParam()}, {"yes"});
    }
    const std::vector<std::string> log = messages(u.log());
    if (asked) {
        EXPECT_EQ(run.exitCode, 1) << run.err;
        ASSERT_EQ(run.dialogs.size(), 1u);
        EXPECT_EQ(jsonText(run.dialogs[0]), "Update failed.\\nError code: 5");
        EXPECT_NE(run.dialogs[0].find("\"type\": \"error\""), std::string::npos) << run.dialogs[0];
        // The record names the hive and why it may not be written.
        const std::string denied = "Update settings can't be written. Registry hive " + u.box.root() +
                                   "/machine.db: read-only for this process (BRENLOW_HKLM_READONLY=1)";
        EXPECT_TRUE(inOrder(log, {"Update", denied, "Update failed. 5"})) << u.log();
    } else {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(run.dialogs.empty()) << run.dialogs[0];
    }
    EXPECT_FALSE(anyStartsWith(log, "Update result")) << u.log();
    EXPECT_FALSE(anyStartsWith(log, "Due for update")) << u.log();
    EXPECT_FALSE(anyStartsWith(log, "Running " + u.copyInLog())) << u.log();
    EXPECT_EQ(setting("LastUpdate"), today() - 30);
    // Only the update_run flow goes on to Orlanix.
    EXPECT_EQ(orlanixStarted(run), std::string(GetParam()) == "-q") << run.out;
}

INSTANTIATE_TEST_SUITE_P(Flows, UpdateSettingsDenied, ::testing::Values("-u", "-q"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param) == "-u" ? "Update" : "UpdateAndRun";
                         });

// ---------------------------------------------------------------------------
// One run of the updater and the clean-up after it.

#ifdef _WIN32
const char *const kMinusOneResult = "Updater result 4294967295";
#else
const char *const kMinusOneResult = "Updater result 255";
#endif

enum class Updater {
    EndsAtOnce,     // the stand-in, ending with the code in "exit-code"
    SignalsAndEnds, // the stand-in with "pending-update" 0
    KilledBySignal, // a script that ends by SIGTERM
    Missing,        // no updater in the update directory
};

struct RunCase {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> answers;
    Updater updater;
    const char *exitCodeFile; // contents of "exit-code", or null
    bool staleSignal;         // "UpdateInProgress" is 1 before the run
    int exitCode;
    std::vector<std::string> expected; // records in this order, "@" standing for the copy's directory
    std::vector<std::string> absent;   // records that must not be there
    bool copyKept;
    bool lastUpdateIsToday; // else the earlier value is back
    bool orlanix;
    const char *errorDialog; // the start of the error dialog's text, or null
};

std::string expand(const std::string &record, const std::string &copy)
{
    const auto at = record.find('@');
    return at == std::string::npos ? record : record.substr(0, at) + copy + record.substr(at + 1);
}

void PrintTo(const RunCase &c, std::ostream *os)
{
    *os << c.name;
}

class UpdaterRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(UpdaterRun, RunsTheUpdaterAndCleansUp)
{
    const RunCase &c = GetParam();
    const int earlier = today() - 30;
    UpdateBox u(earlier, 14);
    const std::string updater = u.updates() + "/Update.exe";
    switch (c.updater) {
    case Updater::EndsAtOnce:
        break;
    case Updater::SignalsAndEnds:
        u.box.writeFile(u.updates() + "/pending-update", "0\n");
        break;
    case Updater::KilledBySignal:
#ifdef _WIN32
        GTEST_SKIP() << "Windows has no signals";
#endif
        u.box.writeFile(updater, "#!/bin/sh\nkill -TERM $$\nexit 0\n", 0755);
        break;
    case Updater::Missing:
        ASSERT_EQ(std::remove(updater.c_str()), 0);
        break;
    }
    if (c.exitCodeFile) u.box.writeFile(u.updates() + "/exit-code", c.exitCodeFile);
    if (c.staleSignal)
        u.box.reg({"add", std::string(kSettingsKeyForReg) + "\\Temp", "/v", "UpdateInProgress", "/t", "REG_DWORD", "/d",
                   "1", "/f"});

    const int day = today();
    const RunResult run = u.box.runLauncher(c.args, c.answers);
    const std::vector<std::string> log = messages(u.log());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;

    std::vector<std::string> expected;
    for (const std::string &r : c.expected)
        expected.push_back(expand(r, u.copyInLog()));
    EXPECT_TRUE(inOrder(log, expected)) << u.log();
    for (const std::string &r : c.absent)
        EXPECT_FALSE(anyStartsWith(log, expand(r, u.copyInLog()))) << r << "\n" << u.log();

    // The copy holds the plain files of the update directory, or nothing.
    const std::vector<std::string> copied = filesIn(u.copy());
    if (c.copyKept)
        EXPECT_EQ(copied, filesIn(u.updates()));
    else
        EXPECT_TRUE(copied.empty()) << copied.front();

    const std::optional<int> lastUpdate = setting("LastUpdate");
    if (c.lastUpdateIsToday)
        EXPECT_TRUE(lastUpdate == day || lastUpdate == today()) << lastUpdate.value_or(-1);
    else
        EXPECT_EQ(lastUpdate, earlier);
    EXPECT_EQ(setting("UpdateInterval"), 14);
    EXPECT_EQ(orlanixStarted(run), c.orlanix) << run.out;

    // The update_run flow asks first; only the update flow shows a failure.
    EXPECT_EQ(run.dialogs.size(), c.answers.size() + (c.errorDialog ? 1 : 0));
    const std::vector<std::string> errors = errorDialogs(run);
    if (c.errorDialog) {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(jsonText(errors[0]).rfind(c.errorDialog, 0), 0u) << errors[0];
    } else {
        EXPECT_TRUE(errors.empty()) << errors[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, UpdaterRun,
    ::testing::Values(RunCase{"EndsAtOnce",
                              {"-u"},
                              {},
                              Updater::EndsAtOnce,
                              nullptr,
                              false,
                              0,
                              {"Update", "Last update value exists, saving.", "Running @Update.exe /S:255 ",
                               "Updater result 0", "Update result 1"},
                              {"Running Orlanix.exe"},
                              false,
                              true,
                              false,
                              nullptr},
                      RunCase{"ExitCodeIsLogged",
                              {"-u"},
                              {},
                              Updater::EndsAtOnce,
                              "7",
                              false,
                              0,
                              {"Updater result 7", "Update result 1"},
                              {},
                              false,
                              true,
                              false,
                              nullptr},
                      // Exit code -1 reaches a POSIX parent as 255, a Windows one as the
                      // whole unsigned code.
                      RunCase{"ExitCodeMinusOne",
                              {"-u"},
                              {},
                              Updater::EndsAtOnce,
                              "-1",
                              false,
                              0,
                              {kMinusOneResult, "Update result 1"},
                              {},
                              false,
                              true,
                              false,
                              nullptr},
                      // A signal's status lies above 2^31: it is logged unsigned.
                      RunCase{"KilledBySignalIsLoggedUnsigned",
                              {"-u"},
                              {},
                              Updater::KilledBySignal,
                              nullptr,
                              false,
                              0,
                              {"Updater result 3221225487", "Update result 1"},
                              {},
                              false,
                              true,
                              false,
                              nullptr},
                      // The value is read once more after the wait that saw the end.
                      RunCase{"SignalsAndEnds",
                              {"-q"},
                              {"yes"},
                              Updater::SignalsAndEnds,
                              nullptr,
                              false,
                              0,
                              {"Running @Update.exe /S:124 ", "Update result 2", "Update available, quitting..."},
                              {"Updater result", "Running Orlanix.exe"},
                              true,
                              true,
                              false,
                              nullptr},
                      // A signal left by an earlier run is cleared before the start.
                      RunCase{"StaleSignalIsCleared",
                              {"-q"},
                              {"yes"},
                              Updater::EndsAtOnce,
                              nullptr,
                              true,
                              0,
                              {"Updater result 0", "Update result 1", "Running Orlanix.exe "},
                              {"Update available"},
                              false,
                              true,
                              true,
                              nullptr},
                      RunCase{"QuietDebugArguments",
                              {"-q", "-d"},
                              {"yes"},
                              Updater::EndsAtOnce,
                              nullptr,
                              false,
                              0,
                              {"Running @Update.exe /S:124 /DEBUG ", "Updater result 0"},
                              {},
                              false,
                              true,
                              true,
                              nullptr},
                      RunCase{"DebugArguments",
                              {"-u", "-d"},
                              {},
                              Updater::EndsAtOnce,
                              nullptr,
                              false,
                              0,
                              {"Running @Update.exe /S:255 /DEBUG ", "Updater result 0"},
                              {},
                              false,
                              true,
                              false,
                              nullptr},
                      RunCase{"MissingUpdaterFailsTheUpdate",
                              {"-u"},
                              {},
                              Updater::Missing,
                              nullptr,
                              false,
                              1,
                              {"Running @Update.exe /S:255 ", "Executing updater failed."},
                              {"Update result", "Updater result"},
                              false,
                              false,
                              false,
                              "Update failed."},
                      // In the update_run flow a failed check still starts Orlanix.
                      RunCase{"MissingUpdaterStillRunsOrlanix",
                              {"-q"},
                              {"yes"},
                              Updater::Missing,
                              nullptr,
                              false,
                              0,
                              {"Running @Update.exe /S:124 ", "Executing updater failed.", "Running Orlanix.exe "},
                              {"Update result"},
                              false,
                              false,
                              true,
                              nullptr}),
    [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

// An updater that makes its own signal unreadable and goes on running keeps
// its copy until it ends: a read that fails is no signal yet, and the wait
// goes on. In the update_run flow Orlanix starts only after the updater.
TEST(UpdaterRun, UnreadableSignalIsWaitedOutAndTheCopyStaysWhileTheUpdaterRuns)
{
    for (const char *flow : {"-u", "-q"}) {
        SCOPED_TRACE(flow);
        UpdateBox u(today() - 30, 14);
        u.box.writeFile(u.updates() + "/garbled-signal", "600\n");
        const RunResult run = u.box.runLauncher({flow}, {"yes"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(errorDialogs(run).empty()) << run.dialogs.back();
        const std::string::size_type kept = run.out.find("Update: own files still there");
        EXPECT_NE(kept, std::string::npos) << run.out;
        if (std::string(flow) == "-q") {
            EXPECT_LT(kept, run.out.find("Orlanix started")) << run.out;
        }
        EXPECT_TRUE(filesIn(u.copy()).empty());

        const std::vector<std::string> log = messages(u.log());
        EXPECT_TRUE(inOrder(log, {"Running " + u.copyInLog() + "Update.exe " + (flow[1] == 'u' ? "/S:255 " : "/S:124 "),
                                  "Updater result 0", "Update result 1"}))
            << u.log();
        // One record for a row of failed reads, not one per poll.
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string &r) { return r.rfind("Can't read update progress", 0) == 0; }),
                  1)
            << u.log();
        EXPECT_EQ(setting("LastUpdate"), today());
    }
}

// A "LastUpdate" that is no number is no saved value: the check runs and
// leaves a valid date; it no longer fails until a quiet run repairs it.
TEST(UpdaterRun, LastUpdateThatIsNoNumberIsReplacedByTheCheck)
{
    UpdateBox u(std::nullopt, 14);
    u.box.reg({"add", kSettingsKeyForReg, "/v", "LastUpdate", "/t", "REG_SZ", "/d", "yesterday", "/f"});
    const RunResult run = u.box.runLauncher({"-u"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.dialogs.empty()) << run.dialogs[0];
    EXPECT_TRUE(
        inOrder(messages(u.log()), {"Last update value exists, saving.", "Updater result 0", "Update result 1"}))
        << u.log();
    EXPECT_EQ(setting("LastUpdate"), today());
}

// The check on request writes no interval; the next quiet run must not take
// that for a reason to forget when the last check was.
TEST(UpdateSchedule, ACheckOnRequestIsNotForgottenByTheNextQuietRun)
{
    UpdateBox u(std::nullopt, std::nullopt);
    ASSERT_EQ(u.box.runLauncher({"-u"}).exitCode, 0);
    ASSERT_EQ(setting("UpdateInterval"), std::nullopt);
    const RunResult next = u.box.runLauncher({"-q"}, {"yes"});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_TRUE(next.dialogs.empty()) << next.dialogs[0];
    EXPECT_TRUE(inOrder(messages(u.log()), {"Due for update: 0", "Update result 3", "Running Orlanix.exe "}))
        << u.log();
    EXPECT_EQ(setting("LastUpdate"), today());
    EXPECT_EQ(setting("UpdateInterval"), 14);
}

TEST(UpdaterRun, TheUpdaterGetsItsArguments)
{
    UpdateBox u(0, 14);
    const RunResult run = u.box.runLauncher({"-q", "-d"}, {"yes"});
    EXPECT_NE(run.out.find("Update: checking for updates (quiet, debug)"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("unknown argument"), std::string::npos) << run.err;
}

// The updater's end is seen when it happens, not at the next poll: a wait that
// only looked every 250 ms would take at least that long. The bound leaves the
// rest of those 250 ms to the updater's own start, which is slow under Wine.
TEST(UpdaterRun, TheEndOfTheUpdaterIsSeenAtOnce)
{
    UpdateBox u(0, 14);
    const RunResult run = u.box.runLauncher({"-u"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    long started = -1, ended = -1;
    for (const Record &r : records(u.log())) {
        if (r.message.rfind("Running " + u.copyInLog(), 0) == 0) started = r.time;
        if (r.message == "Updater result 0") ended = r.time;
    }
    ASSERT_GE(started, 0) << u.log();
    ASSERT_GE(ended, 0) << u.log();
    EXPECT_LT(ended - started, 245) << u.log();
}

// An updater that signals and goes on: the launcher quits soon after the
// signal and leaves it running, with its copy, and does not start Orlanix.
TEST(UpdaterRun, SignalWhileRunningEndsTheWaitAndLeavesTheUpdaterRunning)
{
    constexpr int lingerMs = 1500;
    UpdateBox u(today() - 30, 14);
    u.box.writeFile(u.updates() + "/pending-update", std::to_string(lingerMs) + "\n");

    const auto start = std::chrono::steady_clock::now();
    const int pid = u.box.startLauncher({"-q"}, {"yes"});
    // The updater holds the launcher's output open, so wait for the
    // launcher's own end without reaping it.
    ASSERT_TRUE(u.box.waitForExit(pid));
    const auto launcherMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    const int updatersLeft = processesRunning(u.copy() + "/Update.exe");
    const std::vector<std::string> copyAtExit = filesIn(u.copy());

    const RunResult run = u.box.waitLauncher(pid);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_LT(launcherMs, lingerMs - 700) << u.log();
    EXPECT_EQ(updatersLeft, 1);
    EXPECT_EQ(copyAtExit, filesIn(u.updates()));
    // The updater was not stopped: it finished its work after the launcher.
    EXPECT_NE(run.out.find("Update: update installed"), std::string::npos) << run.out;
    EXPECT_FALSE(orlanixStarted(run)) << run.out;

    const std::vector<std::string> log = messages(u.log());
    EXPECT_TRUE(inOrder(log, {"User wants to update? 1", "Update result 2", "Update available, quitting..."}))
        << u.log();
    EXPECT_FALSE(anyStartsWith(log, "Updater result")) << u.log();
    EXPECT_EQ(setting("LastUpdate"), today());
    EXPECT_EQ(setting("UpdateInProgress", "\\Temp"), 1);

    // The poll sees the signal within one period of the updater's start.
    long started = -1, result = -1;
    for (const Record &r : records(u.log())) {
        if (r.message.rfind("Running " + u.copyInLog(), 0) == 0) started = r.time;
        if (r.message == "Update result 2") result = r.time;
    }
    EXPECT_LT(result - started, 500) << u.log();
}

// ICU is loaded only for a date to format; the launcher itself does not link it.
TEST(UpdateDates, LauncherDoesNotLinkIcu)
{
#ifdef _WIN32
    GTEST_SKIP() << "dates come from the system's own calls on Windows; there is no ICU";
#endif
    const RunResult ldd = runProgram("/usr/bin/ldd", {binDir() + "/brenlow"});
    ASSERT_EQ(ldd.exitCode, 0) << ldd.err;
    EXPECT_EQ(ldd.out.find("libicu"), std::string::npos) << ldd.out;
}

// The date module is loaded only by a run that formats a date.
TEST(UpdateDates, IcuIsLoadedOnlyForTheQuestion)
{
#ifdef _WIN32
    GTEST_SKIP() << "dates come from the system's own calls on Windows; there is no ICU or LD_DEBUG";
#endif
    UpdateBox u(46000, 14);
    ScopedEnv trace("LD_DEBUG", "files");
    const RunResult asked = u.box.runLauncher({"-q"}, {"no"}); // "LastUpdate" becomes today
    ASSERT_EQ(asked.dialogs.size(), 1u);
    EXPECT_NE(asked.err.find("libbrenlow_icu_dates.so"), std::string::npos) << asked.err;
    EXPECT_NE(asked.err.find("libicui18n"), std::string::npos) << asked.err;

    const RunResult notAsked = u.box.runLauncher({"-q"});
    ASSERT_TRUE(notAsked.dialogs.empty());
    ASSERT_TRUE(orlanixStarted(notAsked)) << notAsked.out;
    ASSERT_NE(notAsked.err.find("libc.so"), std::string::npos) << "no loader trace: " << notAsked.err;
    EXPECT_EQ(notAsked.err.find("libicu"), std::string::npos) << notAsked.err;
    EXPECT_EQ(notAsked.err.find("libbrenlow_icu_dates.so"), std::string::npos) << notAsked.err;
}

} // namespace

#ifndef _WIN32
// The disk of the temporary directory fills while the update copy is made:
// the check fails with the copy's error, the copy is removed again (the files
// copied before, each with its record; the half-made one leaves nothing to
// remove) before the failure is logged, and the last check's date is back.
TEST(UpdaterRun, FullDiskWhileCopyingRemovesTheCopy)
{
    const int earlier = today() - 30;
    UpdateBox u(earlier, 14);
    for (const char *name : {"a.dat", "b.dat", "c.dat"})
        u.box.writeFile(u.updates() + "/" + name, std::string(100, 'd'));
    // Room for the updater and one small file, in whatever order they come:
    // the disk is full part-way through a later file.
    const std::size_t room = std::filesystem::file_size(u.updates() + "/Update.exe") + 150;
    const std::string tempDir = u.box.tempDir();
    const ChildResult child = runInChild([tempDir, room] {
        // The log in the user's logs directory, as the program puts it.
        Debug::setLogsDirFinder(getLogsDir);
        initSysRegAndDirs();
        SystemCallFaults faults;
        faults.fillDisk(tempDir, room);
        std::string failure = "no failure";
        try {
            checkForUpdates(false, true);
        } catch (const Exception &e) {
            failure = std::to_string(e.Code);
        }
        if (SystemCallFaults::refusedWrites() == 0) failure = "the disk never filled";
        destroyAll();
        return failure;
    });
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, "112");

    std::error_code error;
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(u.copy(), error))
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();

    const std::vector<std::string> log = messages(u.log());
    const auto failed =
        std::find_if(log.begin(), log.end(), [](const std::string &r) { return r.rfind("Error copying ", 0) == 0; });
    ASSERT_NE(failed, log.end()) << u.log();
    EXPECT_NE(failed->find("There is not enough space on the disk."), std::string::npos) << *failed;
    const std::string afterTo = failed->substr(failed->find(" to ") + 4);
    const std::string failedTarget = afterTo.substr(0, afterTo.find_first_of("\r\n"));
    // The clean-up deletes exactly the files that were copied whole.
    std::vector<std::string> copied, deleted;
    for (auto r = log.begin(); r != failed; ++r) {
        const auto to = r->find(" to " + u.copyInLog());
        if (r->rfind("Copying ", 0) == 0 && to != std::string::npos && r->substr(to + 4) != failedTarget)
            copied.push_back(r->substr(to + 4));
        if (r->rfind("Deleted ", 0) == 0) deleted.push_back(r->substr(8));
    }
    EXPECT_FALSE(copied.empty()) << u.log();
    std::sort(copied.begin(), copied.end());
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, copied) << u.log();
    EXPECT_EQ(setting("LastUpdate"), earlier);
}
#endif
