// The Reg* calls on real hive files: result codes, names without regard to
// case, string termination, read-only hives and transactions.
#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/registry.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/system_call_faults.h"

namespace {

using regtest::RegistryFixture;

// Key path used by most tests below, with backslashes between levels; one test reaches the same
// key spelled in another case.
const char *const productKey = "Software\\Velmora\\Orlanix";

// True only when stat succeeds, so a dangling link or an unreachable parent counts as missing; the
// tests use it to prove that reads and refused writes leave no hive file behind.
bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Creates or opens the key with full access and records a failure on a nonzero code, but still
// returns whatever handle the call left, so callers pass it on without checking.
HKEY createKey(HKEY root, const char *path)
{
    HKEY key = nullptr;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
    return key;
}

// Stores a four-byte REG_DWORD; on failure ASSERT_EQ leaves only this helper, not the calling
// test.
void setDword(HKEY key, const char *name, DWORD value)
{
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<BYTE *>(&value), sizeof value), 0);
}

// Stores the text as REG_SZ with its terminating zero counted in the size, so "before" goes in as
// 7 bytes.
void setString(HKEY key, const char *name, const std::string &text)
{
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              0);
}

// Gives the tests of this file their own suite name on top of the shared fixture.
class RegistryTest : public RegistryFixture {};

// A user id that no account has, for a child that gives up root.
uid_t unusedUserId()
{
    // Searches ids 61000 to 61999 for one with neither a password entry nor a group entry, so the
    // same number can serve as both user and group; 0 means none was found, and the caller rejects
    // it because 0 is root.
    for (uid_t id = 61000; id < 62000; ++id)
        if (!getpwuid(id) && !getgrgid(id)) return id;
    return 0;
}

// Gives up root for good: no supplementary groups, then group and user.
bool dropRootTo(uid_t id)
{
    // Order matters: setgroups and setresgid still need root, so they run before setresuid gives
    // it up; setting real, effective and saved ids together leaves no way back. The chain stops at
    // the first failing call.
    return setgroups(0, nullptr) == 0 && setresgid(id, id, id) == 0 && setresuid(id, id, id) == 0;
}

TEST_F(RegistryTest, MissingHiveIsEmptyAndReadingDoesNotCreateIt)
{
    HKEY key = nullptr;
    // Cleared first, so the check below proves the failed open itself set the last error.
    SetLastError(0);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, productKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // Queries the user hive through its predefined root handle, with no subkey opened; a hive that
    // is missing still reports not found.
    DWORD size = 260;
    char buffer[260];
    EXPECT_EQ(RegQueryValueExA(HKEY_CURRENT_USER, "Version", nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &size),
              ERROR_FILE_NOT_FOUND);
    // Neither failed read created a hive file.
    EXPECT_FALSE(exists(machineHive));
    EXPECT_FALSE(exists(userHive));

    // The first write creates the file, and the user's hive is private.
    RegCloseKey(createKey(HKEY_CURRENT_USER, productKey));
    struct stat st;
    ASSERT_EQ(stat(userHive.c_str(), &st), 0);
    // The mask 0777 drops the file type bits from st_mode; 0600 leaves the file readable and
    // writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Writing the user hive does not touch the machine hive.
    EXPECT_FALSE(exists(machineHive));
}

TEST_F(RegistryTest, QueryGivesDataTypeAndTheCodesForMissingAndTooSmall)
{
    HKEY key = createKey(HKEY_LOCAL_MACHINE, productKey);
    // 0x01020304 has four distinct bytes, so the byte check below also proves little-endian order.
    setDword(key, "Version", 0x01020304);
    // 300 characters plus the zero need 301 bytes, more than the 260-byte buffer, so reading it
    // gives ERROR_MORE_DATA.
    std::string longText(300, 'x');
    setString(key, "InstallDir_0", longText);
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, productKey, 0, KEY_READ, &key), 0);
    BYTE buffer[260];
    DWORD type = 0, size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExA(key, "Version", nullptr, &type, buffer, &size), 0);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    // Rebuilds the value from its bytes low byte first, so buffer[0] must hold 0x04.
    EXPECT_EQ(buffer[0] | buffer[1] << 8 | buffer[2] << 16 | buffer[3] << 24, 0x01020304);

    size = sizeof buffer;
    SetLastError(0);
    // A missing value in an existing key gives the same not-found code as a missing key, and it
    // also sets the last error.
    EXPECT_EQ(RegQueryValueExA(key, "LogsDir_0", nullptr, &type, buffer, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    size = sizeof buffer;
    // When the buffer is too small, the call reports the size it needs, 301, and still fills in
    // the type.
    EXPECT_EQ(RegQueryValueExA(key, "InstallDir_0", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 301u);
    EXPECT_EQ(type, REG_SZ);

    // Asking for the size only.
    size = 0;
    // With a null data pointer the call succeeds and only sets the size; an input size of 0 is not
    // an error here.
    EXPECT_EQ(RegQueryValueExA(key, "InstallDir_0", nullptr, nullptr, nullptr, &size), 0);
    EXPECT_EQ(size, 301u);
    EXPECT_EQ(RegCloseKey(key), 0);
    // Closing the same handle a second time is refused, so a handle is no longer valid once it has
    // been closed.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, NamesMatchWithoutRegardToCaseAndKeepTheirCase)
{
    HKEY key = createKey(HKEY_LOCAL_MACHINE, productKey);
    setString(key, "InstallDir_0", "first");
    // Setting a name that differs only in case overwrites the first value instead of adding a
    // second one.
    setString(key, "INSTALLDIR_0", "second"); // the same value
    RegCloseKey(key);

    // Every part of the path is matched without regard to case.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\velmora\\ORLANIX", 0, KEY_READ, &key), 0);
    char text[260];
    DWORD size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, "installdir_0", nullptr, nullptr, reinterpret_cast<BYTE *>(text), &size), 0);
    EXPECT_STREQ(text, "second");

    char name[256];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), 0);
    // Enumeration gives the name in the case it had when first set, not the case of the later
    // overwrite; index 1 then shows that only one value exists.
    EXPECT_STREQ(name, "InstallDir_0");
    length = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);

    // A key created again under another case is the same key.
    RegCloseKey(createKey(HKEY_LOCAL_MACHINE, "software\\VELMORA"));
    // Creating software\VELMORA found the existing key, so Software still has a single subkey,
    // spelled as it was first created.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key), 0);
    length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(name, "Velmora");
    length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, StringWithoutTerminatorReadsTerminatedAndNeverPastItsData)
{
    HKEY key = createKey(HKEY_CURRENT_USER, productKey);
    // Three bytes with no zero, so the stored data itself is unterminated.
    ASSERT_EQ(RegSetValueExA(key, "LogsDir_0", 0, REG_SZ, reinterpret_cast<const BYTE *>("abc"), 3), 0);

    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    DWORD size = 3; // room for the text but not for its zero
    EXPECT_EQ(RegQueryValueExA(key, "LogsDir_0", nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &size),
              ERROR_MORE_DATA);
    // The required size is 4 because the reader counts the zero it adds.
    EXPECT_EQ(size, 4u);

    size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "LogsDir_0", nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &size), 0);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::string(buffer, 4), std::string("abc\0", 4));
    // buffer[4] still holds the 'X' filler, so nothing was written past the 4 bytes reported.
    EXPECT_EQ(buffer[4], 'X');
    RegCloseKey(key);
}

TEST_F(RegistryTest, StringsReadBackWithTheTerminatorsTheyWereStoredWith)
{
    HKEY key = createKey(HKEY_CURRENT_USER, productKey);
    // stored is what is written and read is what a query must return; both are built with explicit
    // lengths because they contain zeros.
    struct Case {
        DWORD type;
        std::string stored, read;
    } cases[] = {
        {REG_SZ, "", ""},
        {REG_EXPAND_SZ, "", ""},
        {REG_MULTI_SZ, "", ""},
        {REG_SZ, std::string("Line\0", 5), std::string("Line\0", 5)},
        {REG_MULTI_SZ, std::string("Line\0", 5), std::string("Line\0", 5)},
        {REG_MULTI_SZ, std::string("a\0b\0\0", 5), std::string("a\0b\0\0", 5)},
        // Text that runs to its end gets the one zero that ends it.
        {REG_MULTI_SZ, "Line", std::string("Line\0", 5)},
        {REG_BINARY, "ab", "ab"},
    };
    // Every case overwrites the same value "v", so the type is replaced each time as well.
    for (const auto &c : cases) {
        ASSERT_EQ(RegSetValueExA(key, "v", 0, c.type, reinterpret_cast<const BYTE *>(c.stored.data()),
                                 static_cast<DWORD>(c.stored.size())),
                  0);
        char buffer[16];
        DWORD type = 0, size = sizeof buffer;
        ASSERT_EQ(RegQueryValueExA(key, "v", nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size), 0);
        EXPECT_EQ(type, c.type);
        // Compares exactly the reported number of bytes, so a terminator that was added or dropped
        // shows up as a difference in length; "Line" stored as REG_MULTI_SZ comes back as 5 bytes.
        EXPECT_EQ(std::string(buffer, size), c.read) << c.type << " " << c.stored.size();
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, ReadOnlyHiveRefusesEveryChangeWithCode5)
{
    HKEY key = createKey(HKEY_LOCAL_MACHINE, productKey);
    setDword(key, "Version", 7);
    RegCloseKey(key);
    // The variable is set after the hive was written in this same process and still takes effect
    // for the calls that follow.
    setenv("BRENLOW_HKLM_READONLY", "1", 1);

    SetLastError(0);
    // Asking for write access is refused as soon as the key is opened, not only at the first
    // change.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, productKey, 0, KEY_READ | KEY_WRITE, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Velmora\\Orlanix\\UpdateSettings", 0, nullptr, 0,
                              KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    // Creating a key that already exists is refused too.
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, productKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);

    DWORD one = 1;
    // Setting a value directly on the root handle is refused.
    EXPECT_EQ(RegSetValueExA(HKEY_LOCAL_MACHINE, "Version", 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software"), ERROR_ACCESS_DENIED);

    // Reading still works, and nothing changed.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, productKey, 0, KEY_READ, &key), 0);
    // Deleting through the read handle fails with the same code, and the query after it shows that
    // Version still holds 7.
    EXPECT_EQ(RegDeleteValueA(key, "Version"), ERROR_ACCESS_DENIED);
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "Version", nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &size), 0);
    EXPECT_EQ(value, 7u);
    RegCloseKey(key);

    // The other hive is not affected.
    RegCloseKey(createKey(HKEY_CURRENT_USER, productKey));
}

TEST_F(RegistryTest, ReadOnlyMissingHiveStaysMissing)
{
    // With the user hive read-only and not yet present, even a create with KEY_READ is refused,
    // and no file is made.
    setenv("BRENLOW_HKCU_READONLY", "1", 1);
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, productKey, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_FALSE(exists(userHive));
}

// Run by root (as CI runs), the case runs in a child that has given up root
// for a user id of its own, as setpriv would: root may write any file.
TEST_F(RegistryTest, HiveFileWithoutWritePermissionIsReadOnly)
{
    // Under root, a free id is chosen and the test folder handed over to it, so the unprivileged
    // child can create the hive there; otherwise the test runs as the current user.
    const uid_t user = geteuid() == 0 ? unusedUserId() : geteuid();
    ASSERT_NE(user, 0u) << "no free user id";
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.c_str(), user, user), 0);
    }
    const ChildResult child = runInChild([&] {
        // The second check catches a drop that reported success but left the process as root.
        if (geteuid() == 0 && !dropRootTo(user)) return std::string("could not give up root");
        if (geteuid() == 0) return std::string("still root");
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, productKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
            return std::string("cannot create the key");
        RegCloseKey(key);
        // 0400 leaves only read access for the owner, and it is applied after the hive exists, so
        // the open below meets a file it cannot write.
        if (chmod(userHive.c_str(), 0400) != 0) return std::string("chmod failed");
        std::string result;
        // The write open is expected to give 5, ERROR_ACCESS_DENIED, and to leave no handle, so
        // only the read handle is closed.
        const LONG write = RegOpenKeyExA(HKEY_CURRENT_USER, productKey, 0, KEY_WRITE, &key);
        result += "write " + std::to_string(write);
        const LONG read = RegOpenKeyExA(HKEY_CURRENT_USER, productKey, 0, KEY_READ, &key);
        result += ", read " + std::to_string(read);
        if (read == 0) RegCloseKey(key);
        return result;
    });
    EXPECT_EQ(child.exitCode, 0);
    // The child reports both codes in one output string, so a single comparison checks them
    // together.
    EXPECT_EQ(child.output, "write 5, read 0");
}

TEST_F(RegistryTest, HandleAccessLimitsWhatItMayChange)
{
    RegCloseKey(createKey(HKEY_LOCAL_MACHINE, productKey));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, productKey, 0, KEY_READ, &key), 0);
    DWORD value = 1;
    // The key exists and the hive is writable, so the failure comes only from the handle having
    // been opened with KEY_READ.
    EXPECT_EQ(RegSetValueExA(key, "Version", 0, REG_DWORD, reinterpret_cast<BYTE *>(&value), 4), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeletingKeys)
{
    // Creating Temp also creates UpdateSettings between it and the product key.
    RegCloseKey(createKey(HKEY_LOCAL_MACHINE, "Software\\Velmora\\Orlanix\\UpdateSettings\\Temp"));
    HKEY key = createKey(HKEY_LOCAL_MACHINE, productKey);
    setDword(key, "Version", 1);

    // RegDeleteKeyA removes only a key without subkeys.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Velmora\\Orlanix\\UpdateSettings"), ERROR_ACCESS_DENIED)
        << "a key with subkeys is not deleted";
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Velmora\\Orlanix\\UpdateSettings\\Temp"), 0);
    // A second delete of the same key reports not found.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Velmora\\Orlanix\\UpdateSettings\\Temp"),
              ERROR_FILE_NOT_FOUND);
    // RegDeleteTreeA removes the key and everything below it, including the key the open handle
    // still names.
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Velmora"), 0);

    // The open handle now names a deleted key.
    DWORD size = 4;
    BYTE data[4];
    // The handle outlives its key and then gives ERROR_KEY_DELETED rather than not found.
    EXPECT_EQ(RegQueryValueExA(key, "Version", nullptr, nullptr, data, &size), ERROR_KEY_DELETED);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Velmora", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // The tree delete stopped at Velmora's level, so its parent Software remains.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key), 0);
    RegCloseKey(key);
}

TEST_F(RegistryTest, TransactionCommitsAllOrNothing)
{
    // Sets both values inside one transaction and returns `result` as the body's code; the codes
    // of the set calls are ignored, so only the returned code decides between commit and rollback.
    auto writeBoth = [](DWORD value, LONG result) {
        return RegRunInTransaction(HKEY_LOCAL_MACHINE, [&]() -> LONG {
            HKEY key = nullptr;
            LONG code =
                RegCreateKeyExA(HKEY_LOCAL_MACHINE, productKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
            if (code) return code;
            RegSetValueExA(key, "A", 0, REG_DWORD, reinterpret_cast<BYTE *>(&value), 4);
            RegSetValueExA(key, "B", 0, REG_DWORD, reinterpret_cast<BYTE *>(&value), 4);
            RegCloseKey(key);
            return result;
        });
    };
    EXPECT_EQ(writeBoth(1, ERROR_SUCCESS), 0);
    // A nonzero body code undoes both sets and is passed back as the result of the transaction.
    EXPECT_EQ(writeBoth(2, ERROR_INVALID_DATA), ERROR_INVALID_DATA);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, productKey, 0, KEY_READ, &key), 0);
    // Both values still hold 1 from the first call, the one that committed.
    for (const char *name : {"A", "B"}) {
        DWORD value = 0, size = 4;
        EXPECT_EQ(RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &size), 0);
        EXPECT_EQ(value, 1u) << name;
    }
    RegCloseKey(key);
}

// A hive file that another process has only begun to create holds no keys
// yet; a write then completes it.
TEST_F(RegistryTest, HiveFileWithoutItsTablesReadsAsEmptyUntilAWrite)
{
    // Each case makes a file that exists but does not hold the hive's tables: zero bytes, or a
    // database whose keys table has a single column x next to an unrelated table.
    const std::pair<const char *, std::function<void(const std::string &)>> cases[] = {
        {"an empty file", [](const std::string &path) { writeTextFile(path, ""); }},
        {"a database with other tables",
         [](const std::string &path) {
             sqlite3 *db = nullptr;
             // ASSERT inside a lambda that returns void leaves only the lambda on failure.
             ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE keys(x); CREATE TABLE other(x)", nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(db);
         }},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &[what, make] = cases[i];
        // A new file for each case, so that the hive is opened anew.
        const std::string path = dir + "/" + std::to_string(i) + ".db";
        // Points the machine hive at the new path; a read of such a file reports not found rather
        // than a database error.
        ASSERT_EQ(setenv("BRENLOW_HKLM", path.c_str(), 1), 0);
        make(path);
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, productKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND) << what;
    }
}

TEST_F(RegistryTest, FileThatIsNoHiveGivesAnErrorNotACrash)
{
    // 4096 bytes of 'g' are no SQLite header, so the open gives ERROR_BADDB instead of treating
    // the file as empty.
    writeTextFile(dir + "/garbage.db", std::string(4096, 'g'));
    setenv("BRENLOW_HKLM", (dir + "/garbage.db").c_str(), 1);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, productKey, 0, KEY_READ, &key), ERROR_BADDB);
}

} // namespace

namespace {

// Whether reading and changing the machine hive at `path` fail with `code`
// and name the file with `reason`, without waiting on what the path names.
void expectRefused(const std::string &path, LONG code, const std::string &reason)
{
    // Adds the path to every failure message raised in this helper.
    SCOPED_TRACE(path);
    setenv("BRENLOW_HKLM", path.c_str(), 1);
    // SIGALRM ends the process after 10 seconds if a call blocks, for example opening a FIFO that
    // has no writer; alarm(0) below cancels it.
    alarm(10); // a FIFO must not block the call
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, productKey, 0, KEY_READ, &key), code);
    // The problem text is the path, a colon and the reason, and it is checked after both the read
    // and the create, so each of them must set it.
    EXPECT_EQ(RegHiveProblem(HKEY_LOCAL_MACHINE), path + ": " + reason);
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, productKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              code);
    EXPECT_EQ(RegHiveProblem(HKEY_LOCAL_MACHINE), path + ": " + reason);
    alarm(0);
}

} // namespace

TEST_F(RegistryTest, PathThatNamesNoHiveIsRefusedAtOnceNamingTheFileAndTheReason)
{
    const std::string directory = dir + "/a-directory", fifo = dir + "/a-fifo", garbage = dir + "/garbage.db";
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    writeTextFile(garbage, std::string(4096, 'g'));
    // The directory, the FIFO and the device are refused by their file type, each with its own
    // reason.
    expectRefused(directory, ERROR_BADDB, "Is a directory, not a hive file");
    expectRefused(fifo, ERROR_BADDB, "Is a FIFO, not a hive file");
    expectRefused("/dev/null", ERROR_BADDB, "Is a device, not a hive file");
    // The garbage file gets SQLite's own error text instead of a message about its type.
    expectRefused(garbage, ERROR_BADDB, "file is not a database");
    // The refused calls leave the garbage bytes as they were.
    EXPECT_EQ(readTextFile(garbage), std::string(4096, 'g'));
    // A database of another program: SQLite's own message says what is wrong.
    const std::string foreign = dir + "/foreign.db";
    regtest::writeForeignDatabase(foreign);
    const std::string foreignBefore = readTextFile(foreign);
    // A well-formed database of another program gives ERROR_REGISTRY_IO_FAILED rather than
    // ERROR_BADDB, and its bytes stay the same.
    expectRefused(foreign, ERROR_REGISTRY_IO_FAILED, regtest::foreignDatabaseReason);
    EXPECT_EQ(readTextFile(foreign), foreignBefore);

    // A link is never followed, not even to a good hive, and a dangling one
    // never creates the file it names.
    const std::string hive = dir + "/real.db", link = dir + "/link.db", dangling = dir + "/dangling.db";
    setenv("BRENLOW_HKLM", hive.c_str(), 1);
    // A real hive is made through its own path first, so the link below points to a valid hive.
    RegCloseKey(createKey(HKEY_LOCAL_MACHINE, productKey));
    const std::string before = readTextFile(hive);
    ASSERT_EQ(symlink(hive.c_str(), link.c_str()), 0);
    ASSERT_EQ(symlink((dir + "/nothing.db").c_str(), dangling.c_str()), 0);
    // Links are refused with ERROR_ACCESS_DENIED, unlike the refusals above.
    expectRefused(link, ERROR_ACCESS_DENIED, "Is a symbolic link, not a hive file");
    expectRefused(dangling, ERROR_ACCESS_DENIED, "Is a symbolic link, not a hive file");
    EXPECT_EQ(readTextFile(hive), before);
    // The file the dangling link names was never created.
    EXPECT_FALSE(exists(dir + "/nothing.db"));
}

TEST_F(RegistryTest, HiveInAFolderReachedThroughALinkIsUsed)
{
    // Only the file's own name must not be a link; a folder on the way may be.
    const std::string real = dir + "/real-folder", linked = dir + "/linked-folder";
    ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
    // The link is a folder on the way to the file, which is allowed.
    ASSERT_EQ(symlink(real.c_str(), linked.c_str()), 0);
    setenv("BRENLOW_HKLM", (linked + "/machine.db").c_str(), 1);
    HKEY key = createKey(HKEY_LOCAL_MACHINE, productKey);
    setDword(key, "Version", 7);
    RegCloseKey(key);
    // The hive file ends up in the real folder.
    EXPECT_TRUE(exists(real + "/machine.db"));
    // An empty problem text means the last call met no hive problem.
    EXPECT_EQ(RegHiveProblem(HKEY_LOCAL_MACHINE), "");
}

TEST_F(RegistryTest, ProblemNamesAMissingOrReadOnlyHiveAndClearsOnceAllIsWell)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, productKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // A missing machine hive gives the system's text for ENOENT after the path.
    EXPECT_EQ(RegHiveProblem(HKEY_LOCAL_MACHINE), machineHive + ": No such file or directory");
    key = createKey(HKEY_LOCAL_MACHINE, productKey);
    // A successful create clears the stored problem.
    EXPECT_EQ(RegHiveProblem(HKEY_LOCAL_MACHINE), "");
    setenv("BRENLOW_HKLM_READONLY", "1", 1);
    // The handle was opened for writing before the variable was set, yet the set is refused, so
    // the read-only check is applied at each change and not only at open.
    EXPECT_EQ(RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE *>("1"), 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegHiveProblem(HKEY_LOCAL_MACHINE),
              machineHive + ": read-only for this process (BRENLOW_HKLM_READONLY=1)");
    RegCloseKey(key);
    // Problems are kept for each hive separately, so the user hive's text stays empty.
    EXPECT_EQ(RegHiveProblem(HKEY_CURRENT_USER), "");
}

namespace {

// Counts the keys below `key` as `reg query /s` walks them; stops at the
// first failure and gives its code.
LONG walkBelow(HKEY key, int &keys)
{
    // Enumerates subkeys by increasing index until ERROR_NO_MORE_ITEMS and descends into each
    // before moving to the next, depth first.
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof name;
        LONG code = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (code == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (code != ERROR_SUCCESS) return code;
        // Past 1000 keys the walk ends with -1, so a cycle that enumeration fails to catch cannot
        // recurse forever.
        if (++keys > 1000) return -1; // going round
        HKEY child = nullptr;
        // Opens the subkey by name relative to the key being walked.
        code = RegOpenKeyExA(key, name, 0, KEY_READ, &child);
        if (code == ERROR_SUCCESS) code = walkBelow(child, keys);
        // Closed before the code is checked, so a failed subtree does not leave this handle open.
        RegCloseKey(child);
        if (code != ERROR_SUCCESS) return code;
    }
}

} // namespace

TEST_F(RegistryTest, KeysThatFormACycleAreReportedAsCorrupt)
{
    // Creates A with B below it, so a walk from the root counts 2 keys.
    RegCloseKey(createKey(HKEY_LOCAL_MACHINE, "A\\B"));
    int keys = 0;
    ASSERT_EQ(walkBelow(HKEY_LOCAL_MACHINE, keys), ERROR_SUCCESS);
    EXPECT_EQ(keys, 2);
    // A row for the root below B: the root becomes its own ancestor, which
    // PRAGMA integrity_check does not notice.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(machineHive.c_str(), &db), SQLITE_OK);
    // Adds a row with id 0 and parent B; folded holds the name in lower case, as "loop" for
    // "Loop".
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO keys(id, parent, name, folded)"
                           " SELECT 0, id, 'Loop', 'loop' FROM keys WHERE name='B'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // Kept to prove that the refused calls below leave the file unchanged, byte for byte.
    std::string before = readTextFile(machineHive);

    // Guards against the registry itself going round the cycle forever.
    alarm(10);
    keys = 0;
    // The walk ends with ERROR_BADDB from the registry, not with the -1 from its own limit of 1000
    // keys.
    EXPECT_EQ(walkBelow(HKEY_LOCAL_MACHINE, keys), ERROR_BADDB);
    EXPECT_EQ(RegHiveProblem(HKEY_LOCAL_MACHINE),
              machineHive + ": database disk image is malformed (a key is its own ancestor)");
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "A"), ERROR_BADDB);
    HKEY key = nullptr;
    // A path that follows the loop back to A is refused as well, not resolved.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "A\\B\\Loop\\A", 0, KEY_READ, &key), ERROR_BADDB);
    alarm(0);
    EXPECT_EQ(readTextFile(machineHive), before);
}

namespace {

// The names of the values in a hive file and whether the file is whole, as
// another program reads it afterwards: through a connection of its own, which
// first undoes a change that a failed write left half done.
std::vector<std::string> valuesInHiveFile(const std::string &path)
{
    std::vector<std::string> names;
    sqlite3 *db = nullptr;
    // If the open fails, the list stays empty.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt *check = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
        // Any result other than a single row reading "ok" adds the marker "<not whole>" ahead of
        // the names.
        if (sqlite3_step(check) != SQLITE_ROW ||
            std::string(reinterpret_cast<const char *>(sqlite3_column_text(check, 0))) != "ok")
            names.push_back("<not whole>");
        sqlite3_finalize(check);
        sqlite3_stmt *query = nullptr;
        // Names come back sorted, so callers compare against sorted lists such as {"After",
        // "Kept"}.
        sqlite3_prepare_v2(db, "SELECT name FROM vals ORDER BY name", -1, &query, nullptr);
        int rc;
        while ((rc = sqlite3_step(query)) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(query, 0)));
        // A step that ends in an error appends SQLite's message in angle brackets, so a damaged
        // table shows up in the comparison.
        if (rc != SQLITE_DONE) names.push_back(std::string("<") + sqlite3_errmsg(db) + ">");
        sqlite3_finalize(query);
    }
    // Runs whether or not the open succeeded.
    sqlite3_close_v2(db);
    return names;
}

// The disk fills, or fails, while a value is written: wherever the writes
// stop (in the journal, in the hive file), the call fails with the reason
// and the hive stays as it was; once there is room again, writing works.
struct HiveFault {
    // The errno that the injected write failure reports, ENOSPC or EIO.
    int err;
    // The registry code that the failed set must return for that errno.
    LONG code;
};

// Runs the fixture once for each HiveFault value.
class HiveWriteFault : public RegistryFixture, public ::testing::WithParamInterface<HiveFault> {};

TEST_P(HiveWriteFault, LeavesTheHiveAsItWas)
{
    const HiveFault fault = GetParam();
    HKEY key = createKey(HKEY_CURRENT_USER, productKey);
    setString(key, "Kept", "before");
    const std::vector<std::string> before = {"Kept"};
    // The hive starts out holding only Kept, which is the state every failed write must leave
    // behind.
    ASSERT_EQ(valuesInHiveFile(userHive), before);

    // Spans several pages, so that the hive file itself is written in parts.
    const std::string big(20000, 'x');
    int failed = 0;
    // The room sizes stop the write at different points: 0 fails at once, the middle sizes stop
    // partway through the journal or the hive pages, and large sizes may let the 20000-byte value
    // succeed, which the first branch below handles.
    for (std::size_t room : {0, 3000, 9000, 14000, 22000, 30000, 200000}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        LONG code;
        {
            // faults lives only in this inner block, so the injection has ended before the hive is
            // read back below.
            SystemCallFaults faults;
            // Lets writes under the user folder use up `room` bytes, after which they fail with
            // fault.err.
            faults.fillDisk(dir + "/user", room, fault.err);
            code = RegSetValueExA(key, "Big", 0, REG_SZ, reinterpret_cast<const BYTE *>(big.c_str()),
                                  static_cast<DWORD>(big.size() + 1));
            if (code != ERROR_SUCCESS) {
                // A failed set must have met at least one injected refusal, so the failure comes
                // from the fault and from nothing else.
                EXPECT_GT(SystemCallFaults::refusedWrites(), 0);
            }
        }
        if (code == ERROR_SUCCESS) {
            EXPECT_EQ(valuesInHiveFile(userHive), (std::vector<std::string>{"Big", "Kept"}));
            // Big is removed again, so the next room size starts from the same hive.
            ASSERT_EQ(RegDeleteValueA(key, "Big"), ERROR_SUCCESS);
            continue;
        }
        ++failed;
        EXPECT_EQ(code, fault.code);
        // The failed set returned the mapped code and left only Kept; the next write, with the
        // fault gone, succeeds and adds After.
        EXPECT_EQ(valuesInHiveFile(userHive), before);
        setString(key, "After", "room again");
        EXPECT_EQ(valuesInHiveFile(userHive), (std::vector<std::string>{"After", "Kept"}));
        ASSERT_EQ(RegDeleteValueA(key, "After"), ERROR_SUCCESS);
    }
    // The journal and the hive file both ran out of room at some point.
    EXPECT_GE(failed, 3);
    RegCloseKey(key);
}

// Runs the suite once for a full disk and once for an I/O error.
INSTANTIATE_TEST_SUITE_P(RegistryTest, HiveWriteFault,
                         ::testing::Values(HiveFault{ENOSPC, ERROR_DISK_FULL},
                                           HiveFault{EIO, ERROR_REGISTRY_IO_FAILED}),
                         [](const auto &info) {
                             // Gives the two instances the names DiskFull and IoError.
                             return std::string(info.param.err == ENOSPC ? "DiskFull" : "IoError");
                         });

} // namespace
