/*
 * Tests GetTempPathA and SHGetFolderPathA, with each test setting TMPDIR, HOME or the XDG
 * variables itself. A private $TMPDIR of the user is returned with a backslash in place of its
 * trailing slash. Below a sticky, world-writable one, a per-user directory of mode 0700 is made
 * and reused. A per-user directory that others could write, a symlink, a plain file or a directory
 * of another user gives an empty path. The documents folder comes from XDG_DOCUMENTS_DIR, then
 * ~/.config/user-dirs.dirs, then HOME.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/errors.h"
#include "platform/folders.h"
#include "tests/support/scratch_dir.h"

namespace {

// A zero return becomes an empty string, so failing cases compare with "" and then read
// GetLastError.
std::string tempPath()
{
    char buffer[MAX_PATH] = {};
    return GetTempPathA(MAX_PATH, buffer) ? std::string(buffer) : std::string();
}

// The expected per-user directory, e.g. an effective uid of 1000 gives base + "/brenlow-1000".
std::string userDirBelow(const std::string &base)
{
    return base + "/brenlow-" + std::to_string(geteuid());
}

TEST(GetTempPathA, TakesAPrivateTmpdirAsItIs)
{
    ScratchDir dir; // mkdtemp: mode 0700, ours
    setenv("TMPDIR", (dir.path() + "/").c_str(), 1);
    EXPECT_EQ(tempPath(), dir.path() + "\\");

    char small[4];
    // A too small buffer gets the needed size: the path, its backslash and the NUL, e.g. a
    // 10-character path needs 12.
    EXPECT_EQ(GetTempPathA(sizeof small, small), dir.path().size() + 2); // the size it needs
}

TEST(GetTempPathA, MakesAPrivateDirectoryBelowASharedTmpdir)
{
    ScratchDir dir;
    // Mode 01777, sticky and writable by all, makes the directory count as shared, so it is not
    // returned itself.
    chmod(dir.path().c_str(), 01777);
    setenv("TMPDIR", dir.path().c_str(), 1);

    EXPECT_EQ(tempPath(), userDirBelow(dir.path()) + "\\");
    struct stat st {};
    ASSERT_EQ(lstat(userDirBelow(dir.path()).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(tempPath(), userDirBelow(dir.path()) + "\\"); // found again the next time
}

TEST(GetTempPathA, RefusesAUserDirectoryThatOthersCouldChange)
{
    ScratchDir dir;
    chmod(dir.path().c_str(), 01777);
    setenv("TMPDIR", dir.path().c_str(), 1);
    const std::string userDir = userDirBelow(dir.path());

    // Writable by others.
    ASSERT_EQ(mkdir(userDir.c_str(), 0700), 0);
    chmod(userDir.c_str(), 0777);
    EXPECT_EQ(tempPath(), "");
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Removed so that the link case can take the same name.
    rmdir(userDir.c_str());

    // A link to a directory of ours, which someone else could have placed.
    ScratchDir target;
    ASSERT_EQ(symlink(target.path().c_str(), userDir.c_str()), 0);
    EXPECT_EQ(tempPath(), "");
    unlink(userDir.c_str());

    // A plain file in its place.
    writeTextFile(userDir, "");
    EXPECT_EQ(tempPath(), "");
}

TEST(GetTempPathA, RefusesADirectoryAnotherUserOwns)
{
    ScratchDir dir;
    chmod(dir.path().c_str(), 01777);
    setenv("TMPDIR", dir.path().c_str(), 1);
    const std::string userDir = userDirBelow(dir.path());
    ASSERT_EQ(mkdir(userDir.c_str(), 0700), 0);
    // A uid that never equals the test's own; giving a directory away needs privilege, hence the
    // skip.
    const uid_t other = geteuid() == 65534 ? 65533 : 65534;
    if (chown(userDir.c_str(), other, static_cast<gid_t>(-1)) != 0) GTEST_SKIP() << "cannot give a directory away";

    EXPECT_EQ(tempPath(), "");
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // The same holds for $TMPDIR itself: it is not taken, and below it the
    // user's own directory is made.
    ScratchDir foreign;
    ASSERT_EQ(chown(foreign.path().c_str(), other, static_cast<gid_t>(-1)), 0);
    chmod(foreign.path().c_str(), 01777);
    setenv("TMPDIR", foreign.path().c_str(), 1);
    EXPECT_EQ(tempPath(), userDirBelow(foreign.path()) + "\\");
}

std::string documentsFolder()
{
    char path[MAX_PATH] = {};
    const LONG result = SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path);
    // A negative result becomes "<failed>", which no expected path can equal.
    return result >= 0 ? std::string(path) : std::string("<failed>");
}

TEST(SHGetFolderPathA, FindsTheDocumentsFolderOfTheUserDirectories)
{
    ScratchDir home;
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(documentsFolder(), home.path()); // nothing configured: the home directory

    mkdir((home / ".config").c_str(), 0700);
    writeTextFile(home / ".config/user-dirs.dirs",
                  "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                  "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    // The $HOME in the file is expanded from the HOME variable.
    EXPECT_EQ(documentsFolder(), home.path() + "/Dokumente");

    setenv("XDG_DOCUMENTS_DIR", "/srv/docs/", 1);
    // The variable wins over the file, and its trailing slash is dropped.
    EXPECT_EQ(documentsFolder(), "/srv/docs");

    char path[MAX_PATH];
    // The folder id 0x1a is not served and gives a negative result.
    EXPECT_LT(SHGetFolderPathA(nullptr, 0x1a, nullptr, SHGFP_TYPE_CURRENT, path), 0);
}

} // namespace
