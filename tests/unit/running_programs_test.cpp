// Whether a program runs from a directory: the question that decides if a
// leftover update copy may be removed.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/running_programs.h"
#include "tests/support/scratch_dir.h"

extern char **environ;

namespace {

TEST(IsProgramRunningFrom, SeesAProgramOfTheUserInTheDirectoryOnlyWhileItRuns)
{
    ScratchDir dir;
    const std::string copy = dir / "Orlanix.Update";
    ASSERT_EQ(mkdir(copy.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((copy + "/sub").c_str(), 0700), 0);
    const std::string program = copy + "/sub/Update.exe";
    ASSERT_EQ(std::system(("cp /bin/sleep '" + program + "'").c_str()), 0);
    EXPECT_FALSE(isProgramRunningFrom(copy + "\\"));

    pid_t pid;
    char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>("30"), nullptr};
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    EXPECT_TRUE(isProgramRunningFrom(copy + "/sub\\"));
    EXPECT_TRUE(isProgramRunningFrom(copy + "/sub"));
    EXPECT_FALSE(isProgramRunningFrom(copy + "\\")) << "a program below a subdirectory is not directly in it";
    EXPECT_FALSE(isProgramRunningFrom(copy + "/su\\")) << "a directory whose name starts alike";
    unlink(program.c_str()); // still running, from a file that is gone
    EXPECT_TRUE(isProgramRunningFrom(copy + "/sub\\"));

    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_FALSE(isProgramRunningFrom(copy + "/sub\\"));
}

} // namespace
