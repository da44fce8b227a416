// The launcher from end to end: the real program in a sandbox installation.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// A program's text output with Windows line ends (its run-time's text mode)
// as plain line feeds.
std::string lines(std::string text)
{
    std::string::size_type at = 0;
    while ((at = text.find("\r\n", at)) != std::string::npos)
        text.erase(at, 1);
    return text;
}

// What the sample Orlanix prints first: its arguments, one a line.
std::string orlanixArguments(const std::vector<std::string> &arguments)
{
    std::string text = "Orlanix started with " + std::to_string(arguments.size()) + " argument(s)\n";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        text += "  [" + std::to_string(i + 1) + "] " + arguments[i] + "\n";
    return text;
}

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

// Every run's logs reach the logs directory under their own names; the ones
// there before become earlier generations, five of each at most. A run that
// leaves no logs moves nothing.
TEST(Launcher, NewestLogsMoveInAndEarlierOnesAreKeptAsGenerations)
{
    Sandbox box;
    box.installMachine();
    box.installUser();
    const std::string logs = box.userLogsDir();
    box.writeFile(logs + "/Orlanix.cgl", "from an earlier run\n");
    ASSERT_EQ(box.runLauncher({"--", "--no-logs"}).exitCode, 0);
    EXPECT_EQ(box.readFile(logs + "/Orlanix.cgl"), "from an earlier run\n");
    EXPECT_FALSE(box.exists(logs + "/Orlanix.1.cgl"));

    for (int run = 1; run <= 7; ++run)
        ASSERT_EQ(box.runLauncher({"--", "run" + std::to_string(run)}).exitCode, 0);
    for (const char *name : {"/Orlanix.cgl", "/Orlanix.txt"})
        EXPECT_FALSE(box.exists(box.installDir() + name)) << name;
    EXPECT_NE(lines(box.readFile(logs + "/Orlanix.txt")).find("argument 1: run7\n"), std::string::npos);
    for (int generation = 1; generation <= 5; ++generation) {
        const std::string older = "argument 1: run" + std::to_string(7 - generation) + "\n";
        EXPECT_NE(lines(box.readFile(logs + "/Orlanix." + std::to_string(generation) + ".txt")).find(older),
                  std::string::npos)
            << generation;
        EXPECT_TRUE(box.exists(logs + "/Orlanix." + std::to_string(generation) + ".cgl")) << generation;
    }
    EXPECT_FALSE(box.exists(logs + "/Orlanix.6.txt"));
    EXPECT_FALSE(box.exists(logs + "/Orlanix.6.cgl"));
}

// The launcher's own log holds one run; the runs before it are kept as
// "Brenlow.1.txt" (the last) up to "Brenlow.5.txt". Each run logs less than
// the one before, so that what an earlier run left would show past the end.
TEST(Launcher, EachRunStartsAnEmptyLogAndKeepsThePreviousRuns)
{
    Sandbox box;
    box.installMachine();
    box.installUser();
    const std::string logs = box.userLogsDir();
    const auto argument = [](int run) { return "run" + std::to_string(run) + std::string((8 - run) * 300, 'p'); };
    for (int run = 1; run <= 7; ++run)
        ASSERT_EQ(box.runLauncher({"--", argument(run)}).exitCode, 0);
    const auto lastRecords = [&](const std::string &name) {
        const std::string log = box.readFile(logs + name);
        // One header, one footer: nothing of an earlier run is left in it.
        EXPECT_EQ(log.rfind("Compiled on\t", 0), 0u) << name;
        EXPECT_EQ(log.find("Compiled on\t", 1), std::string::npos) << name << "\n" << log;
        EXPECT_EQ(log.find("\nLog stopped on\t"), log.rfind("\nLog stopped on\t")) << name;
        return messages(log);
    };
    EXPECT_TRUE(contains(lastRecords("/Brenlow.txt"), "Running Orlanix.exe " + argument(7)));
    for (int generation = 1; generation <= 5; ++generation)
        EXPECT_TRUE(contains(lastRecords("/Brenlow." + std::to_string(generation) + ".txt"),
                             "Running Orlanix.exe " + argument(7 - generation)))
            << generation;
    EXPECT_FALSE(box.exists(logs + "/Brenlow.6.txt"));
}

// Every pass-through argument reaches Orlanix exactly as it was given, and
// the record shows the joined command line.
TEST(Launcher, PassThroughArgumentsReachOrlanixUnchanged)
{
    Sandbox box;
    box.installMachine();
    box.installUser();
    const std::vector<std::string> arguments = {
        "",           "a\tb",   "x y",        "line\nbreak", "C:\\My Dir\\",    "after",
        "say \"hi\"", "a\\\"b", "two\\\\\"q", "trail\\",     "Gr\u00fc\u00dfe", "end",
    };
    std::vector<std::string> args = {"--"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    const RunResult run = box.runLauncher(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::string expected = orlanixArguments(arguments);
    EXPECT_EQ(lines(run.out).substr(0, expected.size()), expected) << run.out;

    const std::string joined = "\"\" \"a\tb\" \"x y\" \"line\nbreak\" \"C:\\My Dir\\\\\" after "
                               "\"say \\\"hi\\\"\" \"a\\\\\\\"b\" \"two\\\\\\\\\\\"q\" trail\\ Gr\u00fc\u00dfe end";
    const auto records = messages(box.readFile(box.userLogsDir() + "/Brenlow.txt"));
    EXPECT_TRUE(contains(records, "Running Orlanix.exe " + joined)) << box.readFile(box.userLogsDir() + "/Brenlow.txt");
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

// Odd bytes on the command line of an installed launcher: what the parser
// refuses ends with its warning alone; what follows "--" reaches Orlanix
// byte for byte.
TEST(Launcher, OddCommandLineBytesAreRefusedOrHandedOnExactly)
{
    Sandbox box;
    box.installMachine();
    box.installUser();
    const std::vector<std::vector<std::string>> refused = {
        {"\xff\xfe\x01"},
        {std::string(kLongArgument, 'u')},
        {"\"", "'", "\\"},
    };
    for (const auto &args : refused) {
        const RunResult run = box.runLauncher(args);
        EXPECT_EQ(run.exitCode, 1) << args[0].substr(0, 20);
        ASSERT_EQ(run.dialogs.size(), 1u) << args[0].substr(0, 20);
        // Plain search: a regular expression over a 100000-byte text runs out of stack.
        EXPECT_NE(run.dialogs[0].find("\"text\": \"PARSE ERROR"), std::string::npos) << run.dialogs[0].substr(0, 200);
        EXPECT_EQ(run.out.find("Orlanix started"), std::string::npos);
    }
    const std::vector<std::vector<std::string>> handedOn = {
        {},
        {std::string(kLongArgument, 'u')},
        {"\"", "'", "\\"},
        {"-uqd", "-", "--"},
#ifndef _WIN32
        // Bytes that are no UTF-8 text: arguments on Windows are text in the
        // UTF-8 code page, where such bytes cannot be passed.
        {"\xff\xfe\x01"},
#endif
    };
    for (const auto &rest : handedOn) {
        std::vector<std::string> args = {"--"};
        args.insert(args.end(), rest.begin(), rest.end());
        const RunResult run = box.runLauncher(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(run.dialogs.empty()) << run.dialogs[0];
        const std::string expected = orlanixArguments(rest);
        EXPECT_EQ(lines(run.out).substr(0, expected.size()), expected) << run.out.substr(0, 200);
    }
    // The parser passes over an empty parameter and a lone dash: plain runs.
    for (const char *ignored : {"", "-"}) {
        const RunResult run = box.runLauncher({ignored});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(run.dialogs.empty()) << run.dialogs[0];
        EXPECT_EQ(lines(run.out).rfind(orlanixArguments({}), 0), 0u) << run.out;
    }
}

// The code in the error dialog and its record is the one of the failure that
// ended the run, whatever the launcher called after it.
TEST(Launcher, ErrorDialogShowsTheCodeOfTheFailureItself)
{
    const struct {
        const char *name;
        void (*prepare)(Sandbox &);
        std::string text;
    } cases[] = {
        {"no installation", [](Sandbox &) {}, kNotInstalled + "Error code: 2"},
        {"machine version no number",
         [](Sandbox &box) {
             box.installMachine();
             box.reg({"add", "HKLM\\Software\\Velmora\\Orlanix", "/v", "Version", "/t", "REG_SZ", "/d", "3", "/f"});
         },
         kNotInstalled + "Error code: 13"},
        {"user version no number",
         [](Sandbox &box) {
             box.installMachine();
             box.reg({"add", "HKCU\\Software\\Velmora\\Orlanix", "/v", "Version", "/t", "REG_SZ", "/d", "3", "/f"});
         },
         "Error initializing Orlanix.\\nError code: 13"},
        {"Orlanix missing",
         [](Sandbox &box) {
             box.installMachine();
             box.installUser();
             std::remove((box.installDir() + "/Orlanix.exe").c_str());
         },
         "Error running Orlanix.\\nError code: 2"},
    };
    for (const auto &c : cases) {
        Sandbox box;
        c.prepare(box);
        const RunResult run = box.runLauncher({});
        EXPECT_EQ(run.exitCode, 1) << c.name;
        ASSERT_EQ(run.dialogs.size(), 1u) << c.name;
        EXPECT_NE(run.dialogs[0].find("\"type\": \"error\""), std::string::npos);
        EXPECT_EQ(jsonText(run.dialogs[0]), c.text) << c.name;
    }
}

TEST(Launcher, SecondInstanceIsRefusedBeforeAnythingElse)
{
    Sandbox box;
    // This test process counts as one running instance.
    ASSERT_GE(getInstanceCount(), 1u);
    const RunResult run = box.runLauncher({});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.dialogs.size(), 1u);
    // No system call failed: no code line.
    EXPECT_EQ(jsonText(run.dialogs[0]), "Another instance of the application is running.\\nYou can only have "
                                        "single instance running.\\nThe instance you just started will be "
                                        "closed.\\n")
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
        // The per-user installer did not run: nothing logged, nothing installed.
        EXPECT_FALSE(anyStartsWith(records, "Running ")) << answer;
        EXPECT_FALSE(box.exists(box.installerLogsDir())) << answer;
        const RunResult next = box.runLauncher({}, {"cancel"});
        EXPECT_EQ(next.dialogs.size(), 1u) << answer; // asked again: still a first run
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

// A path value longer than the 260-byte buffer it is read into: the run ends
// or falls back as with any value that cannot be read, and the log names the
// path that was too long.
TEST(Launcher, PathLongerThanItsBufferIsNamedInTheLog)
{
    const std::string tooLong(300, 'p');
    {
        Sandbox box;
        box.installMachine();
        const std::string path = box.installDir() + "\\" + tooLong;
        box.reg({"add", "HKLM\\Software\\Velmora\\Orlanix", "/v", "InstallDir_0", "/t", "REG_SZ", "/d", path, "/f"});
        const RunResult run = box.runLauncher({});
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.dialogs.size(), 1u);
        EXPECT_EQ(jsonText(run.dialogs[0]), kNotInstalled + "Error code: 234");
        const auto records = messages(box.readFile(box.documentsDir() + "/Brenlow.txt"));
        EXPECT_TRUE(contains(records, "Path \"InstallDir_0\" longer than 259 bytes: " + path))
            << box.readFile(box.documentsDir() + "/Brenlow.txt");
    }
    {
        Sandbox box;
        box.installMachine();
        box.installUser();
        const std::string path = box.userLogsDir() + "\\" + tooLong;
        box.reg({"add", "HKCU\\Software\\Velmora\\Orlanix", "/v", "LogsDir_0", "/t", "REG_SZ", "/d", path, "/f"});
        const RunResult run = box.runLauncher({});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.dialogs.empty());
        const auto records = messages(box.readFile(box.documentsDir() + "/Brenlow.txt"));
        EXPECT_TRUE(contains(records, "Path \"LogsDir_0\" longer than 259 bytes: " + path))
            << box.readFile(box.documentsDir() + "/Brenlow.txt");
        EXPECT_TRUE(contains(records, "Logs dir: " + box.documentsDir() + "\\"));
    }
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
    EXPECT_EQ(jsonText(run.dialogs[0]), "Error running Orlanix.\\nError code: 2");
    const auto records = messages(box.readFile(box.userLogsDir() + "/Brenlow.txt"));
    // The record names the file that was looked for.
    EXPECT_TRUE(contains(records, "Orlanix executable not found. " + box.installDir() + "\\Orlanix.exe"))
        << box.readFile(box.userLogsDir() + "/Brenlow.txt");
    EXPECT_TRUE(contains(records, "Error running Orlanix. 2"));
    EXPECT_FALSE(anyStartsWith(records, "Running "));
}

TEST(Launcher, ReadOnlyLogFileWarnsOnceAndTheRunGoesOn)
{
    Sandbox box;
    box.installMachine();
    box.installUser();
    box.writeFile(box.userLogsDir() + "/Brenlow.txt", "kept\n", 0444);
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

    // The second instance runs without a log file: the one held by the first
    // is no failure to warn about. It shows only its own message.
    const int second = box.startLauncher({});
    const RunResult refused = box.waitLauncher(second);
    EXPECT_EQ(refused.exitCode, 1);
    auto dialogs = box.dialogs();
    ASSERT_EQ(dialogs.size(), 1u) << dialogs[0];
    EXPECT_EQ(jsonText(dialogs[0]).rfind("Another instance of the application is running.", 0), 0u);
    // With a bad command line, only the command-line warning.
    const RunResult badLine = box.waitLauncher(box.startLauncher({"/x"}));
    EXPECT_EQ(badLine.exitCode, 1);
    dialogs = box.dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(jsonText(dialogs[1]).rfind("PARSE ERROR", 0), 0u) << dialogs[1];
    EXPECT_EQ(box.readFile(logFile), before);                       // untouched while the first runs
    EXPECT_FALSE(box.exists(box.userLogsDir() + "/Brenlow.1.txt")); // and not rotated

    const RunResult done = box.waitLauncher(first);
    EXPECT_EQ(done.exitCode, 0);
    const std::string log = box.readFile(logFile);
    EXPECT_EQ(log.rfind(before, 0), 0u);
    EXPECT_NE(log.find("\nLog stopped on\t"), std::string::npos);
}

// The installation directory is made absolute when it is read, so the file
// that was checked is the one that runs after the launcher changed into it.
TEST(Launcher, RelativeInstallationDirectoryRunsTheOrlanixItChecked)
{
    Sandbox box;
    box.installMachine();
    box.installUser();
    box.reg({"add", "HKLM\\Software\\Velmora\\Orlanix", "/v", "InstallDir_0", "/t", "REG_SZ", "/d", "install", "/f"});
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(box.root());
    const RunResult run = box.runLauncher({"--", "x"});
    std::filesystem::current_path(previous);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.dialogs.empty()) << run.dialogs[0];
    EXPECT_NE(run.out.find("[1] x"), std::string::npos) << run.out;
    const auto records = messages(box.readFile(box.userLogsDir() + "/Brenlow.txt"));
    EXPECT_TRUE(contains(records, "Install dir: " + box.installDir() + "\\"))
        << box.readFile(box.userLogsDir() + "/Brenlow.txt");
    EXPECT_TRUE(box.exists(box.userLogsDir() + "/Orlanix.txt"));
}

#ifndef _WIN32
// Any directory that exists can hold the programs: a double quote in the
// installation or temporary directory, and backslashes as separators, pass
// through the child's command line unchanged. (Windows allows no quote in a
// name.)
TEST(Launcher, QuotesAndBackslashesInProgramPathsStartTheirPrograms)
{
    Sandbox box;
    box.installMachine();
    box.installUser();
    const std::string odd = box.root() + "/say \"hi\"";
    std::filesystem::rename(box.installDir(), odd);
    box.reg({"add", "HKLM\\Software\\Velmora\\Orlanix", "/v", "InstallDir_0", "/t", "REG_SZ", "/d",
             box.root() + "\\say \"hi\"", "/f"});
    const RunResult run = box.runLauncher({});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.dialogs.empty()) << run.dialogs[0];
    EXPECT_NE(run.out.find("Orlanix started"), std::string::npos) << run.out;

    const std::string oddTemp = box.root() + "/tmp \"2\"";
    std::filesystem::create_directory(oddTemp);
    std::filesystem::permissions(oddTemp, std::filesystem::perms::owner_all);
    const char *savedTemp = std::getenv("TMPDIR");
    const std::string restore = savedTemp ? savedTemp : "";
    setenv("TMPDIR", oddTemp.c_str(), 1);
    const RunResult update = box.runLauncher({"-u"});
    setenv("TMPDIR", restore.c_str(), 1);
    EXPECT_EQ(update.exitCode, 0) << update.err;
    EXPECT_TRUE(update.dialogs.empty()) << update.dialogs[0];
    EXPECT_NE(update.out.find("Update: no update available"), std::string::npos) << update.out;
}
#endif
