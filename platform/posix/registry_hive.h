// One registry hive: its SQLite database file, opened lazily, with every
// access run as a transaction that waits for other processes instead of
// failing.
//
// Tables: `keys` (id, parent, name, folded name) with the hive's root as the
// implicit id 0, and `vals` (key, name, folded name, type, data) whose `seq`
// keeps the order in which values were created. Folded names are lowercased
// ASCII and carry the uniqueness, so names compare without regard to case.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <mutex>
#include <string>

#include "platform/wintypes.h"

namespace brenlow::registry {

enum class HiveId { Machine, User };

// A failed SQLite call inside a transaction; the hive turns it into a
// Windows code, or into a retry when the database was busy.
struct SqliteError {
    int code;
    int sysErrno = 0;             // errno of the system call that failed, when known
    const char *detail = nullptr; // what the hive layer found wrong, beside the code
    std::string message;          // the database's own message, which may name more than the code
};

// Where a hive's statements run: its own connection with its tables in the
// schema "main", or, while both hives are written in one transaction, the
// machine hive's connection with the user hive attached as `userSchema`.
struct HiveDb {
    sqlite3 *db = nullptr;
    const char *schema = "main";
};

// The schema the user hive is attached as to the machine hive's connection.
extern const char *const userSchema;

// `path` with the directories on its way resolved, for SQLite to open with
// SQLITE_OPEN_NOFOLLOW: that flag refuses a link anywhere on the path, but
// only the file's own name, which may sit in a folder that others write to,
// must never be followed; folders that are links are the machine's layout.
std::string noFollowPath(const std::string &path);

class Hive {
public:
    static Hive &get(HiveId id);

    // Runs `body` in a read transaction. When the hive file does not exist,
    // `body` sees an empty database and nothing is created.
    LONG read(const std::function<LONG(const HiveDb &)> &body);

    // Runs `body` in a write transaction, committed when it returns 0 and
    // rolled back otherwise. 5 when the hive may only be read.
    LONG write(const std::function<LONG(const HiveDb &)> &body);

    // Runs `body` with every read and write it makes through this hive in one
    // transaction.
    LONG transact(const std::function<LONG()> &body);

    // Runs `body` with every read and write it makes through either hive in
    // one transaction on the machine hive's connection, with the user hive
    // attached: SQLite commits the two files together through a master
    // journal, so that after a crash or a failed commit both hives hold all
    // of the changes or none. 5 when either hive may only be read.
    static LONG transactBoth(const std::function<LONG()> &body);

    // Inside `transact`, a number that stays the same for as long as what the
    // transaction sees of the hive does not change, so that a listing read
    // once may be served again; 0 outside, where every call sees anew.
    unsigned long stableView();

    // Whether this process may change the hive now.
    bool readOnly();

    // The hive file and what was wrong with it at the last attempt to open or
    // read it, "<file>: <reason>" with the reason the database or the system
    // gave; empty when that attempt went well.
    std::string problem();

    // Refuses a change to a hive that this process may only read: notes why
    // for `problem` and returns 5.
    LONG denyWrite();

    // Changes whenever the hive is reopened on another file; handles of an
    // older generation are stale.
    unsigned generation();

private:
    explicit Hive(HiveId id) : id(id) {}
    std::string currentPath() const;
    void followPath();
    const char *readOnlySwitch() const;
    bool envReadOnly() const;
    // Opens the file for the given use; false when it does not exist and
    // `create` is false.
    bool open(bool forWrite);
    void close();
    sqlite3 *emptyDatabase();
    // Makes sure a new connection may be written through: rollback journal,
    // tables.
    void prepareForWriting();
    LONG runWithRetry(bool forWrite, const std::function<LONG(const HiveDb &)> &body);
    // Notes the reason of a failure for `problem`.
    void noteProblem(const std::string &reason);
    // Runs `body` inside the open `transact` transaction; a busy database
    // marks the transaction for a retry.
    LONG runInBatch(const std::function<LONG(const HiveDb &)> &body);
    // Opens the file for writing with its tables in place.
    void openForWriting();
    // Starts and ends a batch on `conn` with the tables under `schema`.
    void beginBatch(sqlite3 *conn, const char *schema, bool writable);
    void endBatch();

    HiveId id;
    std::recursive_mutex mutex;
    std::string path;
    unsigned gen = 0;
    sqlite3 *db = nullptr;
    bool dbWritable = false;
    bool hasSchema = false;
    sqlite3 *empty = nullptr;
    std::string lastProblem;
    // Set while `transact` holds a transaction open on `db` (or on the empty
    // database when the hive file is missing and the hive read-only).
    int batchDepth = 0;
    unsigned long view = 0;
    sqlite3 *batchDb = nullptr;
    const char *batchSchema = "main";
    bool batchWritable = false;
    bool batchBusy = false;
};

// Small statement wrapper; every failure throws SqliteError.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql);
    // `sql` names the hive's tables as main.keys and main.vals; they are
    // looked up under the schema of `at`.
    Statement(const HiveDb &at, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, sqlite3_int64 value);
    Statement &bind(int index, const std::string &text);
    Statement &bindBlob(int index, const void *data, int size);
    // True while there is a row.
    bool step();
    sqlite3_int64 int64(int column);
    std::string text(int column);
    std::string blob(int column);

private:
    sqlite3 *db;
    sqlite3_stmt *stmt = nullptr;
    bool cached = false; // owned by the connection's statement cache
};

void exec(sqlite3 *db, const char *sql);

} // namespace brenlow::registry
