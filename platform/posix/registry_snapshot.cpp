#include "platform/posix/registry_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/registry_hive.h"
#include "platform/posix/system_calls.h"

namespace brenlow::registry {
namespace {

// The side files SQLite keeps beside a database.
const char *const sideSuffixes[] = {"-journal", "-wal"};

// What tells one version of a file from another.
struct Signature {
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime;
    timespec ctime;

    bool operator==(const Signature &o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

std::optional<Signature> signatureOf(const std::string &path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return Signature{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The signatures of the hive file and of each side file (none when missing).
std::vector<std::optional<Signature>> signaturesOf(const std::string &path)
{
    std::vector<std::optional<Signature>> all{signatureOf(path)};
    for (const char *suffix : sideSuffixes)
        all.push_back(signatureOf(path + suffix));
    return all;
}

// Copies `from` to the new file `to`; false when `from` cannot be read or
// is a symbolic link, which is never followed to another file.
bool copyFile(const std::string &from, const std::string &to)
{
    int in = systemCalls.open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0);
    if (in < 0) return false;
    int out = systemCalls.open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool ok = out >= 0;
    char buffer[65536];
    while (ok) {
        ssize_t n = systemCalls.read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = systemCalls.write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    ::close(in);
    if (out >= 0) ::close(out);
    return ok;
}

// A private temporary directory, removed with what it holds.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/brenlow-hive-XXXXXX";
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchDirectory()
    {
        if (path.empty()) return;
        for (const char *name : {"/hive.db", "/hive.db-journal", "/hive.db-wal", "/hive.db-shm"})
            ::unlink((path + name).c_str());
        ::rmdir(path.c_str());
    }
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;

    std::string path;
};

[[noreturn]] void failWith(int code, int sysErrno = 0, std::string message = {})
{
    throw SqliteError{code, sysErrno, nullptr, std::move(message)};
}

// Reads the whole recovered copy at `copy` into memory.
sqlite3 *loadRecovered(const std::string &copy)
{
    sqlite3 *disk = nullptr;
    int rc = sqlite3_open_v2(noFollowPath(copy).c_str(), &disk, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    sqlite3_int64 size = 0;
    unsigned char *bytes = nullptr;
    // Leaving WAL mode checkpoints the copy; the first read rolls back a hot
    // journal. Either way the file then holds the committed state alone.
    if (rc == SQLITE_OK) rc = sqlite3_exec(disk, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        bytes = sqlite3_serialize(disk, "main", &size, 0);
        if (!bytes) rc = SQLITE_NOMEM;
    }
    std::string message;
    if (rc != SQLITE_OK) {
        rc = sqlite3_extended_errcode(disk);
        message = sqlite3_errmsg(disk);
    }
    sqlite3_close_v2(disk);
    if (rc != SQLITE_OK) {
        sqlite3_free(bytes);
        failWith(rc, 0, message);
    }
    sqlite3 *memory = nullptr;
    if (sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(memory);
        sqlite3_free(bytes);
        failWith(SQLITE_NOMEM);
    }
    rc = sqlite3_deserialize(memory, "main", bytes, size, size,
                             SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(memory);
        failWith(rc);
    }
    sqlite3_extended_result_codes(memory, 1);
    return memory;
}

} // namespace

bool needsWriteToRead(int code)
{
    switch (code) {
    case SQLITE_READONLY_ROLLBACK:  // a hot journal to roll back
    case SQLITE_READONLY_RECOVERY:  // a WAL index to rebuild
    case SQLITE_READONLY_CANTINIT:  // a WAL index that cannot be set up
    case SQLITE_READONLY_DIRECTORY: // WAL side files that cannot be created
    case SQLITE_READONLY_CANTLOCK:
        return true;
    default:
        return false;
    }
}

sqlite3 *openSnapshot(const std::string &path)
{
    ScratchDirectory scratch;
    if (scratch.path.empty()) failWith(SQLITE_CANTOPEN, errno);
    std::string copy = scratch.path + "/hive.db";
    auto before = signaturesOf(path);
    if (!copyFile(path, copy)) failWith(SQLITE_CANTOPEN, errno);
    for (const char *suffix : sideSuffixes) {
        // A side file that vanished meanwhile shows in the signatures below;
        // one that is there but cannot be read cannot be recovered.
        if (!copyFile(path + suffix, copy + suffix) && errno != ENOENT) failWith(SQLITE_CANTOPEN, errno);
    }
    // Another process may have rolled back, checkpointed or written while
    // the files were copied: the copy is only used when nothing moved.
    if (signaturesOf(path) != before) failWith(SQLITE_BUSY);
    return loadRecovered(copy);
}

} // namespace brenlow::registry
