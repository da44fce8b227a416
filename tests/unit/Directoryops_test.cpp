/*
 * Tests copyDir and obliterateDirectory on a scratch directory, passing them paths in the
 * backslash form built from base, while LogCapture collects the log records so that each test can
 * check them exactly. The test body creates files with POSIX calls and helpers, calls the
 * operation, and then checks the directory listings, file contents and records. Errors are checked
 * through the Exception message, which holds the step, the system's text and the code on separate
 * lines.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/exception.h"
#include "system/Directoryops.h"
#include "tests/support/log_capture.h"
#include "tests/support/scratch_dir.h"

namespace {

using Names = std::vector<std::string>;

// gtest builds a new fixture for every test, so each test starts with an empty scratch directory
// and log; base can use dir.path() because dir is declared, and so initialised, before it.
class DirectoryOps : public ::testing::Test {
protected:
    LogCapture log;
    ScratchDir dir;
    // The scratch directory in the launcher's form, ending with a backslash.
    std::string base = dir.path() + "\\";
};

// Only Exception is caught; any other exception still fails the test. If nothing is thrown, the
// marker string makes the comparison fail visibly.
std::string thrownMessage(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Exception &e) {
        return e.Message;
    }
    return "<nothing thrown>";
}

// The source holds a subdirectory and a dot file, and the destination's parents do not exist yet;
// only the two regular files, the hidden one included, should arrive.
TEST_F(DirectoryOps, CopyDirCopiesThePlainFilesOnly)
{
    mkdir((dir / "updates").c_str(), 0755);
    mkdir((dir / "updates/sub").c_str(), 0755);
    writeTextFile(dir / "updates/Update.exe", "program", 0755);
    writeTextFile(dir / "updates/.settings", "hidden");
    writeTextFile(dir / "updates/sub/inner.txt", "stays");

    const std::string source = base + "updates\\";
    const std::string destination = base + "a\\b\\Orlanix.Update\\"; // parents missing
    copyDir(source, destination);

    EXPECT_EQ(directoryNames(dir / "a/b/Orlanix.Update"), (Names{".settings", "Update.exe"}));
    EXPECT_EQ(readTextFile(dir / "a/b/Orlanix.Update/Update.exe"), "program");
    EXPECT_EQ(readTextFile(dir / "a/b/Orlanix.Update/.settings"), "hidden");

    const auto records = log.messages();
    // One header record plus one per file: three means the subdirectory produced no record.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], "Copying " + source + " " + destination);
    // One record per file, in the order of the listing.
    for (const std::string name : {"Update.exe", ".settings"})
        EXPECT_NE(std::find(records.begin(), records.end(), "Copying " + source + name + " to " + destination + name),
                  records.end())
            << name;
}

// A same-named file in the destination is replaced; other files there stay as they are.
TEST_F(DirectoryOps, CopyDirOverwritesFilesOfTheSameName)
{
    mkdir((dir / "src").c_str(), 0755);
    mkdir((dir / "dst").c_str(), 0755);
    writeTextFile(dir / "src/Update.exe", "new");
    writeTextFile(dir / "dst/Update.exe", "old");
    writeTextFile(dir / "dst/other", "left alone");
    copyDir(base + "src\\", base + "dst\\");
    EXPECT_EQ(readTextFile(dir / "dst/Update.exe"), "new");
    EXPECT_EQ(readTextFile(dir / "dst/other"), "left alone");
}

// A missing source raises no error: the destination is still created, and the only record is the
// header.
TEST_F(DirectoryOps, CopyDirFromAMissingSourceOnlyCreatesTheDestination)
{
    copyDir(base + "missing\\", base + "dst\\");
    EXPECT_TRUE(directoryNames(dir / "dst").empty());
    EXPECT_EQ(log.messages(), (Names{"Copying " + base + "missing\\ " + base + "dst\\"}));
}

TEST_F(DirectoryOps, CopyDirFailuresNameTheStep)
{
    // A file where a directory on the way should be: the directory cannot be
    // made over it (183), as on Windows.
    writeTextFile(dir / "blocker", "");
    // Here src does not exist either, so the failure comes from creating the destination's path,
    // before any file is looked at.
    EXPECT_EQ(thrownMessage([&] { copyDir(base + "src\\", base + "blocker\\dst\\"); }),
              "Can't create " + base +
                  "blocker\\dst\\\n\rCannot create a file when that file already exists.\n\r(code: 183)");

    // A directory where the copy of a file should go.
    mkdir((dir / "src").c_str(), 0755);
    mkdir((dir / "dst").c_str(), 0755);
    // A directory named like the file to copy makes that single copy fail with code 5.
    mkdir((dir / "dst/Update.exe").c_str(), 0755);
    writeTextFile(dir / "src/Update.exe", "x");
    EXPECT_EQ(thrownMessage([&] { copyDir(base + "src\\", base + "dst\\"); }),
              "Error copying " + base + "src\\Update.exe to " + base +
                  "dst\\Update.exe\n\rAccess is denied.\n\r(code: 5)");
}

// The path is given once with and once without a trailing backslash; only top-level files, hidden
// ones included, are deleted, and subdirectories and their contents stay.
TEST_F(DirectoryOps, ObliterateDeletesFilesButKeepsDirectories)
{
    for (const char *name : {"with", "without"}) {
        const std::string host = dir / name;
        mkdir(host.c_str(), 0755);
        mkdir((host + "/sub").c_str(), 0755);
        writeTextFile(host + "/Update.exe", "");
        writeTextFile(host + "/.hidden", "");
        writeTextFile(host + "/sub/inner", "");
    }
    obliterateDirectory(base + "without");
    obliterateDirectory(base + "with\\");
    for (const char *name : {"with", "without"}) {
        EXPECT_EQ(directoryNames(dir / name), (Names{"sub"})) << name;
        EXPECT_EQ(directoryNames(dir / name + "/sub"), (Names{"inner"})) << name;
    }
    // Both write the same records: one backslash between directory and name.
    for (const char *name : {"with", "without"}) {
        const std::string prefix = "Deleted " + base + name + "\\";
        const auto records = log.messages();
        EXPECT_EQ(std::count(records.begin(), records.end(), prefix + "Update.exe"), 1) << name;
        EXPECT_EQ(std::count(records.begin(), records.end(), prefix + ".hidden"), 1) << name;
    }
    // Two files in each of two directories give four records; sub/inner is never deleted, so it is
    // never logged.
    EXPECT_EQ(log.messages().size(), 4u);
}

TEST_F(DirectoryOps, ObliterateOfAMissingDirectoryDoesNothing)
{
    // A missing directory is neither an error nor logged.
    obliterateDirectory(base + "missing");
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(DirectoryOps, ObliterateStopsAtAFileThatCannotBeDeleted)
{
    // Files of the process file system cannot be deleted, not even by root.
    const std::string message = thrownMessage([] { obliterateDirectory("/proc/self/"); });
    // rfind(prefix, 0) == 0 tests for a prefix: the given path already ends in '/', and a
    // backslash is still added before the name; which file fails depends on the listing, so only
    // the start and end are checked.
    EXPECT_EQ(message.rfind("Error deleting /proc/self/\\", 0), 0u) << message;
    EXPECT_NE(message.find(".\n\rAccess is denied.\n\r(code: 5)"), std::string::npos) << message;
    // No Deleted record shows that nothing was removed before the first failure.
    EXPECT_TRUE(log.messages().empty());
}

} // namespace
