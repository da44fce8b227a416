// The log file's opening: a name that someone else may have planted in a
// shared folder is never followed, waited on or emptied.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/errors.h"
#include "platform/exclusive_file.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_dir.h"

namespace {

// `refusal` is the exact text refusal() must give for this plant; `needsRoot` marks cases the test
// skips without root.
struct PlantCase {
    const char *name;
    // Puts something at `path`; `target` is a file that must stay as it is.
    void (*plant)(const std::string &path, const std::string &target);
    const char *refusal;
    bool needsRoot = false;
};

// The dangling link points at target + ".new", which the test later checks was never created.
// Opening a FIFO for writing with no reader blocks, which is what the timing check guards against.
// The hard link shares the target's data, so emptying it would empty the target.
const PlantCase plantCases[] = {
    {"link to another file",
     [](const std::string &path, const std::string &target) { symlink(target.c_str(), path.c_str()); },
     "a symbolic link"},
    {"dangling link",
     [](const std::string &path, const std::string &target) { symlink((target + ".new").c_str(), path.c_str()); },
     "a symbolic link"},
    {"FIFO without a reader", [](const std::string &path, const std::string &) { mkfifo(path.c_str(), 0666); },
     "not a plain file"},
    {"second name of another file",
     [](const std::string &path, const std::string &target) { link(target.c_str(), path.c_str()); },
     "a file with more than one name"},
    {"file of another user",
     [](const std::string &path, const std::string &) {
         // The file is writable by everyone, so only its owner can be the reason to refuse it;
         // handing it to another user id needs root.
         writeTextFile(path, "theirs\n", 0666);
         if (chown(path.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
     },
     "a file of another user", true},
};

// gtest prints the parameter with this, so failure messages show the case name.
void PrintTo(const PlantCase &c, std::ostream *os)
{
    *os << c.name;
}

class PlantedLogName : public ::testing::TestWithParam<PlantCase> {};

TEST_P(PlantedLogName, IsRefusedAndNothingElseChanges)
{
    const PlantCase &plant = GetParam();
    if (plant.needsRoot && geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    ScratchDir dir;
    const std::string target = dir / "precious.txt";
    writeTextFile(target, "keep me\n");
    const std::string path = dir / "Brenlow.txt";
    plant.plant(path, target);

    ExclusiveFile file;
    // A blocking open, as on the FIFO, would hang here; five seconds is the bound.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(file.open(path));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "nothing waits";
    EXPECT_EQ(file.refusal(), plant.refusal);
    EXPECT_FALSE(file.isOpen());
    // The target keeps its text, so no link was followed and no second name was emptied.
    EXPECT_EQ(readTextFile(target), "keep me\n");
    struct stat st {};
    // Only the dangling link aims at this name; in every case it must still not exist.
    EXPECT_NE(stat((target + ".new").c_str(), &st), 0) << "a dangling link creates nothing";
}

// Test names are built from each case's description.
INSTANTIATE_TEST_SUITE_P(Cases, PlantedLogName, ::testing::ValuesIn(plantCases),
                         [](const ::testing::TestParamInfo<PlantCase> &info) { return caseName(info.param.name); });

TEST(ExclusiveFile, TheUsersOwnFileIsEmptiedAndAFailureForOtherReasonsIsNoRefusal)
{
    ScratchDir dir;
    const std::string path = dir / "Brenlow.txt";
    writeTextFile(path, "an earlier run\n");
    ExclusiveFile file;
    // A plain file of the user's own is opened and emptied of the earlier run's text.
    ASSERT_TRUE(file.open(path));
    EXPECT_TRUE(file.refusal().empty());
    EXPECT_EQ(readTextFile(path), "");
    file.close();

    // A missing directory fails without a refusal text, so callers can tell a planted name from an
    // ordinary failure by refusal() being empty. The cause is left in GetLastError.
    EXPECT_FALSE(file.open(dir / "missing/Brenlow.txt"));
    EXPECT_TRUE(file.refusal().empty());
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
}

} // namespace
