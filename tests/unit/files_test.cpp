/*
 * Checks the file layer that accepts Windows-style paths (backslashes, a "Z:" prefix) for files on
 * the host. Its calls report failure through GetLastError with Windows codes. Cases cover telling
 * files from directories, deleting and creating, renaming that never replaces a target, and
 * copying, including across file systems and from files of unknown size. They also cover
 * FindFirst/FindNext/FindClose listings with attributes and masks, and reading and changing the
 * current directory. Each test works in its own scratch directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"
#include "tests/support/scratch_dir.h"

namespace {

// Masks out the file type and keeps permission, setuid, setgid and sticky bits. If stat fails, the
// zeroed struct gives 0.
mode_t modeOf(const std::string &path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(FileUtilities, TellFilesFromDirectoriesInLauncherPaths)
{
    ScratchDir dir;
    writeTextFile(dir / "Orlanix.exe", "x");
    const std::string launcherDir = "Z:" + dir.path() + "\\"; // Z:\tmp\...\ form

    EXPECT_TRUE(FileExists(dir.path() + "\\Orlanix.exe"));
    EXPECT_TRUE(FileExists(launcherDir + "Orlanix.exe"));
    // A directory is not a file.
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_TRUE(DirectoryExists(launcherDir));
    EXPECT_FALSE(DirectoryExists(launcherDir + "Orlanix.exe"));
    EXPECT_FALSE(FileExists(launcherDir + "missing"));
}

TEST(FileUtilities, MissingFileAndMissingPathGiveDifferentCodes)
{
    ScratchDir dir;
    EXPECT_FALSE(DeleteFile(dir / "missing.txt"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A missing intermediate directory gives a different code from a missing file in an existing
    // directory, for both deleting and creating.
    EXPECT_FALSE(DeleteFile(dir.path() + "\\no\\such\\file.txt"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(CreateDir(dir.path() + "\\no\\child"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // The trailing backslash is accepted; creating the same directory again without it fails as
    // already existing.
    EXPECT_TRUE(CreateDir(dir.path() + "\\made\\"));
    EXPECT_FALSE(CreateDir(dir.path() + "\\made"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
}

TEST(RenameFile, MovesButNeverReplacesATarget)
{
    ScratchDir dir;
    writeTextFile(dir / "old.cgl", "new log");
    writeTextFile(dir / "kept.cgl", "earlier log");

    // An existing target makes the rename fail, and both files keep their contents.
    EXPECT_FALSE(RenameFile(dir.path() + "\\old.cgl", dir.path() + "\\kept.cgl"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(readTextFile(dir / "old.cgl"), "new log");
    EXPECT_EQ(readTextFile(dir / "kept.cgl"), "earlier log");

    EXPECT_TRUE(RenameFile(dir.path() + "\\old.cgl", dir.path() + "\\moved.cgl"));
    EXPECT_EQ(readTextFile(dir / "moved.cgl"), "new log");
    EXPECT_FALSE(FileExists(dir / "old.cgl"));

    // The source is already gone after the move.
    EXPECT_FALSE(RenameFile(dir.path() + "\\old.cgl", dir.path() + "\\again.cgl"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(RenameFile, MovesAFileToAnotherFileSystem)
{
    ScratchDir dir;
    struct stat here {
    }, there{};
    // Runs only when /dev/shm lies on another device, so the rename must copy and then remove the
    // source.
    if (stat(dir.path().c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    const std::string from = "/dev/shm/brenlow-move-" + std::to_string(getpid());
    writeTextFile(from, "log", 0640);
    writeTextFile(dir / "taken.txt", "earlier");

    // The no-replace rule holds across file systems too, and the source is kept.
    EXPECT_FALSE(RenameFile(from, dir.path() + "\\taken.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(readTextFile(dir / "taken.txt"), "earlier");
    EXPECT_TRUE(FileExists(from));

    EXPECT_TRUE(RenameFile(from, dir.path() + "\\Orlanix.txt"));
    EXPECT_FALSE(FileExists(from));
    EXPECT_EQ(readTextFile(dir / "Orlanix.txt"), "log");
    // The moved file keeps the source's permission bits, 0640.
    EXPECT_EQ(modeOf(dir / "Orlanix.txt"), 0640u);
    // Removes the source in case the move failed; after a good move nothing is there.
    unlink(from.c_str());
}

TEST(CopyFileA, OverwritesAndKeepsThePermissionBits)
{
    ScratchDir dir;
    // 3 << 20 bytes is 3 MiB. The pattern depends on both the position and the 4096-byte block
    // index, so a block copied to the wrong place would not match.
    std::string big(3 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 4096);
    writeTextFile(dir / "Update.exe", big, 0755);
    writeTextFile(dir / "copy.exe", "old", 0644);

    const std::string source = dir.path() + "\\Update.exe";
    const std::string target = dir.path() + "\\copy.exe";
    // FALSE lets the copy replace the existing target.
    ASSERT_TRUE(CopyFileA(source.c_str(), target.c_str(), FALSE));
    EXPECT_EQ(readTextFile(dir / "copy.exe"), big);
    // The source's 0755 replaces the target's earlier 0644.
    EXPECT_EQ(modeOf(dir / "copy.exe"), 0755u);
    // Only the two files: no temporary file is left behind.
    EXPECT_EQ(directoryNames(dir.path()), (std::vector<std::string>{"Update.exe", "copy.exe"}));
}

TEST(CopyFileA, CopiesFilesWhoseSizeTheKernelDoesNotKnow)
{
    // Files of the process file system report a size of 0 and live on another
    // file system: the copy runs until the end of the data.
    ScratchDir dir;
    const std::string target = dir / "status";
    ASSERT_TRUE(CopyFileA("/proc/self/status", target.c_str(), FALSE));
    // The copy must begin with the "Name:" line; rfind with position 0 tests only the start.
    EXPECT_EQ(readTextFile(target).rfind("Name:", 0), 0u);
}

TEST(CopyFileA, FailsWithoutTouchingTheTarget)
{
    ScratchDir dir;
    writeTextFile(dir / "a", "new");
    writeTextFile(dir / "b", "old");
    const std::string a = dir / "a", b = dir / "b";

    // With fail-if-exists TRUE the code is ERROR_FILE_EXISTS, not the ERROR_ALREADY_EXISTS
    // RenameFile gives.
    EXPECT_FALSE(CopyFileA(a.c_str(), b.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(readTextFile(b), "old");

    const std::string missing = dir / "missing", farAway = dir / "no/dir/b";
    EXPECT_FALSE(CopyFileA(missing.c_str(), b.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(CopyFileA(a.c_str(), farAway.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    ASSERT_EQ(mkdir((dir / "taken").c_str(), 0755), 0);
    const std::string taken = dir / "taken";
    // A directory as target, or as source, gives ERROR_ACCESS_DENIED.
    EXPECT_FALSE(CopyFileA(a.c_str(), taken.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CopyFileA(taken.c_str(), b.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(readTextFile(b), "old");
    // No temporary file is left from any of the failed copies.
    EXPECT_EQ(directoryNames(dir.path()), (std::vector<std::string>{"a", "b", "taken"}));
}

// Lists `pattern` with `mask`: name -> attributes.
std::map<std::string, int> listing(const std::string &pattern, int mask)
{
    // FindFirst and FindNext give 0 for each entry found and non-zero at the end. FindClose runs
    // once afterwards, even when FindFirst found nothing.
    std::map<std::string, int> entries;
    TSearchRec record;
    for (int found = FindFirst(pattern, mask, record); found == 0; found = FindNext(record))
        entries[record.Name] = record.Attr;
    FindClose(record);
    return entries;
}

TEST(FindFirst, ListsEveryEntryWithItsAttributes)
{
    ScratchDir dir;
    writeTextFile(dir / "Update.exe", "");
    writeTextFile(dir / "noext", "");
    writeTextFile(dir / ".hidden", "");
    writeTextFile(dir / "readonly.txt", "", 0444);
    mkdir((dir / "sub").c_str(), 0755);

    // "*.*" also matches names without a dot, and the "." and ".." entries.
    const auto all = listing(dir.path() + "\\*.*", faAnyFile);
    // A leading dot gives faHidden, mode 0444 gives faReadOnly, and a plain writable file has no
    // attribute bits.
    const std::map<std::string, int> expected = {
        {".", faDirectory}, {"..", faDirectory},  {".hidden", faHidden},        {"Update.exe", 0},
        {"noext", 0},       {"sub", faDirectory}, {"readonly.txt", faReadOnly},
    };
    EXPECT_EQ(all, expected);

    // Without the directory and hidden bits in the mask such entries are passed over.
    const auto plain = listing(dir.path() + "\\*", faReadOnly | faArchive);
    // Entries with no attribute bits are listed under any mask.
    EXPECT_EQ(plain, (std::map<std::string, int>{{"Update.exe", 0}, {"noext", 0}, {"readonly.txt", faReadOnly}}));

    // Matching ignores case, and "?" stands for exactly one character.
    EXPECT_EQ(listing(dir.path() + "\\*.EXE", faAnyFile), (std::map<std::string, int>{{"Update.exe", 0}}));
    EXPECT_EQ(listing(dir.path() + "\\no?xt", faAnyFile), (std::map<std::string, int>{{"noext", 0}}));
}

TEST(FindFirst, ReportsMissingDirectoriesAndTheEnd)
{
    ScratchDir dir;
    TSearchRec record;
    // A missing directory gives 3; an existing directory with no match gives 2.
    EXPECT_EQ(FindFirst(dir.path() + "\\missing\\*.*", faAnyFile, record), 3);
    FindClose(record); // safe after a failed start
    EXPECT_EQ(FindFirst(dir.path() + "\\*.txt", faAnyFile, record), 2);
    FindClose(record);

    writeTextFile(dir / "one.txt", "");
    ASSERT_EQ(FindFirst(dir.path() + "\\*.txt", faAnyFile, record), 0);
    EXPECT_EQ(record.Name, "one.txt");
    // After the last entry FindNext gives ERROR_NO_MORE_FILES.
    EXPECT_EQ(FindNext(record), ERROR_NO_MORE_FILES);
    FindClose(record);
    // A second FindClose on the same record is tolerated.
    FindClose(record);
}

TEST(CurrentDirectory, ReadsAndChangesLikeWindows)
{
    ScratchDir dir;
    const std::string before = currentDirectory();
    ASSERT_TRUE(SetCurrentDirectoryA((dir.path() + "\\").c_str()));
    const std::string now = currentDirectory();

    char small[4];
    // When the buffer is too small the call returns the size needed including the terminator; on
    // success it returns the length without it.
    EXPECT_EQ(GetCurrentDirectoryA(sizeof small, small), now.size() + 1); // the size it needs
    char buffer[MAX_PATH];
    EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buffer), now.size());
    EXPECT_EQ(std::string(buffer), now);

    // A missing directory gives ERROR_FILE_NOT_FOUND and a plain file gives ERROR_DIRECTORY.
    // Neither failure moves the current directory.
    EXPECT_FALSE(SetCurrentDirectoryA((dir.path() + "\\missing").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    writeTextFile(dir / "file", "");
    EXPECT_FALSE(SetCurrentDir(dir.path() + "\\file"));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_EQ(currentDirectory(), now);
    // The current directory is shared by the whole process, so it is put back for the tests that
    // follow.
    EXPECT_TRUE(SetCurrentDir(before));
}

} // namespace
