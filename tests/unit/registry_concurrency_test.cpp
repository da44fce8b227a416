// Several processes on one hive: a writer and a poller, writers at the same
// time, and a writer killed in the middle of its work.
//
// Each test forks before it touches the registry: a SQLite connection must
// not cross a fork.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/posix/registry_hive.h"
#include "platform/registry.h"
#include "tests/support/registry_fixture.h"

namespace {

using regtest::RegistryFixture;

const char *const tempKey = "Software\\Velmora\\Orlanix\\UpdateSettings\\Temp";

LONG writePair(DWORD value)
{
    return RegRunInTransaction(HKEY_LOCAL_MACHINE, [&]() -> LONG {
        HKEY key = nullptr;
        LONG code = RegCreateKeyExA(HKEY_LOCAL_MACHINE, tempKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (code) return code;
        code = RegSetValueExA(key, "UpdateInProgress", 0, REG_DWORD, reinterpret_cast<BYTE *>(&value), 4);
        if (!code) code = RegSetValueExA(key, "Shadow", 0, REG_DWORD, reinterpret_cast<BYTE *>(&value), 4);
        RegCloseKey(key);
        return code;
    });
}

LONG readValue(const char *name, DWORD &value)
{
    HKEY key = nullptr;
    LONG code = RegOpenKeyExA(HKEY_LOCAL_MACHINE, tempKey, 0, KEY_READ, &key);
    if (code) return code;
    DWORD size = sizeof value;
    code = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &size);
    RegCloseKey(key);
    return code;
}

// Runs `body` in a child process; its exit code is the number of failures.
template <typename Body> pid_t spawn(Body body)
{
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
}

int exitCodeOf(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

class RegistryConcurrencyTest : public RegistryFixture {};

TEST_F(RegistryConcurrencyTest, PollerNeverFailsNorSeesHalfAChangeWhileAWriterLoops)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    constexpr DWORD rounds = 300;
    pid_t writer = spawn([&] {
        close(ready[0]);
        int failures = writePair(0) != 0;
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1) ++failures;
        for (DWORD i = 1; i <= rounds; ++i)
            failures += writePair(i) != 0;
        return failures > 0 ? 1 : 0;
    });
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);

    int polls = 0, failures = 0, torn = 0, backwards = 0;
    DWORD last = 0;
    int status = 0;
    for (;;) {
        bool writerDone = waitpid(writer, &status, WNOHANG) != 0;
        // As the launcher polls: open, query, close.
        DWORD value = 0;
        if (readValue("UpdateInProgress", value) != 0) ++failures;
        if (value < last) ++backwards;
        last = value;
        // Both values change in one transaction: a reader sees both or none.
        DWORD first = 0, second = 0;
        LONG code = RegRunInTransaction(HKEY_LOCAL_MACHINE, [&]() -> LONG {
            LONG c = readValue("UpdateInProgress", first);
            return c ? c : readValue("Shadow", second);
        });
        if (code != 0) ++failures;
        if (first != second) ++torn;
        ++polls;
        if (writerDone) break;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the writer had failures";
    EXPECT_EQ(failures, 0) << "of " << polls << " polls";
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    DWORD final = 0;
    EXPECT_EQ(readValue("UpdateInProgress", final), 0);
    EXPECT_EQ(final, rounds);
}

TEST_F(RegistryConcurrencyTest, WritersAtTheSameTimeWaitForEachOtherInsteadOfFailing)
{
    auto writer = [](const char *name) {
        return [name] {
            int failures = 0;
            for (DWORD i = 1; i <= 150; ++i) {
                HKEY key = nullptr;
                if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, tempKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                    nullptr) != 0) {
                    ++failures;
                    continue;
                }
                failures += RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<BYTE *>(&i), 4) != 0;
                RegCloseKey(key);
            }
            return failures > 0 ? 1 : 0;
        };
    };
    pid_t a = spawn(writer("A"));
    pid_t b = spawn(writer("B"));
    EXPECT_EQ(exitCodeOf(a), 0);
    EXPECT_EQ(exitCodeOf(b), 0);
    for (const char *name : {"A", "B"}) {
        DWORD value = 0;
        EXPECT_EQ(readValue(name, value), 0);
        EXPECT_EQ(value, 150u) << name;
    }
}

TEST_F(RegistryConcurrencyTest, WriterKilledMidwayLeavesEveryCommittedValue)
{
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    pid_t writer = spawn([&] {
        close(progress[0]);
        for (DWORD i = 1;; ++i) {
            HKEY key = nullptr;
            if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, tempKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
                return 1;
            std::string name = "v" + std::to_string(i);
            if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE *>(&i), 4)) return 1;
            RegCloseKey(key);
            // Reported only once committed.
            if (write(progress[1], &i, sizeof i) != sizeof i) return 1;
        }
    });
    close(progress[1]);
    DWORD committed = 0, next = 0;
    while (committed < 80 && read(progress[0], &next, sizeof next) == sizeof next)
        committed = next;
    kill(writer, SIGKILL);
    while (read(progress[0], &next, sizeof next) == sizeof next)
        committed = next;
    EXPECT_EQ(exitCodeOf(writer), 100 + SIGKILL);
    ASSERT_GE(committed, 80u);

    // The file is sound...
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(machineHive.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt *check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);

    // ...and holds every value that was reported committed.
    for (DWORD i = 1; i <= committed; ++i) {
        DWORD value = 0;
        std::string name = "v" + std::to_string(i);
        ASSERT_EQ(readValue(name.c_str(), value), 0) << name;
        EXPECT_EQ(value, i);
    }
    EXPECT_EQ(writePair(1), 0) << "the hive takes changes again";
}

// What survives a crash of the machine also rests on how each change is
// committed: through a rollback journal, synced in full (the file and the
// journal on the disk before the commit is reported), whether the connection
// was opened to write or by an earlier read and written through since.
TEST_F(RegistryConcurrencyTest, ChangesAreCommittedThroughASyncedRollbackJournal)
{
    using brenlow::registry::Hive;
    using brenlow::registry::HiveId;
    using brenlow::registry::Statement;
    struct Case {
        const char *name;
        bool readFirst;
    };
    for (const Case &c : {Case{"opened to write", false}, Case{"opened by a read", true}}) {
        SCOPED_TRACE(c.name);
        pid_t child = spawn([&] {
            if (c.readFirst) {
                EXPECT_EQ(writePair(1), 0); // the file exists, so a read opens it
                DWORD value = 0;
                EXPECT_EQ(readValue("Shadow", value), 0);
            }
            std::string journal;
            sqlite3_int64 synchronous = -1;
            LONG code = Hive::get(HiveId::Machine).write([&](const brenlow::registry::HiveDb &db) -> LONG {
                Statement mode(db, "PRAGMA journal_mode");
                if (mode.step()) journal = mode.text(0);
                Statement sync(db, "PRAGMA synchronous");
                if (sync.step()) synchronous = sync.int64(0);
                return 0;
            });
            EXPECT_EQ(code, 0);
            EXPECT_EQ(journal, "delete");
            EXPECT_EQ(synchronous, 2) << "2 is FULL";
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        EXPECT_EQ(exitCodeOf(child), 0);
        std::remove(machineHive.c_str());
    }
}

} // namespace
