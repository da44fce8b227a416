/*
 * Tests the POSIX side of process handling: command-line splitting and quoting, CreateProcessA,
 * exit codes, WaitForSingleObject and CloseHandle. start copies the command line into a writable
 * buffer, calls CreateProcessA and captures the last error. finish waits for the child, reads its
 * exit code and closes both handles. hasChildren checks afterwards that no child was left
 * unreaped. argumentRecorder scripts write their arguments to $ARGS_OUT, so a test can read back
 * exactly what the child received.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cmdline_quote.h"
#include "platform/posix/cmdline_split.h"
#include "platform/errors.h"
#include "platform/processes.h"
#include "tests/support/scratch_dir.h"

namespace {

// Space, tab and newline separate arguments. A quote groups text and may sit inside a word ("x\"a
// b\"y" gives "xa by"). An unterminated quote runs to the end. Before a quote, 2n backslashes
// become n and the quote still acts, while 2n+1 become n and a literal quote. For example, a\\"b
// c" gives a\b c.
TEST(SplitCommandLine, SeparatesOnBlanksOutsideQuotes)
{
    using Args = std::vector<std::string>;
    const struct {
        const char *line;
        Args arguments;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b  c", {"a", "b", "c"}},
        {"\"/opt/my dir/Update.exe\" /S:124 /DEBUG ", {"/opt/my dir/Update.exe", "/S:124", "/DEBUG"}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"\"", {""}},
        {"x\"a b\"y", {"xa by"}},
        {"\"unterminated arg", {"unterminated arg"}},
        {"tab\tand\nnewline", {"tab", "and", "newline"}},
        // Backslashes are literal but before a quote: pairs halve, an odd one
        // makes the quote literal.
        {"C:\\dir\\ x", {"C:\\dir\\", "x"}},
        {"a\\\"b", {"a\"b"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"\"a\\\\\" b", {"a\\", "b"}},
        {"\"a\\\\\\\"b\"", {"a\\\"b"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(splitCommandLine(c.line), c.arguments) << c.line;
}

// Whatever the arguments, quoting and joining them gives a line that splits
// back into exactly them.
TEST(SplitCommandLine, JoinedArgumentsComeBackUnchanged)
{
    using Args = std::vector<std::string>;
    // The tables cover empty arguments, control characters, trailing backslashes, embedded quotes
    // and bytes that are not UTF-8.
    const Args tables[] = {
        {""},
        {"", "", ""},
        {"a\tb", "line\nbreak", "x y", "\r", "\x01"},
        {"C:\\My Dir\\", "next"},
        {"trailing\\", "two\\\\"},
        {"say \"hi\"", "\"", "\"\""},
        {"a\\\"b", "a\\\\\"b", "\\\\\\"},
        {"Gr\u00fc\u00dfe", "\xff\xfe"},
        {"plain", "-u", "/S:124"},
    };
    for (const Args &arguments : tables) {
        const std::string line = joinArguments(arguments);
        EXPECT_EQ(splitCommandLine(line), arguments) << line;
    }
    EXPECT_EQ(quoteArgument("plain"), "plain");
    EXPECT_EQ(quoteArgument(""), "\"\"");
    EXPECT_EQ(quoteArgument("C:\\My Dir\\"), "\"C:\\My Dir\\\\\"");
}

// A script that writes each of its arguments in brackets to $ARGS_OUT.
std::string argumentRecorder(const ScratchDir &dir, const std::string &name)
{
    // Executable (0755), so the child runs it through its #! line. "$@" keeps each argument whole,
    // and the program name is not written.
    const std::string path = dir / name;
    writeTextFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$ARGS_OUT\"\n", 0755);
    return path;
}

// CreateProcessA's result and the last error read right after it.
struct Started {
    BOOL ok = FALSE;
    DWORD error = 0;
    PROCESS_INFORMATION info{};
};

Started start(const std::string &commandLine, const char *directory = nullptr)
{
    // CreateProcessA takes a writable char *, so the line is copied into a terminated buffer.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    Started started;
    // Cleared so that error reflects this call alone.
    SetLastError(0);
    started.ok =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, directory, &startup, &started.info);
    started.error = GetLastError();
    return started;
}

// Runs to the end; the exit code.
DWORD finish(Started &started)
{
    EXPECT_EQ(WaitForSingleObject(started.info.hProcess, INFINITE), WAIT_OBJECT_0);
    // 12345 is left in place if GetExitCodeProcess fails.
    DWORD code = 12345;
    EXPECT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
    // Both handles are closed here, so started.info must not be used after finish.
    EXPECT_TRUE(CloseHandle(started.info.hThread));
    EXPECT_TRUE(CloseHandle(started.info.hProcess));
    return code;
}

bool hasChildren()
{
    // Reset so that a stale ECHILD cannot count.
    errno = 0;
    // waitpid fails with ECHILD only when the process has no children, running or ended; any other
    // result means one remains.
    return !(waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
}

TEST(CreateProcessA, PassesTheArgumentsOfTheCommandLine)
{
    ScratchDir dir;
    mkdir((dir / "with space").c_str(), 0755);
    const std::string program = argumentRecorder(dir, "with space/Update.exe");
    setenv("ARGS_OUT", (dir / "args").c_str(), 1);

    // The program path with a space is quoted. Single quotes are not quoting characters, "" gives
    // an empty argument, and the trailing space adds nothing.
    Started started = start("\"" + program + "\" /S:255 \"two words\" \"\" 'single' ");
    ASSERT_TRUE(started.ok) << started.error;
    EXPECT_EQ(finish(started), 0u);
    EXPECT_EQ(readTextFile(dir / "args"), "[/S:255][two words][]['single']");
}

TEST(CreateProcessA, ChildHasTheEnvironmentAndCurrentDirectoryButNoOtherFiles)
{
    ScratchDir dir;
    const std::string before = currentDirectory();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    setenv("BRENLOW_TEST_VALUE", "from parent", 1);
    // A descriptor without close-on-exec, as a careless library might leave one.
    const int stray = open("/dev/null", O_RDONLY);
    // Descriptor 47 is a fixed number so the child's shell can test for it; a non-zero exit means
    // it was inherited.
    ASSERT_GE(dup2(stray, 47), 0);

    // The child must see the parent's current directory and environment.
    Started started = start("sh -c \"pwd > cwd.txt; echo $BRENLOW_TEST_VALUE > env.txt; test ! -e /proc/self/fd/47\"");
    ASSERT_TRUE(started.ok) << started.error;
    EXPECT_EQ(finish(started), 0u) << "descriptor 47 reached the child";
    EXPECT_EQ(readTextFile(dir / "cwd.txt"), dir.path() + "\n");
    EXPECT_EQ(readTextFile(dir / "env.txt"), "from parent\n");
    close(47);
    close(stray);
    chdir(before.c_str());
}

TEST(CreateProcessA, ABareNameRunsTheProgramInTheCurrentDirectory)
{
    ScratchDir dir;
    argumentRecorder(dir, "Orlanix.exe");
    setenv("ARGS_OUT", (dir / "args").c_str(), 1);
    const std::string before = currentDirectory();
    // A bare program name is looked up in the current directory. The old directory is restored
    // before the assertions, so a failure cannot leave it changed.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    Started started = start("\"Orlanix.exe\" -x");
    chdir(before.c_str());
    ASSERT_TRUE(started.ok) << started.error;
    EXPECT_EQ(finish(started), 0u);
    EXPECT_EQ(readTextFile(dir / "args"), "[-x]");
}

// Each failure has its own code. A missing file, or a name found nowhere, gives
// ERROR_FILE_NOT_FOUND, and a missing directory gives ERROR_PATH_NOT_FOUND. A non-executable file
// or a directory gives ERROR_ACCESS_DENIED, and an executable without a #! line gives
// ERROR_BAD_EXE_FORMAT. No failed start may leave a child behind.
TEST(CreateProcessA, FailsWithTheCodeOfAProgramThatCannotRun)
{
    ScratchDir dir;
    writeTextFile(dir / "not-executable", "#!/bin/sh\nexit 0\n", 0644);
    writeTextFile(dir / "no-interpreter-line", "exit 0\n", 0755);
    mkdir((dir / "directory").c_str(), 0755);
    const struct {
        std::string program;
        DWORD code;
    } cases[] = {
        {dir / "missing.exe", ERROR_FILE_NOT_FOUND},         {dir / "no/such/dir/Update.exe", ERROR_PATH_NOT_FOUND},
        {dir / "not-executable", ERROR_ACCESS_DENIED},       {dir / "directory", ERROR_ACCESS_DENIED},
        {dir / "no-interpreter-line", ERROR_BAD_EXE_FORMAT}, {"brenlow-no-such-program-anywhere", ERROR_FILE_NOT_FOUND},
    };
    for (const auto &c : cases) {
        Started started = start("\"" + c.program + "\" ");
        EXPECT_FALSE(started.ok) << c.program;
        EXPECT_EQ(started.error, c.code) << c.program;
    }
    EXPECT_FALSE(hasChildren()) << "a failed start left a child behind";
}

// A normal exit passes its code through. Death by a signal gives EXIT_CODE_SIGNAL_BASE ORed with
// the signal number, for example 9 for kill -9.
TEST(ExitCodes, AreThoseOfTheEndedProcess)
{
    const struct {
        const char *line;
        DWORD code;
    } cases[] = {
        {"sh -c \"exit 0\"", 0},
        {"sh -c \"exit 7\"", 7},
        {"sh -c \"exit 255\"", 255},
        {"sh -c \"kill -9 $$\"", EXIT_CODE_SIGNAL_BASE | 9},
        {"sh -c \"kill -TERM $$\"", EXIT_CODE_SIGNAL_BASE | 15},
    };
    for (const auto &c : cases) {
        Started started = start(c.line);
        ASSERT_TRUE(started.ok) << c.line;
        EXPECT_EQ(finish(started), c.code) << c.line;
    }
}

TEST(WaitForSingleObject, TimesOutWhileTheChildRuns)
{
    // The child sleeps 0.3 s, well past the 50 ms wait, so the wait must time out.
    Started started = start("sleep 0.3");
    ASSERT_TRUE(started.ok);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(started.info.hProcess, 50), WAIT_TIMEOUT);
    // The timed wait really waited rather than returning early.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(50));
    // A zero timeout only polls, and the child is still running.
    EXPECT_EQ(WaitForSingleObject(started.info.hProcess, 0), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(started.info.hProcess, &code));
    // While the child runs, the exit code reads STILL_ACTIVE.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(finish(started), 0u);
    EXPECT_FALSE(hasChildren());
}

// Closing both handles of a running child must still lead to it being reaped when it ends. Its
// /proc entry is polled for up to 3 s.
TEST(CloseHandle, ARunningChildIsReapedWhenItEnds)
{
    Started started = start("sleep 0.1");
    ASSERT_TRUE(started.ok);
    const std::string procEntry = "/proc/" + std::to_string(started.info.dwProcessId);
    EXPECT_TRUE(CloseHandle(started.info.hThread));
    EXPECT_TRUE(CloseHandle(started.info.hProcess));

    // A zombie would keep its /proc entry for as long as we live.
    struct stat st;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (stat(procEntry.c_str(), &st) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(stat(procEntry.c_str(), &st), 0) << "the child stayed as a zombie";
}

TEST(CloseHandle, RejectsHandlesThatAreNoProcesses)
{
    // A null handle is refused and sets ERROR_INVALID_HANDLE.
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    // INVALID_HANDLE_VALUE is also refused by waiting, which reports WAIT_FAILED.
    EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
}

} // namespace
