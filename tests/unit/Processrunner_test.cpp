/*
 * Tests runProcessAndWait, startProcess and throwSystemError. Small shell scripts written into a
 * scratch directory record what they were started with: the argument count, then each argument in
 * brackets, in the file named by ARGS_OUT. They exit with the code in EXIT_WITH, or 0. Both
 * variables are set with setenv, so the children inherit them and they stay set for later tests in
 * the same process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/errors.h"
#include "platform/exception.h"
#include "system/Processrunner.h"
#include "tests/support/scratch_dir.h"

namespace {

// A program that writes its arguments, each in brackets, to $ARGS_OUT and
// ends with the exit code in $EXIT_WITH.
std::string recorder(const ScratchDir &dir, const std::string &name)
{
    const std::string path = dir / name;
    // Writing the count first separates no arguments ("0") from one empty argument ("1[]").
    writeTextFile(path,
                  "#!/bin/sh\nprintf '%s' \"$#\" > \"$ARGS_OUT\"\n"
                  "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> \"$ARGS_OUT\"\nexit ${EXIT_WITH:-0}\n",
                  0755);
    return path;
}

// The program's path contains spaces, so it must be quoted; the argument string is split as it
// stands: a trailing space adds no argument, and a quoted "" adds an empty one.
TEST(RunProcessAndWait, PassesTheArgumentsVerbatimAfterTheQuotedProgram)
{
    ScratchDir dir;
    mkdir((dir / "Program Files").c_str(), 0755);
    const std::string program = recorder(dir, "Program Files/Install User.exe");
    setenv("ARGS_OUT", (dir / "args").c_str(), 1);
    const struct {
        const char *arguments;
        const char *seen;
    } cases[] = {
        {"", "0"},
        {"/S:124 /DEBUG ", "2[/S:124][/DEBUG]"},
        {"\"a file.txt\" \"\" -x", "3[a file.txt][][-x]"},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(runProcessAndWait(program, c.arguments)) << c.arguments;
        EXPECT_EQ(readTextFile(dir / "args"), c.seen) << c.arguments;
    }
}

TEST(RunProcessAndWait, HandsBackTheExitCode)
{
    ScratchDir dir;
    const std::string program = recorder(dir, "InstallUser.exe");
    setenv("ARGS_OUT", (dir / "args").c_str(), 1);
    setenv("EXIT_WITH", "3", 1);
    // The preset value shows whether the call wrote the code.
    DWORD exitCode = 12345;
    EXPECT_TRUE(runProcessAndWait(program, "", &exitCode));
    EXPECT_EQ(exitCode, 3u);
    // Without an exit-code pointer the call still waits, so the args file has already been
    // rewritten to "0" when it is read.
    EXPECT_TRUE(runProcessAndWait(program, "")); // no code wanted: waits all the same
    EXPECT_EQ(readTextFile(dir / "args"), "0");
}

// A bare program name is found in the current directory; the old directory is restored so that
// later tests are not affected.
TEST(RunProcessAndWait, ResolvesARelativeProgramFromTheCurrentDirectory)
{
    ScratchDir dir;
    recorder(dir, "Orlanix.exe");
    setenv("ARGS_OUT", (dir / "args").c_str(), 1);
    const std::string before = currentDirectory();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_TRUE(runProcessAndWait("Orlanix.exe", "--log \"x y\""));
    chdir(before.c_str());
    EXPECT_EQ(readTextFile(dir / "args"), "2[--log][x y]");
}

TEST(StartProcess, AMissingProgramGivesInvalidProcess)
{
    ScratchDir dir;
    const std::string missing = dir.path() + "\\Update.exe";
    // A missing program returns invalidProcess and sets the last error; runProcessAndWait then
    // returns false and leaves exitCode as it was.
    EXPECT_EQ(startProcess(missing, "/S:124 "), invalidProcess);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    DWORD exitCode = 12345;
    EXPECT_FALSE(runProcessAndWait(missing, "", &exitCode));
    EXPECT_EQ(exitCode, 12345u);
}

TEST(StartProcess, ReturnsWhileTheChildRuns)
{
    // The child sleeps for 0.2 s, so a zero-timeout wait still times out, and the infinite wait
    // returns once it exits.
    const HANDLE process = startProcess("/bin/sleep", "0.2");
    ASSERT_NE(process, invalidProcess);
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(process, INFINITE), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(process, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(process);
}

std::string systemErrorMessage(const std::string &message, DWORD code)
{
    // throwSystemError reads the last error, so the error has to be set just before the call.
    SetLastError(code);
    try {
        throwSystemError(message);
    } catch (const Exception &e) {
        return e.Message;
    }
    return "<nothing thrown>";
}

TEST(ThrowSystemError, PutsTheSystemsTextAndCodeOnTwoMoreLines)
{
    EXPECT_EQ(systemErrorMessage("Can't open update temp key.", 5),
              "Can't open update temp key.\n\rAccess is denied.\n\r(code: 5)");
    // An empty message still gets both separators; code 99999 on the next line has no system text,
    // so that line stays empty.
    EXPECT_EQ(systemErrorMessage("", 2), "\n\rThe system cannot find the file specified.\n\r(code: 2)");
    EXPECT_EQ(systemErrorMessage("Can't get logs path.", 99999), "Can't get logs path.\n\r\n\r(code: 99999)");
    // The code is written as a signed number.
    EXPECT_EQ(systemErrorMessage("x", 0xFFFFFFFF), "x\n\r\n\r(code: -1)");
}

} // namespace
