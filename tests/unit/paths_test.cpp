/*
 * Tests the conversion of launcher-style paths (backslashes and a Z: drive) to host paths, the
 * trailing-separator helpers, and probeDirectory. probeDirectory reports as a Win32 error code
 * whether a directory can be entered, and must leave the process's current directory as it found
 * it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/errors.h"
#include "platform/paths.h"
#include "tests/support/scratch_dir.h"

namespace {

// Every backslash becomes a slash. A leading "Z:" or "z:" becomes the root only when nothing or a
// backslash follows it, and only at the very start: "Z:name" and "/tmp/Z:\x" keep their Z:.
TEST(ToHostPath, MapsBackslashesAndTheRootDrive)
{
    const struct {
        const char *launcher;
        const char *host;
    } cases[] = {
        {"Z:\\opt\\orlanix\\", "/opt/orlanix/"},
        {"z:\\opt", "/opt"},
        {"Z:", "/"},
        {"Z:\\", "/"},
        {"/opt/orlanix\\updates\\", "/opt/orlanix/updates/"},
        {"/opt/orlanix/", "/opt/orlanix/"},
        {".\\Orlanix.cgl", "./Orlanix.cgl"},
        {"Orlanix.exe", "Orlanix.exe"},
        {"", ""},
        // Only Z: stands for the root; other names that start alike stay.
        {"Z:name", "Z:name"},
        {"Zone\\a", "Zone/a"},
        {"/tmp/Z:\\x", "/tmp/Z:/x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toHostPath(c.launcher), c.host) << c.launcher;
}

// Trailing slashes are dropped before taking the parent, so "/a/b/" gives "/a". The parent of "/a"
// is "/", and a bare name gives ".".
TEST(HostParentDirectory, IgnoresTrailingSlashes)
{
    EXPECT_EQ(hostParentDirectory("/a/b/c"), "/a/b");
    EXPECT_EQ(hostParentDirectory("/a/b/"), "/a");
    EXPECT_EQ(hostParentDirectory("/a"), "/");
    EXPECT_EQ(hostParentDirectory("name"), ".");
}

// Only a trailing backslash counts as present: "/home/user/" still gets one, and an empty path
// stays empty.
TEST(EnsureTrailingBackslash, AddsOneBackslashWhereNeeded)
{
    EXPECT_EQ(ensureTrailingBackslash(""), "");
    EXPECT_EQ(ensureTrailingBackslash("Z:\\opt\\orlanix"), "Z:\\opt\\orlanix\\");
    EXPECT_EQ(ensureTrailingBackslash("Z:\\opt\\orlanix\\"), "Z:\\opt\\orlanix\\");
    EXPECT_EQ(ensureTrailingBackslash("/home/user/"), "/home/user/\\");
}

// A missing last level gives ERROR_FILE_NOT_FOUND, a missing level above it gives
// ERROR_PATH_NOT_FOUND, and a file gives ERROR_DIRECTORY. The Z: form is accepted too.
TEST(ProbeDirectory, TellsWhetherADirectoryCanBeEnteredAndStaysPut)
{
    ScratchDir dir;
    writeTextFile(dir / "file", "");
    const std::string before = currentDirectory();
    const struct {
        std::string path;
        DWORD code;
    } cases[] = {
        {dir.path() + "\\", 0},
        {"Z:" + dir.path(), 0},
        {dir.path() + "\\missing", ERROR_FILE_NOT_FOUND},
        {dir.path() + "\\missing\\deeper\\", ERROR_PATH_NOT_FOUND},
        {dir.path() + "\\file", ERROR_DIRECTORY},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(probeDirectory(c.path), c.code) << c.path;
        EXPECT_EQ(currentDirectory(), before) << c.path;
    }
}

// Builds nested 60-character levels until the path exceeds 2 * MAX_PATH, then enters it.
// probeDirectory must get back there, which a MAX_PATH-sized saved path could not do.
TEST(ProbeDirectory, RestoresACurrentDirectoryLongerThanMaxPath)
{
    ScratchDir dir;
    std::string deep = dir.path();
    while (deep.size() <= 2 * MAX_PATH) {
        deep += "/" + std::string(60, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    const std::string before = currentDirectory();
    ASSERT_EQ(chdir(deep.c_str()), 0);
    EXPECT_EQ(probeDirectory(dir.path()), 0u);
    EXPECT_EQ(currentDirectory(), deep);
    chdir(before.c_str());
}

} // namespace
