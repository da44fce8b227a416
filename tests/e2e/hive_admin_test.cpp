// The machine hive after ordinary administration: written by root with the
// reg tool under a strict umask, opened by other SQLite programs, copied as a
// backup, left behind by a writer that crashed; then read with the reg tool
// by a user who may not write it.
#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/registry_fixture.h"

namespace {

using regtest::ProgramResult;
using regtest::RegistryFixture;

const char *const productKey = "HKLM\\Software\\Velmora\\Orlanix";

// A user id that no account of this machine has.
uid_t unusedUid()
{
    uid_t uid = 54321;
    while (getpwuid(uid) || getgrgid(uid))
        ++uid;
    return uid;
}

mode_t modeOf(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Runs SQL on the hive the way another SQLite program (the sqlite3 shell)
// would: its own connection, closed at the end.
void sqlOnHive(const std::string &path, const std::string &sql, bool persistWal = false)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    if (persistWal) {
        int on = 1;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &on);
    }
    char *error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// A writer that dies in the middle of a transaction big enough that SQLite
// has already written into the hive file: a hot journal stays behind.
void crashWriterMidway(const std::string &path)
{
    pid_t pid = fork();
    if (pid == 0) {
        sqlite3 *db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) _exit(1);
        sqlite3_exec(db,
                     "PRAGMA cache_size=1; BEGIN IMMEDIATE;"
                     "UPDATE vals SET data=x'00000000' WHERE name='Version';"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000)"
                     " INSERT INTO keys(parent, name, folded) SELECT 0, 'Junk'||i, 'junk'||i FROM n;",
                     nullptr, nullptr, nullptr);
        _exit(0); // no commit, no rollback
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

class HiveAdministrationTest : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
        // Others may pass through the test directory, as through /var/lib.
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        // The stranger runs a copy of reg that every user may execute.
        regCopy = dir + "/reg";
        std::filesystem::copy_file(regtest::builtProgram("reg"), regCopy);
        ASSERT_EQ(chmod(regCopy.c_str(), 0755), 0);
        stranger = unusedUid();
    }

    ProgramResult asRoot(std::vector<std::string> args)
    {
        args.insert(args.begin(), regCopy);
        return regtest::runProgram(args);
    }

    ProgramResult asStranger(std::vector<std::string> args)
    {
        std::string id = std::to_string(stranger);
        std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups",
                                         regCopy};
        argv.insert(argv.end(), args.begin(), args.end());
        return regtest::runProgram(argv);
    }

    // What the stranger reads as the product's "Version".
    std::string versionSeenByStranger()
    {
        ProgramResult r = asStranger({"query", productKey, "/v", "Version"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }

    void writeVersion(const std::string &version)
    {
        ProgramResult r = asRoot({"add", productKey, "/v", "Version", "/t", "REG_DWORD", "/d", version, "/f"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    std::string regCopy;
    uid_t stranger = 0;
};

const std::string versionLine(const std::string &hex)
{
    return "    Version    REG_DWORD    " + hex + "\n";
}

TEST_F(HiveAdministrationTest, RootUnderUmask077CreatesFilesEveryUserReads)
{
    mode_t old = umask(077);
    writeVersion("3");
    umask(old);
    EXPECT_EQ(modeOf(dir + "/machine"), 0755u);
    EXPECT_EQ(modeOf(machineHive), 0644u);
    EXPECT_NE(versionSeenByStranger().find(versionLine("0x3")), std::string::npos);

    // The user's hive of root is root's alone.
    old = umask(0);
    ProgramResult r = asRoot({"add", "HKCU\\Software\\Velmora\\Orlanix", "/v", "Version", "/d", "1", "/f"});
    umask(old);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(modeOf(dir + "/user"), 0700u);
    EXPECT_EQ(modeOf(userHive), 0600u);
}

TEST_F(HiveAdministrationTest, StrangerReadsWhateverOtherProgramsDidToTheHive)
{
    writeVersion("3");
    const std::string wal = machineHive + "-wal", shm = machineHive + "-shm", journal = machineHive + "-journal";
    struct Case {
        const char *what;
        std::function<void()> before;
    };
    const std::vector<Case> cases = {
        {"written by reg", [] {}},
        {"switched to WAL by the sqlite3 shell, which removes the side files when it closes",
         [&] { sqlOnHive(machineHive, "PRAGMA journal_mode=WAL; SELECT count(*) FROM keys;"); }},
        {"in WAL mode with its side files kept, as earlier versions left it",
         [&] { sqlOnHive(machineHive, "PRAGMA journal_mode=WAL; SELECT count(*) FROM keys;", true); }},
        {"restored from a backup of the hive file alone",
         [&] {
             std::string backup = dir + "/backup.db";
             std::filesystem::copy_file(machineHive, backup);
             std::filesystem::remove(machineHive);
             std::filesystem::rename(backup, machineHive);
             chmod(machineHive.c_str(), 0644);
         }},
        {"left by a writer that crashed in the middle of a transaction",
         [&] {
             crashWriterMidway(machineHive);
             EXPECT_TRUE(exists(journal)) << "no hot journal: the case shows nothing";
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeVersion("7");
        // Between transactions the hive file alone is the registry.
        EXPECT_FALSE(exists(wal));
        EXPECT_FALSE(exists(shm));
        EXPECT_FALSE(exists(journal));
        c.before();
        EXPECT_NE(versionSeenByStranger().find(versionLine("0x7")), std::string::npos);
        // Nothing the stranger can see of a transaction that never ended.
        ProgramResult junk = asStranger({"query", "HKLM\\Junk1"});
        EXPECT_EQ(junk.exitCode, 1) << junk.out;
    }
    // The next writer rolls the crashed transaction back for good.
    writeVersion("9");
    EXPECT_FALSE(exists(journal));
    EXPECT_NE(versionSeenByStranger().find(versionLine("0x9")), std::string::npos);
}

TEST_F(HiveAdministrationTest, StrangerCannotChangeTheHiveAndIsToldWhichFile)
{
    writeVersion("3");
    ProgramResult r = asStranger({"add", productKey, "/v", "Version", "/d", "4", "/f"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("ERROR: Access is denied.\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Registry hive " + machineHive + ": Permission denied\n"), std::string::npos) << r.err;
    EXPECT_NE(versionSeenByStranger().find(versionLine("0x3")), std::string::npos);
}

} // namespace
