#include "platform/posix/registry_hive.h"

#include "platform/posix/registry_snapshot.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/posix/system_calls.h"

namespace brenlow::registry {

const char *const userSchema = "user_hive";

namespace {

// How long one SQLite call waits for a lock, and how long a whole
// transaction is retried before the hive is reported busy.
constexpr int busyTimeoutMs = 5000;
constexpr auto retryLimit = std::chrono::seconds(60);

const char *const schema = "CREATE TABLE IF NOT EXISTS keys("
                           " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                           " parent INTEGER NOT NULL,"
                           " name TEXT NOT NULL,"
                           " folded TEXT NOT NULL,"
                           " UNIQUE(parent, folded));"
                           "CREATE TABLE IF NOT EXISTS vals("
                           " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                           " key INTEGER NOT NULL,"
                           " name TEXT NOT NULL,"
                           " folded TEXT NOT NULL,"
                           " type INTEGER NOT NULL,"
                           " data BLOB NOT NULL,"
                           " UNIQUE(key, folded));";

// A failure outside SQLite (creating the file or its directories, or a
// path that names no regular file).
struct SystemFailure {
    LONG code;
    std::string reason;
};

// Why a hive file that is a symbolic link is not opened.
const char *const linkReason = "Is a symbolic link, not a hive file";

SystemFailure systemFailure(int err)
{
    return SystemFailure{static_cast<LONG>(Win32ErrorFromErrno(err)), std::strerror(err)};
}

bool isBusy(int code)
{
    int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Taken from the connection at once: the next call on it replaces both.
[[noreturn]] void fail(sqlite3 *db, int code)
{
    throw SqliteError{code, sqlite3_system_errno(db), nullptr, sqlite3_errmsg(db)};
}

// The database's reason for a failure, with the system's where it had one.
std::string sqliteReason(const SqliteError &e)
{
    // SQLite's own refusal of a link, when one was put there after the check.
    if (e.code == SQLITE_CANTOPEN_SYMLINK) return linkReason;
    std::string reason = sqlite3_errstr(e.code);
    // The message names what the statement failed on ("no such column:
    // folded"); most often it only repeats the code's text.
    if (!e.message.empty() && e.message != reason) reason += ": " + e.message;
    int primary = e.code & 0xff;
    if (e.detail)
        reason += std::string(" (") + e.detail + ")";
    else if (e.sysErrno && (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_FULL))
        reason += std::string(" (") + std::strerror(e.sysErrno) + ")";
    return reason;
}

LONG codeFromSqlite(int code)
{
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
        return ERROR_ACCESS_DENIED;
    case SQLITE_NOMEM:
        return ERROR_OUTOFMEMORY;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return ERROR_BADDB;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

bool fileExists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Refuses a path that names something other than a regular file before
// SQLite opens it: a FIFO would block the open or the first read forever, and
// a link, perhaps planted by another user in a shared folder, would make
// every write land in a file of the link's choosing. What is looked at is
// what was opened, without following a link, so nothing can be swapped in
// between. False when nothing is there.
bool checkRegularFile(const std::string &path)
{
    struct stat st;
    int fd = systemCalls.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd >= 0) {
        int rc = ::fstat(fd, &st);
        int err = errno;
        ::close(fd);
        if (rc != 0) throw systemFailure(err);
    } else if (::lstat(path.c_str(), &st) != 0) {
        return false;
    }
    // A regular file that may not be read is still the hive: SQLite says why
    // it cannot open it.
    if (S_ISREG(st.st_mode)) return true;
    if (S_ISLNK(st.st_mode)) throw SystemFailure{ERROR_ACCESS_DENIED, linkReason};
    // Something that is there but no file at all is no hive, rather than
    // one this user may not open.
    const char *kind = S_ISDIR(st.st_mode)                          ? "a directory"
                       : S_ISFIFO(st.st_mode)                       ? "a FIFO"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISSOCK(st.st_mode)                       ? "a socket"
                                                                    : "no regular file";
    throw SystemFailure{ERROR_BADDB, std::string("Is ") + kind + ", not a hive file"};
}

// Creates `dir` and its missing parents with `mode` exactly, whatever the
// umask: other users read the machine hive's directory.
void makeDirectories(const std::string &dir, mode_t mode)
{
    if (dir.empty() || fileExists(dir)) return;
    makeDirectories(hostParentDirectory(dir), mode);
    if (systemCalls.mkdir(dir.c_str(), mode) != 0) {
        if (errno == EEXIST) return;
        throw systemFailure(errno);
    }
    if (::chmod(dir.c_str(), mode) != 0) throw systemFailure(errno);
}

// Creates the empty hive file with `mode` exactly, whatever the umask.
void createHiveFile(const std::string &path, mode_t mode)
{
    int fd = systemCalls.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        if (errno == EEXIST) return; // another process was first
        throw systemFailure(errno);
    }
    int rc = ::fchmod(fd, mode);
    int err = errno;
    ::close(fd);
    if (rc != 0) throw systemFailure(err);
}

void rollback(sqlite3 *conn)
{
    if (conn && !sqlite3_get_autocommit(conn)) sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Waits for a lock in short steps: with a rollback journal a reader gets in
// only between a writer's commits, and a writer that commits again and again
// leaves short gaps, which SQLite's own waits (up to 100 ms each) would
// nearly always miss. Gives up after busyTimeoutMs.
int waitForLock(void *, int count)
{
    constexpr int stepUs = 250;
    if (count * stepUs >= busyTimeoutMs * 1000) return 0;
    ::usleep(stepUs);
    return 1;
}

// Opens one of the hive's own connections. A connection is only ever used
// under its hive's lock, so SQLite's own locking of each connection
// (SQLITE_OPEN_NOMUTEX) and its memory statistics, which take a global lock
// at every allocation, are left out. Nor does a connection set aside room
// for 20 pages at once (Debian's build), which touches some 90 KiB, a page
// fault each 4 KiB, where a run reads a few pages of each hive. The file is
// read through a read-only mapping (up to mmapLimit): its pages are the
// system's file cache, a few of them brought in at each fault, where each
// page read would otherwise be copied into memory of its own. Changes are
// still written with write(); SQLite remaps a file that another process
// has grown or shrunk before it reads again.
constexpr sqlite3_int64 mmapLimit = sqlite3_int64(64) << 20;

int openConnection(const char *path, int flags, sqlite3 **db)
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        sqlite3_config(SQLITE_CONFIG_MMAP_SIZE, mmapLimit, mmapLimit);
        routeSqliteThroughSystemCalls();
        return true;
    }();
    (void)configured;
    return sqlite3_open_v2(path, db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
}

// Whether this SQLite commits with synchronous=FULL unless told otherwise, in
// either journal mode, as the hives need to survive a crash: then the pragma
// (compiled at every open, a run opens both hives) is left out.
bool fullSyncByDefault()
{
    static const bool full = sqlite3_compileoption_used("DEFAULT_SYNCHRONOUS=2") &&
                             sqlite3_compileoption_used("DEFAULT_WAL_SYNCHRONOUS=2");
    return full;
}

// Whether the hive's tables are there: read from the schema that SQLite
// loads anyway, without compiling a query for it.
bool hasTables(sqlite3 *conn)
{
    for (const char *table : {"keys", "vals"}) {
        int rc =
            sqlite3_table_column_metadata(conn, "main", table, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (rc == SQLITE_ERROR) return false; // no such table
        if (rc != SQLITE_OK) fail(conn, rc);
    }
    return true;
}

void pause(int attempt)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt < 10 ? 1 : 10));
}

} // namespace

std::string noFollowPath(const std::string &path)
{
    const std::string::size_type slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char *resolved = ::realpath(dir.c_str(), nullptr);
    if (!resolved) return path; // SQLite then says what is wrong with the path
    std::string result = resolved;
    std::free(resolved);
    if (result != "/") result += '/';
    return result + path.substr(slash == std::string::npos ? 0 : slash + 1);
}

// --- Statement -------------------------------------------------------------

namespace {

// Prepared statements are kept per connection and reused: a run of the
// launcher asks the same few questions many times, and compiling the SQL
// would be most of the work. An entry in use is not handed out twice.
struct CachedStatement {
    sqlite3_stmt *stmt = nullptr;
    bool inUse = false;
};

// Looked up by the text the caller has, without copying it into a key.
struct StatementOrder {
    using is_transparent = void;
    using View = std::pair<sqlite3 *, std::string_view>;
    static View view(const std::pair<sqlite3 *, std::string> &key) { return {key.first, key.second}; }
    static View view(const View &key) { return key; }
    template <typename A, typename B> bool operator()(const A &a, const B &b) const { return view(a) < view(b); }
};

std::mutex statementCacheMutex;
std::map<std::pair<sqlite3 *, std::string>, CachedStatement, StatementOrder> statementCache;

// Finalizes the cached statements of a connection that is about to close.
void forgetStatements(sqlite3 *db)
{
    std::lock_guard lock(statementCacheMutex);
    for (auto it = statementCache.begin(); it != statementCache.end();) {
        if (it->first.first == db) {
            sqlite3_finalize(it->second.stmt);
            it = statementCache.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

Statement::Statement(sqlite3 *db, const char *sql) : db(db)
{
    {
        std::lock_guard lock(statementCacheMutex);
        auto it = statementCache.find(StatementOrder::View{db, sql});
        if (it != statementCache.end() && !it->second.inUse) {
            it->second.inUse = true;
            stmt = it->second.stmt;
            cached = true;
            return;
        }
    }
    int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) fail(db, rc);
    std::lock_guard lock(statementCacheMutex);
    auto [it, added] = statementCache.try_emplace({db, std::string(sql)}, CachedStatement{stmt, true});
    cached = added;
}

namespace {

std::string inSchema(const char *sql, const char *schema)
{
    std::string text = sql;
    if (!std::strcmp(schema, "main")) return text;
    const std::string from = "main.", to = std::string(schema) + ".";
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

Statement::Statement(const HiveDb &at, const char *sql) : Statement(at.db, inSchema(sql, at.schema).c_str()) {}

Statement::~Statement()
{
    if (!cached) {
        sqlite3_finalize(stmt);
        return;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    std::lock_guard lock(statementCacheMutex);
    // The statement keeps the text it was compiled from.
    auto it = statementCache.find(StatementOrder::View{db, sqlite3_sql(stmt)});
    if (it != statementCache.end() && it->second.stmt == stmt) it->second.inUse = false;
}

Statement &Statement::bind(int index, sqlite3_int64 value)
{
    int rc = sqlite3_bind_int64(stmt, index, value);
    if (rc != SQLITE_OK) fail(db, rc);
    return *this;
}

Statement &Statement::bind(int index, const std::string &text)
{
    int rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) fail(db, rc);
    return *this;
}

Statement &Statement::bindBlob(int index, const void *data, int size)
{
    // A zero-length blob must still be a blob, not NULL.
    int rc = sqlite3_bind_blob(stmt, index, size ? data : "", size, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) fail(db, rc);
    return *this;
}

bool Statement::step()
{
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db, rc);
}

sqlite3_int64 Statement::int64(int column)
{
    return sqlite3_column_int64(stmt, column);
}

std::string Statement::text(int column)
{
    auto p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return p ? std::string(p, sqlite3_column_bytes(stmt, column)) : std::string();
}

std::string Statement::blob(int column)
{
    auto p = static_cast<const char *>(sqlite3_column_blob(stmt, column));
    return p ? std::string(p, sqlite3_column_bytes(stmt, column)) : std::string();
}

void exec(sqlite3 *db, const char *sql)
{
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(db, rc);
}

// --- Hive ------------------------------------------------------------------

Hive &Hive::get(HiveId id)
{
    // Never destroyed: keys held by objects that die at exit may still be
    // closed after static destructors have run.
    static Hive *machine = new Hive(HiveId::Machine);
    static Hive *user = new Hive(HiveId::User);
    return id == HiveId::Machine ? *machine : *user;
}

std::string Hive::currentPath() const
{
    const char *named = std::getenv(id == HiveId::Machine ? "BRENLOW_HKLM" : "BRENLOW_HKCU");
    if (named && *named) return named;
    if (id == HiveId::Machine) return "/var/lib/brenlow/registry/machine.db";
    std::string base;
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd *pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : "/";
        }
        base = std::string(home) + "/.config";
    }
    return base + "/brenlow/registry/user.db";
}

void Hive::followPath()
{
    if (batchDepth > 0) return;
    std::string now = currentPath();
    if (now == path) return;
    close();
    path = now;
    lastProblem.clear();
    ++gen;
}

const char *Hive::readOnlySwitch() const
{
    return id == HiveId::Machine ? "BRENLOW_HKLM_READONLY" : "BRENLOW_HKCU_READONLY";
}

bool Hive::envReadOnly() const
{
    const char *flag = std::getenv(readOnlySwitch());
    return flag && std::string(flag) == "1";
}

LONG Hive::denyWrite()
{
    std::lock_guard lock(mutex);
    followPath();
    if (envReadOnly())
        noteProblem(std::string("read-only for this process (") + readOnlySwitch() + "=1)");
    else {
        // The file, or the directory it would be created in, is not ours to write.
        int err = EACCES;
        if (fileExists(path) && ::access(path.c_str(), W_OK) != 0) err = errno;
        noteProblem(std::strerror(err));
    }
    return ERROR_ACCESS_DENIED;
}

std::string Hive::problem()
{
    std::lock_guard lock(mutex);
    followPath();
    return lastProblem;
}

void Hive::noteProblem(const std::string &reason)
{
    lastProblem = path + ": " + reason;
}

bool Hive::readOnly()
{
    std::lock_guard lock(mutex);
    followPath();
    if (envReadOnly()) return true;
    if (fileExists(path)) return ::access(path.c_str(), W_OK) != 0;
    // The file would be created: the nearest existing directory decides.
    std::string dir = hostParentDirectory(path);
    while (!fileExists(dir) && dir != "/" && dir != ".")
        dir = hostParentDirectory(dir);
    return ::access(dir.c_str(), W_OK | X_OK) != 0;
}

unsigned Hive::generation()
{
    std::lock_guard lock(mutex);
    followPath();
    return gen;
}

void Hive::close()
{
    if (db) {
        forgetStatements(db);
        sqlite3_close_v2(db);
    }
    db = nullptr;
    dbWritable = false;
    hasSchema = false;
}

sqlite3 *Hive::emptyDatabase()
{
    if (!empty) {
        if (openConnection(":memory:", SQLITE_OPEN_READWRITE, &empty) != SQLITE_OK) throw SqliteError{SQLITE_NOMEM};
        exec(empty, schema);
    }
    return empty;
}

bool Hive::open(bool forWrite)
{
    if (db && (dbWritable || !forWrite)) return true;
    close();
    bool exists = checkRegularFile(path);
    if (!exists && !forWrite) return false;
    bool writable = forWrite || !readOnly();
    if (!exists) {
        // The user's hive is private to the user from the first byte on;
        // every user reads the machine hive.
        bool user = id == HiveId::User;
        makeDirectories(hostParentDirectory(path), user ? 0700 : 0755);
        createHiveFile(path, user ? 0600 : 0644);
    }
    const std::string file = noFollowPath(path);
    int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOFOLLOW;
    int rc = openConnection(file.c_str(), flags, &db);
    if (rc != SQLITE_OK && writable && !forWrite) {
        // Not writable after all (the file system said no): reading will do.
        sqlite3_close_v2(db);
        writable = false;
        rc = openConnection(file.c_str(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, &db);
    }
    if (rc != SQLITE_OK) {
        SqliteError error{sqlite3_extended_errcode(db), sqlite3_system_errno(db), nullptr, sqlite3_errmsg(db)};
        sqlite3_close_v2(db);
        db = nullptr;
        throw error;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_handler(db, waitForLock, nullptr);
    dbWritable = writable;
    if (writable && !fullSyncByDefault()) exec(db, "PRAGMA synchronous=FULL");
    return true;
}

void Hive::openForWriting()
{
    open(true);
    if (!hasSchema) prepareForWriting();
}

void Hive::prepareForWriting()
{
    // A rollback journal, not WAL: between transactions the hive file alone
    // holds everything committed, so a copy of it is a whole backup, and a
    // user who may only read it needs no side files, which only a writer
    // could create. A file that another program switched to WAL is switched
    // back here.
    exec(db, "PRAGMA journal_mode=DELETE");
    if (!hasTables(db)) {
        exec(db, "BEGIN IMMEDIATE");
        exec(db, schema);
        exec(db, "COMMIT");
    }
    hasSchema = true;
}

namespace {

// A snapshot connection, closed when the attempt that read it ends.
struct SnapshotGuard {
    sqlite3 *db = nullptr;
    ~SnapshotGuard()
    {
        if (!db) return;
        forgetStatements(db);
        sqlite3_close_v2(db);
    }
};

} // namespace

LONG Hive::runWithRetry(bool forWrite, const std::function<LONG(const HiveDb &)> &body)
{
    auto deadline = std::chrono::steady_clock::now() + retryLimit;
    bool viaSnapshot = false;
    lastProblem.clear();
    for (int attempt = 0;; ++attempt) {
        sqlite3 *conn = nullptr;
        SnapshotGuard snapshot;
        try {
            if (forWrite) {
                openForWriting();
                conn = db;
            } else if (viaSnapshot) {
                snapshot.db = openSnapshot(path);
                conn = hasTables(snapshot.db) ? snapshot.db : emptyDatabase();
            } else if (open(false)) {
                conn = db;
                if (!hasSchema) hasSchema = hasTables(conn);
                // A file that another process has only begun to create holds
                // no keys yet.
                if (!hasSchema) conn = emptyDatabase();
            } else {
                noteProblem(std::strerror(ENOENT));
                conn = emptyDatabase();
            }
            // Prepared once per connection, as every statement is.
            Statement(conn, forWrite ? "BEGIN IMMEDIATE" : "BEGIN").step();
            LONG code = body(HiveDb{conn, "main"});
            if (code == ERROR_SUCCESS || !forWrite)
                Statement(conn, "COMMIT").step();
            else
                rollback(conn);
            return code;
        } catch (const SqliteError &e) {
            rollback(conn);
            if (isBusy(e.code) && std::chrono::steady_clock::now() < deadline) {
                pause(attempt);
                continue;
            }
            if (!forWrite && !viaSnapshot && needsWriteToRead(e.code)) {
                // Read what was last committed from a private copy; the file
                // itself is tried again on the next call.
                close();
                viaSnapshot = true;
                continue;
            }
            if ((e.code & 0xff) == SQLITE_CANTOPEN && !forWrite) close();
            noteProblem(sqliteReason(e));
            return codeFromSqlite(e.code);
        } catch (const SystemFailure &e) {
            rollback(conn);
            noteProblem(e.reason);
            return e.code;
        } catch (...) {
            rollback(conn);
            throw;
        }
    }
}

LONG Hive::runInBatch(const std::function<LONG(const HiveDb &)> &body)
{
    try {
        return body(HiveDb{batchDb, batchSchema});
    } catch (const SqliteError &e) {
        if (isBusy(e.code))
            batchBusy = true;
        else
            noteProblem(sqliteReason(e));
        return codeFromSqlite(e.code);
    }
}

unsigned long Hive::stableView()
{
    std::lock_guard lock(mutex);
    return batchDepth > 0 ? view : 0;
}

LONG Hive::read(const std::function<LONG(const HiveDb &)> &body)
{
    std::lock_guard lock(mutex);
    if (batchDepth > 0) return runInBatch(body);
    followPath();
    return runWithRetry(false, body);
}

LONG Hive::write(const std::function<LONG(const HiveDb &)> &body)
{
    std::lock_guard lock(mutex);
    if (batchDepth > 0) {
        if (!batchWritable) return denyWrite();
        ++view; // listings read before this change are stale
        return runInBatch(body);
    }
    followPath();
    if (readOnly()) return denyWrite();
    return runWithRetry(true, body);
}

LONG Hive::transact(const std::function<LONG()> &body)
{
    std::lock_guard lock(mutex);
    if (batchDepth > 0) {
        ++batchDepth;
        LONG code = body();
        --batchDepth;
        return code;
    }
    followPath();
    bool writable = !readOnly();
    auto deadline = std::chrono::steady_clock::now() + retryLimit;
    for (int attempt = 0;; ++attempt) {
        // Open and begin through the ordinary path; the body then runs
        // inside that transaction.
        LONG outcome = ERROR_SUCCESS;
        bool retry = false;
        LONG code = runWithRetry(writable, [&](const HiveDb &at) -> LONG {
            beginBatch(at.db, at.schema, writable);
            try {
                outcome = body();
            } catch (...) {
                endBatch();
                throw;
            }
            endBatch();
            if (batchBusy) {
                retry = true;
                return ERROR_BUSY;
            }
            // A read-only batch has nothing to roll back; its body's code is
            // passed on below.
            return writable ? outcome : ERROR_SUCCESS;
        });
        if (retry && std::chrono::steady_clock::now() < deadline) {
            pause(attempt);
            continue;
        }
        return code != ERROR_SUCCESS ? code : outcome;
    }
}

void Hive::beginBatch(sqlite3 *conn, const char *schema, bool writable)
{
    batchDepth = 1;
    ++view;
    batchDb = conn;
    batchSchema = schema;
    batchWritable = writable;
    batchBusy = false;
}

void Hive::endBatch()
{
    batchDepth = 0;
    batchDb = nullptr;
    batchSchema = "main";
}

namespace {

// Whether the file system that holds `path` is (nearly) out of space now.
bool onFullFileSystem(const std::string &path)
{
    struct statvfs fs;
    if (::statvfs(hostParentDirectory(path).c_str(), &fs) != 0) return false;
    return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < 1024 * 1024;
}

} // namespace

LONG Hive::transactBoth(const std::function<LONG()> &body)
{
    Hive &machine = get(HiveId::Machine), &user = get(HiveId::User);
    std::scoped_lock lock(machine.mutex, user.mutex);
    // Already inside a transaction of either hive, or one of them may only be
    // read: each hive in a transaction of its own, the machine hive's around
    // the user hive's. A failure before the commit still leaves both as they
    // were, and a hive that may only be read has nothing to commit.
    auto nested = [&] { return machine.transact([&] { return user.transact(body); }); };
    if (machine.batchDepth > 0 || user.batchDepth > 0) return nested();
    machine.followPath();
    user.followPath();
    if (machine.readOnly() || user.readOnly()) return nested();

    auto deadline = std::chrono::steady_clock::now() + retryLimit;
    machine.lastProblem.clear();
    user.lastProblem.clear();
    for (int attempt = 0;; ++attempt) {
        sqlite3 *conn = nullptr;
        bool attached = false;
        Hive *opening = nullptr; // the hive whose file is being opened
        auto detach = [&] {
            rollback(conn);
            if (attached) sqlite3_exec(conn, (std::string("DETACH ") + userSchema).c_str(), nullptr, nullptr, nullptr);
            attached = false;
        };
        try {
            // Each file is made ready through its own connection first (created,
            // rollback journal, tables): a file in WAL mode would be committed
            // apart from the other.
            opening = &user;
            user.openForWriting();
            opening = &machine;
            machine.openForWriting();
            conn = machine.db;
            // Left attached by an attempt whose DETACH failed.
            if (sqlite3_db_filename(conn, userSchema))
                sqlite3_exec(conn, (std::string("DETACH ") + userSchema).c_str(), nullptr, nullptr, nullptr);
            opening = &user;
            Statement attach(conn, (std::string("ATTACH DATABASE ?1 AS ") + userSchema).c_str());
            attach.bind(1, noFollowPath(user.path));
            attach.step();
            attached = true;
            opening = nullptr;
            exec(conn, (std::string("PRAGMA ") + userSchema + ".synchronous=FULL").c_str());
            exec(conn, "BEGIN IMMEDIATE"); // takes the write lock of both files
            machine.beginBatch(conn, "main", true);
            user.beginBatch(conn, userSchema, true);
            LONG outcome;
            try {
                outcome = body();
            } catch (...) {
                machine.endBatch();
                user.endBatch();
                throw;
            }
            machine.endBatch();
            user.endBatch();
            if (machine.batchBusy || user.batchBusy) {
                detach();
                if (std::chrono::steady_clock::now() < deadline) {
                    pause(attempt);
                    continue;
                }
                return ERROR_BUSY;
            }
            if (outcome == ERROR_SUCCESS) exec(conn, "COMMIT");
            detach();
            return outcome;
        } catch (const SqliteError &e) {
            detach();
            if (isBusy(e.code) && std::chrono::steady_clock::now() < deadline) {
                pause(attempt);
                continue;
            }
            std::string reason = sqliteReason(e);
            if (opening) {
                opening->noteProblem(reason);
                return codeFromSqlite(e.code);
            }
            // Which file failed in the transaction is not told apart by the
            // database; a full disk is found by looking, and otherwise both
            // are named.
            bool full = (e.code & 0xff) == SQLITE_FULL || e.sysErrno == ENOSPC || e.sysErrno == EDQUOT;
            bool machineFull = full && onFullFileSystem(machine.path), userFull = full && onFullFileSystem(user.path);
            if (machineFull || !userFull) machine.noteProblem(reason);
            if (userFull || !machineFull) user.noteProblem(reason);
            return codeFromSqlite(e.code);
        } catch (const SystemFailure &e) {
            detach();
            (opening ? *opening : machine).noteProblem(e.reason);
            return e.code;
        } catch (...) {
            detach();
            throw;
        }
    }
}

} // namespace brenlow::registry
