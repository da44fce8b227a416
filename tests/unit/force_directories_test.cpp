// ForceDirectories gives the same answers on every system: one algorithm over
// each system's CreateDir and DirectoryExists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"
#include "tests/support/child_process.h"

namespace {

// One path and the expected outcome; error is checked only when made is false.
struct ForceCase {
    const char *name;
    // Appended to the test directory as written, so backslashes and slashes both reach
    // ForceDirectories.
    const char *below; // the path below the test's directory; null: the empty path
    bool made;
    DWORD error; // the last error when not made
};

class ForceDirectoriesOn : public ::testing::TestWithParam<ForceCase> {};

TEST_P(ForceDirectoriesOn, EverySystemAlike)
{
    const ForceCase c = GetParam();
    // Every case starts from a directory holding a file named "file" and a directory "existing",
    // made by ForceDirectories itself from a path with a trailing backslash.
    const std::string dir = makeTestDirectory("force-directories");
    std::ofstream(dir + "/file") << "x";
    ASSERT_TRUE(ForceDirectories(dir + "\\existing\\"));

    const std::string path = c.below ? dir + c.below : "";
    // Cleared first so that a stale code cannot satisfy the error check.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(ForceDirectories(path), c.made);
    if (c.made) {
        EXPECT_TRUE(DirectoryExists(path));
    } else {
        EXPECT_EQ(GetLastError(), c.error);
    }
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing.
    std::filesystem::remove_all(dir, ignored);
}

// A file at an intermediate level fails the same way as a file at the final level, with
// ERROR_ALREADY_EXISTS.
INSTANTIATE_TEST_SUITE_P(Files, ForceDirectoriesOn,
                         ::testing::Values(ForceCase{"EmptyPathIsNoPath", nullptr, false, ERROR_PATH_NOT_FOUND},
                                           ForceCase{"EveryMissingLevel", "\\a\\b\\c\\", true, 0},
                                           ForceCase{"SlashesToo", "/a/b", true, 0},
                                           ForceCase{"ExistingIsSuccess", "\\existing", true, 0},
                                           ForceCase{"FileInThePlace", "\\file", false, ERROR_ALREADY_EXISTS},
                                           ForceCase{"FileOnTheWay", "\\file\\sub", false, ERROR_ALREADY_EXISTS}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
