// The launcher from end to end: the real program in a sandbox installation.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "dravel/dravel.h"
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include "platform/wintypes.h"
#include "tests/support/log_records.h"
#include "tests/support/sandbox.h"

namespace {

const std::string kNotInstalled = "Orlanix has not been properly installed.\\nPlease check that it is installed and "
                                  "you have appropriate permissions to run it.\\n";

#ifdef _WIN32
// A command line of Windows holds at most 32767 characters.
constexpr std::size_t kLongArgument = 32000;
#else
constexpr std::size_t kLongArgument = 100000;
#endif

} // namespace

TEST(Launcher, PlainRunStartsOrlanixAndMovesItsLogs)
{
    Sandbox box;
    box.installMachine();
    box.installUser();
    const RunResult run = box.runLauncher({"--", "/open", "My File.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.dialogs.empty());
    EXPECT_NE(run.out.find("[1] /open"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[2] My File.txt"), std::string::npos) << run.out;

    const std::string log = box.readFile(box.userLogsDir() + "/Brenlow.txt");
    const std::vector<std::string> expected = {
        "Command line: -- /open \"My File.txt\"",
        "Install dir: " + box.installDir() + "\\",
        "Update dir: " + box.installDir() + "\\updates\\",
        "Logs dir: " + box.userLogsDir() + "\\",
        "Temp dir: " + box.tempDir() + "\\Orlanix.Update\\",
        "Run only",
        "Running Orlanix.exe /open \"My File.txt\"",
    };
    EXPECT_EQ(messages(log), expected) << log;
    EXPECT_EQ(log.rfind("Compiled on\t", 0), 0u);
    EXPECT_NE(log.find("\nLog stopped on\t"), std::string::npos);

    for (const char *name : {"/Orlanix.cgl", "/Orlanix.txt"}) {
        EXPECT_TRUE(box.exists(box.userLogsDir() + name)) << name;
        EXPECT_FALSE(box.exists(box.installDir() + name)) << name;
    }
}

#ifndef _WIN32
// Without any private temporary directory only an update check fails: a
// runtime directory too long for the launcher's paths (the instances are
// still counted there), a $TMPDIR that is a file and a home directory that
// anyone may change.
TEST(Launcher, NoPrivateTemporaryDirectoryFailsOnlyTheUpdateCheck)
{
    Sandbox box;
    box.installMachine();
    box.installUser();
    const std::string runtime = box.root() + "/" + std::string(250, 'r');
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    box.writeFile(box.root() + "/tmp-file", "");
    setenv("TMPDIR", (box.root() + "/tmp-file").c_str(), 1);
    chmod((box.root() + "/home").c_str(), 0777);

    const std::vector<std::string> passedOver = {
        "Temporary directory passed over: XDG_RUNTIME_DIR " + runtime + ": too long",
        "Temporary directory passed over: TMPDIR " + box.root() + "/tmp-file: not a directory",
        "Temporary directory passed over: cache directory " + box.root() + "/home/.cache/brenlow: " + box.root() +
            "/home can be changed by other users",
        "No private temporary directory: update checks cannot run.",
    };
    RunResult run = box.runLauncher({});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string log = box.readFile(box.userLogsDir() + "/Brenlow.txt");
    std::vector<std::string> records = messages(log);
    for (const std::string &record : passedOver)
        EXPECT_TRUE(contains(records, record)) << record << "\n" << log;
    EXPECT_FALSE(anyStartsWith(records, "Temp dir: ")) << log;
    EXPECT_TRUE(contains(records, "Running Orlanix.exe ")) << log;

    run = box.runLauncher({"-u"});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.dialogs.size(), 1u);
    EXPECT_EQ(jsonText(run.dialogs[0]).rfind("Update failed.", 0), 0u) << run.dialogs[0];
    log = box.readFile(box.userLogsDir() + "/Brenlow.txt");
    EXPECT_TRUE(anyStartsWith(messages(log), "Can't get temporary directory.")) << log;
}
#endif

TEST(Launcher, LogFilesAlreadyInTheLogsDirectoryStay)
{
    Sandbox box;
    box.installMachine();
    box.installUser();
    box.writeFile(box.userLogsDir() + "/Orlanix.cgl", "from an earlier run\n");
    const RunResult run = box.runLauncher({"--", "--no-logs"});
    EXPECT_EQ(run.exitCode, 0);
    const RunResult second = box.runLauncher({});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(box.readFile(box.userLogsDir() + "/Orlanix.cgl"), "from an earlier run\n");
    EXPECT_TRUE(box.exists(box.installDir() + "/Orlanix.cgl")); // left where Orlanix wrote it
    EXPECT_TRUE(box.exists(box.userLogsDir() + "/Orlanix.txt"));
}

TEST(Launcher, BadCommandLineShowsTheParserReportAndEndsWithOne)
{
    Sandbox box;
    box.installMachine();
    box.installUser();
    const RunResult run = box.runLauncher({"/x"});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.dialogs.size(), 1u);
    EXPECT_NE(run.dialogs[0].find("\"type\": \"warning\""), std::string::npos);
    const std::string text = jsonText(run.dialogs[0]);
    EXPECT_EQ(text.rfind("PARSE ERROR", 0), 0u) << text;
    EXPECT_LT(text.find("/x"), text.find("USAGE")) << text; // the report, then the usage
    // The record holds the whole report, over several lines; nothing else ran.
    const auto records = messages(box.readFile(box.userLogsDir() + "/Brenlow.txt"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].rfind("Command line parsing failed. PARSE ERROR", 0), 0u) << records[1];
}

TEST(Launcher, NoCommandLineBytesCrashIt)
{
    Sandbox box;
    const std::vector<std::vector<std::string>> lines = {
        {""}, {"-"}, {"--"}, {"\xff\xfe\x01"}, {std::string(kLongArgument, 'u')}, {"-uqd", "-"}, {"\"", "'", "\\"},
    };
    for (const auto &args : lines) {
        const RunResult run = box.runLauncher(args);
        EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode;
    }
}

TEST(Launcher, NoMachineInstallationIsReported)
{
    Sandbox box;
    const RunResult run = box.runLauncher({});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.dialogs.size(), 1u);
    EXPECT_NE(run.dialogs[0].find("\"type\": \"error\""), std::string::npos);
    EXPECT_EQ(jsonText(run.dialogs[0]).rfind(kNotInstalled, 0), 0u) << run.dialogs[0];
}

TEST(Launcher, SecondInstanceIsRefusedBeforeAnythingElse)
{
    Sandbox box;
    // This test process counts as one running instance.
    ASSERT_GE(getInstanceCount(), 1u);
    const RunResult run = box.runLauncher({});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.dialogs.size(), 1u);
    EXPECT_EQ(jsonText(run.dialogs[0])
                  .rfind("Another instance of the application is running.\\nYou can only have "
                         "single instance running.\\nThe instance you just started will be "
                         "closed.\\n",
                         0),
              0u)
        << run.dialogs[0];
}

TEST(Launcher, FirstRunAnsweredOkInstallsTheUserThenStartsOrlanix)
{
    Sandbox box;
    box.installMachine();
    const RunResult run = box.runLauncher({}, {"ok"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.dialogs.size(), 1u);
    EXPECT_NE(run.dialogs[0].find("\"type\": \"confirmation\""), std::string::npos);
    EXPECT_NE(run.dialogs[0].find("\"buttons\": [\"ok\", \"cancel\"]"), std::string::npos) << run.dialogs[0];
    EXPECT_NE(run.out.find("Orlanix started"), std::string::npos);

    // The log file was made in the documents folder before the user had settings.
    const auto records = messages(box.readFile(box.documentsDir() + "/Brenlow.txt"));
    const std::string userLogs = box.installerLogsDir();
    EXPECT_TRUE(contains(records, "Logs dir: " + box.documentsDir() + "\\"));
    EXPECT_TRUE(contains(records, "Running " + box.installDir() + "\\user\\InstallUser.exe"));
    EXPECT_TRUE(contains(records, "Logs dir: " + userLogs + "\\"));
    EXPECT_TRUE(contains(records, "Run only"));
    EXPECT_TRUE(box.exists(userLogs + "/Orlanix.txt"));

    // The next run knows the user.
    const RunResult next = box.runLauncher({});
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_TRUE(next.dialogs.empty());
}

TEST(Launcher, FirstRunCancelledOrClosedEndsQuietly)
{
    for (const char *answer : {"cancel", "close"}) {
        Sandbox box;
        box.installMachine();
        const RunResult run = box.runLauncher({}, {answer});
        EXPECT_EQ(run.exitCode, 0) << answer;
        EXPECT_EQ(run.dialogs.size(), 1u);
        EXPECT_EQ(run.out.find("Orlanix started"), std::string::npos);
        const auto records = messages(box.readFile(box.documentsDir() + "/Brenlow.txt"));
        EXPECT_FALSE(contains(records, "Run only")) << answer;
    }
}

TEST(Launcher, FailingOrMissingUserInstaller)
{
    {
        Sandbox box;
        box.installMachine();
        // The updater's stand-in in its place ends with the code in "exit-code" beside it.
        box.writeFile(box.installDir() + "/user/InstallUser.exe", box.readFile(binDir() + "/Update.exe"), 0755);
        box.writeFile(box.installDir() + "/user/exit-code", "1\n");
        const RunResult run = box.runLauncher({}, {"ok"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.dialogs.size(), 1u);
        EXPECT_EQ(run.out.find("Orlanix started"), std::string::npos);
    }
    {
        Sandbox box;
        box.installMachine();
        std::remove((box.installDir() + "/user/InstallUser.exe").c_str());
        const RunResult run = box.runLauncher({}, {"ok"});
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.dialogs.size(), 2u);
        EXPECT_EQ(jsonText(run.dialogs[1]).rfind("Error executing User Installer.\\n", 0), 0u) << run.dialogs[1];
    }
}

TEST(Launcher, UserVersionOfTheWrongTypeIsAnInitialisationError)
{
    Sandbox box;
    box.installMachine();
    box.reg({"add", "HKCU\\Software\\Velmora\\Orlanix", "/v", "Version", "/t", "REG_SZ", "/d", "3", "/f"});
    const RunResult run = box.runLauncher({});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.dialogs.size(), 1u);
    EXPECT_EQ(jsonText(run.dialogs[0]).rfind("Error initializing Orlanix.\\n", 0), 0u);
    const auto records = messages(box.readFile(box.documentsDir() + "/Brenlow.txt"));
    EXPECT_TRUE(contains(records, "Checking for current user installation failed, code: 13"));
}

TEST(Launcher, MissingOrlanixIsARunError)
{
    Sandbox box;
    box.installMachine();
    box.installUser();
    std::remove((box.installDir() + "/Orlanix.exe").c_str());
    const RunResult run = box.runLauncher({});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.dialogs.size(), 1u);
    EXPECT_EQ(jsonText(run.dialogs[0]).rfind("Error running Orlanix.\\n", 0), 0u);
    const auto records = messages(box.readFile(box.userLogsDir() + "/Brenlow.txt"));
    EXPECT_TRUE(contains(records, "Orlanix executable not found."));
    EXPECT_FALSE(anyStartsWith(records, "Running "));
}

TEST(Launcher, ReadOnlyLogFileWarnsOnceAndTheRunGoesOn)
{
    Sandbox box;
    box.installMachine();
    box.installUser();
    box.writeFile(box.userLogsDir() + "/Brenlow.txt", "kept\n", 0444);
#ifdef _WIN32
    // Wine keeps the read-only attribute in the Unix mode bits, which root passes.
    const HANDLE probe = CreateFileA((box.userLogsDir() + "/Brenlow.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        GTEST_SKIP() << "this user may write read-only files (Wine run by root)";
    }
#endif
    const RunResult run = box.runLauncher({});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.dialogs.size(), 1u);
    EXPECT_EQ(jsonText(run.dialogs[0]), "The log file Brenlow.txt will not be created.\\nReason: Log file can not be "
                                        "opened for writing.");
    EXPECT_EQ(box.readFile(box.userLogsDir() + "/Brenlow.txt"), "kept\n");
    EXPECT_NE(run.out.find("Orlanix started"), std::string::npos);
}

TEST(Launcher, SecondInstanceNeverEmptiesTheFirstOnesLog)
{
    Sandbox box;
    box.installMachine();
    box.installUser();
    const std::string logFile = box.userLogsDir() + "/Brenlow.txt";
    const int first = box.startLauncher({"--", "--sleep-ms", "1500"});
    // Wait until the first instance waits for Orlanix.
    for (int i = 0; i < 200 && box.readFile(logFile).find("Running Orlanix.exe") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string before = box.readFile(logFile);
    ASSERT_NE(before.find("Running Orlanix.exe"), std::string::npos);

    const int second = box.startLauncher({});
    const RunResult refused = box.waitLauncher(second);
    EXPECT_EQ(refused.exitCode, 1);
    const auto dialogs = box.dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(jsonText(dialogs[0]), "The log file Brenlow.txt will not be created.\\nReason: Log file can not be "
                                    "opened for writing.");
    EXPECT_EQ(jsonText(dialogs[1]).rfind("Another instance of the application is running.", 0), 0u);
    EXPECT_EQ(box.readFile(logFile), before); // untouched while the first runs

    const RunResult done = box.waitLauncher(first);
    EXPECT_EQ(done.exitCode, 0);
    const std::string log = box.readFile(logFile);
    EXPECT_EQ(log.rfind(before, 0), 0u);
    EXPECT_NE(log.find("\nLog stopped on\t"), std::string::npos);
}
