/*
 * Tests how the private temporary directory is chosen, and how SHGetFolderPathA finds the
 * documents folder. Each temp-dir test builds a user's environment in a scratch directory by
 * setting or clearing HOME, TMPDIR, XDG_RUNTIME_DIR and XDG_CACHE_HOME. It then calls
 * findPrivateTempDir and checks three things: the chosen path, the passedOver list of refused
 * candidates with their reasons, and that GetTempPathA reports the same path. The tests show this
 * candidate order: the runtime directory when it is closed to others, then TMPDIR, then the cache
 * directory under HOME. When no candidate qualifies, the path is empty and the error is
 * ERROR_ACCESS_DENIED.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/temp_dir.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_dir.h"

namespace {

// Returns what GetTempPathA reports, or an empty string when it returns zero; the zeroed buffer
// keeps a terminator in place.
std::string tempPath()
{
    char buffer[MAX_PATH] = {};
    return GetTempPathA(MAX_PATH, buffer) ? std::string(buffer) : std::string();
}

// Checks for effective uid 0, which chown to another owner needs; cases marked needsRoot are
// skipped without it.
bool runsAsRoot()
{
    return geteuid() == 0;
}

// A user's environment in a scratch directory: HOME there, no runtime
// directory unless a case sets one.
struct TempDirCase {
    // Printed in failure messages, and passed through caseName to form the gtest parameter name.
    const char *name;
    // Prepares the scratch directory and returns $TMPDIR (nullptr: unset).
    std::string (*tmpdir)(const ScratchDir &dir);
    // What the candidate is passed over for; empty when it is taken.
    std::string reason;
    // True only for the case that hands its directory to otherUser.
    bool needsRoot = false;
};

// Mode 0700 leaves read, write and entry to the owner alone. mkdir's result is ignored, so a
// directory that already exists is returned with its mode unchanged.
std::string makePrivate(const std::string &path)
{
    mkdir(path.c_str(), 0700);
    return path;
}

// The owner given to the "another user's" directory. That case runs only as root, where it differs
// from the effective uid 0.
const uid_t otherUser = 65534;

// Each case's function returns the TMPDIR value, and its reason is the text expected after "TMPDIR
// <path>: " in passedOver. A leading '@' in a reason stands for the scratch directory's path.
const TempDirCase tmpdirCases[] = {
    {"unset", [](const ScratchDir &) { return std::string(); }, ""},
    {"private", [](const ScratchDir &dir) { return makePrivate(dir / "private"); }, ""},
    {"private, named with a trailing slash and a dot-dot",
     [](const ScratchDir &dir) {
         // The dot-dot only resolves if sub exists, so both directories are made. The expected
         // result is dir/private with one backslash, so the search must normalize
         // "dir/sub/../private/".
         makePrivate(dir / "private");
         makePrivate(dir / "sub");
         return dir / "sub/../private/";
     },
     ""},
    {"file",
     [](const ScratchDir &dir) {
         // An empty regular file where a directory is expected.
         writeTextFile(dir / "file", "");
         return dir / "file";
     },
     "not a directory"},
    {"missing", [](const ScratchDir &dir) { return dir / "missing"; }, "does not exist"},
    {"relative", [](const ScratchDir &) { return std::string("tmp"); }, "not an absolute path"},
    {"too long", [](const ScratchDir &dir) { return dir.path() + "/" + std::string(300, 'a'); }, "too long"},
    {"another user's",
     [](const ScratchDir &dir) {
         // A failed chown is recorded, but the case still runs, so its reason check also fails
         // visibly.
         const std::string path = makePrivate(dir / "foreign");
         if (chown(path.c_str(), otherUser, otherUser) != 0) ADD_FAILURE() << "chown";
         return path;
     },
     "belongs to another user", true},
    {"link to a private directory",
     [](const ScratchDir &dir) {
         makePrivate(dir / "private");
         // The link's target would qualify by itself, yet the cache directory is expected: a
         // symbolic link is refused as such.
         symlink((dir / "private").c_str(), (dir / "link").c_str());
         return dir / "link";
     },
     "a symbolic link"},
    {"world-writable",
     [](const ScratchDir &dir) {
         const std::string path = makePrivate(dir / "open");
         // 0777 lets others write in the directory itself.
         chmod(path.c_str(), 0777);
         return path;
     },
     "writable by other users"},
    {"shared and sticky, as /tmp is",
     [](const ScratchDir &dir) {
         const std::string path = makePrivate(dir / "shared");
         // 01777 adds the sticky bit; the expected reason is still the same as for 0777.
         chmod(path.c_str(), 01777);
         return path;
     },
     "writable by other users"},
    {"private, below a directory others may change",
     [](const ScratchDir &dir) {
         // The leaf is 0700, but its parent is 0777, so others could rename or replace it. The
         // reason names the parent, written with '@'.
         chmod(makePrivate(dir / "open").c_str(), 0777);
         return makePrivate(dir / "open/private");
     },
     "@/open can be changed by other users"},
};

// gtest calls this to print a parameter, so messages show the case name rather than the struct's
// raw bytes.
void PrintTo(const TempDirCase &c, std::ostream *os)
{
    *os << c.name;
}

class TempDirRules : public ::testing::TestWithParam<TempDirCase> {};

// Clearing both XDG variables leaves TMPDIR and the cache directory under HOME as the only
// candidates. HOME is a fresh private directory.
TEST_P(TempDirRules, TmpdirIsTakenOnlyWhenItIsTheUsersAloneOtherwiseTheCacheDirectory)
{
    const TempDirCase &rule = GetParam();
    if (rule.needsRoot && !runsAsRoot()) GTEST_SKIP() << "giving a directory to another user needs root";
    ScratchDir dir;
    setenv("HOME", makePrivate(dir / "home").c_str(), 1);
    unsetenv("XDG_CACHE_HOME");
    unsetenv("XDG_RUNTIME_DIR");
    const std::string tmpdir = rule.tmpdir(dir);
    // An empty return means the case wants TMPDIR unset, not set to an empty string.
    if (tmpdir.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", tmpdir.c_str(), 1);

    const PrivateTempDir found = findPrivateTempDir();
    // The fallback candidate when XDG_CACHE_HOME is unset: a subdirectory of HOME/.cache.
    const std::string cache = dir / "home/.cache/brenlow";
    if (tmpdir.empty()) {
        // Found paths end with one backslash, which GetTempPathA's result is also compared against
        // below.
        EXPECT_EQ(found.path, cache + "\\");
        EXPECT_TRUE(found.passedOver.empty());
    } else if (rule.reason.empty()) {
        EXPECT_EQ(found.path, dir / "private\\");
        EXPECT_TRUE(found.passedOver.empty());
    } else {
        std::string reason = rule.reason;
        // For example, "@/open can be changed by other users" becomes "<scratch>/open can be
        // changed by other users".
        if (reason[0] == '@') reason = dir.path() + reason.substr(1);
        std::string named = tmpdir;
        // The reported name drops trailing slashes but keeps a lone "/": "/a/b/" would be reported
        // as "/a/b".
        while (named.size() > 1 && named.back() == '/')
            named.pop_back();
        EXPECT_EQ(found.passedOver, std::vector<std::string>{"TMPDIR " + named + ": " + reason});
        EXPECT_EQ(found.path, cache + "\\") << "the next candidate";
        // Falling back to the cache directory means it exists afterwards with mode exactly 0700.
        // The 07777 mask keeps the sticky, setuid and setgid bits, so any of them fails the check;
        // lstat keeps a link there from passing as the directory.
        struct stat st {};
        ASSERT_EQ(lstat(cache.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    // GetTempPathA and findPrivateTempDir must agree in every case.
    EXPECT_EQ(tempPath(), found.path);
}

INSTANTIATE_TEST_SUITE_P(Cases, TempDirRules, ::testing::ValuesIn(tmpdirCases),
                         [](const ::testing::TestParamInfo<TempDirCase> &info) { return caseName(info.param.name); });

// With all three directories private, the runtime directory wins. At 0755 it is refused as "open
// to other users", since others may read it. At 01777 the reason becomes "writable by other
// users". Each call's passedOver holds only that call's refusals.
TEST(TempDir, TheRuntimeDirectoryComesFirstWhenItIsClosedToOthers)
{
    ScratchDir dir;
    setenv("HOME", makePrivate(dir / "home").c_str(), 1);
    setenv("TMPDIR", makePrivate(dir / "private").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", makePrivate(dir / "run").c_str(), 1);
    EXPECT_EQ(findPrivateTempDir().path, dir / "run\\");

    chmod((dir / "run").c_str(), 0755); // readable by others: not the user's alone
    PrivateTempDir found = findPrivateTempDir();
    EXPECT_EQ(found.path, dir / "private\\");
    EXPECT_EQ(found.passedOver, std::vector<std::string>{"XDG_RUNTIME_DIR " + (dir / "run") + ": open to other users"});

    chmod((dir / "run").c_str(), 01777); // a shared runtime directory
    found = findPrivateTempDir();
    EXPECT_EQ(found.path, dir / "private\\");
    EXPECT_EQ(found.passedOver,
              std::vector<std::string>{"XDG_RUNTIME_DIR " + (dir / "run") + ": writable by other users"});
}

// A 0777 HOME makes the cache directory below it unsafe, and the reason names HOME rather than the
// missing cache path. With no candidate left, the path is empty and ERROR_ACCESS_DENIED is set;
// GetTempPathA then returns 0 with the same last error.
TEST(TempDir, NoneAtAllWhenEvenTheCacheDirectoryIsOpenToOthers)
{
    ScratchDir dir;
    chmod(makePrivate(dir / "home").c_str(), 0777);
    setenv("HOME", (dir / "home").c_str(), 1);
    unsetenv("XDG_CACHE_HOME");
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("TMPDIR");

    const PrivateTempDir found = findPrivateTempDir();
    EXPECT_EQ(found.path, "");
    EXPECT_EQ(found.error, ERROR_ACCESS_DENIED);
    EXPECT_EQ(found.passedOver, std::vector<std::string>{"cache directory " + (dir / "home/.cache/brenlow") + ": " +
                                                         (dir / "home") + " can be changed by other users"});
    char buffer[MAX_PATH];
    EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// The search must not create a missing HOME or anything below it. The lstat failing on dir/gone
// confirms nothing was made.
TEST(TempDir, AHomeDirectoryThatDoesNotExistIsNotMade)
{
    ScratchDir dir;
    setenv("HOME", (dir / "gone").c_str(), 1);
    unsetenv("XDG_CACHE_HOME");
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("TMPDIR");

    const PrivateTempDir found = findPrivateTempDir();
    EXPECT_EQ(found.path, "");
    EXPECT_EQ(found.passedOver,
              std::vector<std::string>{"cache directory " + (dir / "gone/.cache/brenlow") + ": does not exist"});
    struct stat st {};
    EXPECT_NE(lstat((dir / "gone").c_str(), &st), 0);
}

// A buffer that is too small makes GetTempPathA return the size it needs: the path plus a
// backslash and a terminator. For example, a 14-character path needs 16.
TEST(TempDir, ThePathReturnedFitsTheBufferOrSaysWhatItNeeds)
{
    ScratchDir dir;
    setenv("TMPDIR", makePrivate(dir / "private").c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    char small[4];
    EXPECT_EQ(GetTempPathA(sizeof small, small), (dir / "private").size() + 2);
}

// A negative result means failure; "<failed>" makes a failure show up in the comparison.
std::string documentsFolder()
{
    char path[MAX_PATH] = {};
    const LONG result = SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path);
    return result >= 0 ? std::string(path) : std::string("<failed>");
}

// The lookup order is: nothing configured gives HOME; user-dirs.dirs gives its entry with $HOME
// expanded; XDG_DOCUMENTS_DIR overrides the file, with the trailing slash dropped ("/srv/docs/"
// becomes "/srv/docs").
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
    EXPECT_EQ(documentsFolder(), home.path() + "/Dokumente");

    setenv("XDG_DOCUMENTS_DIR", "/srv/docs/", 1);
    EXPECT_EQ(documentsFolder(), "/srv/docs");

    char path[MAX_PATH];
    // A folder id other than CSIDL_PERSONAL is expected to fail with a negative result.
    EXPECT_LT(SHGetFolderPathA(nullptr, 0x1a, nullptr, SHGFP_TYPE_CURRENT, path), 0);
}

} // namespace
