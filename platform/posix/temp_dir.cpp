// findPrivateTempDir: a temporary directory that belongs to the user alone,
// and whose path no other user can redirect.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/posix/buffer_result.h"
#include "platform/posix/host_path.h"
#include "platform/temp_dir.h"
#include "platform/posix/system_calls.h"

namespace {

struct Fd {
    int fd = -1;
    explicit Fd(int fd) : fd(fd) {}
    ~Fd()
    {
        if (fd >= 0) close(fd);
    }
};

std::string reasonFor(int err)
{
    switch (err) {
    case ENOENT:
        return "does not exist";
    case ENOTDIR:
        return "not a directory";
    case EACCES:
        return "cannot be reached";
    case ENAMETOOLONG:
        return "too long";
    default:
        return std::strerror(err);
    }
}

bool byUserOrRoot(const struct stat &st)
{
    return st.st_uid == geteuid() || st.st_uid == 0;
}

bool othersMayWrite(const struct stat &st)
{
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Why `path` cannot be the user's private directory, or "" when it can; then
// `canonical` is its path without links, ".." or doubled slashes. The named
// directory itself is never reached through a link. Every directory from the
// root down is opened relative to its parent without following links, so the
// path that was checked is the path that is used afterwards: each directory
// on it belongs to the user or to root and is closed to writes of others or
// sticky, and the last one belongs to the user and is closed to writes of
// others (`closedToOthers`: closed to others altogether).
std::string whyNotPrivate(const std::string &path, bool closedToOthers, std::string &canonical)
{
    if (path.empty() || path[0] != '/') return "not an absolute path";
    if (path.size() >= MAX_PATH - 1) return "too long";
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return reasonFor(errno);
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (!S_ISDIR(st.st_mode)) return "not a directory";
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return reasonFor(errno);
    canonical = resolved.get();
    if (canonical.size() >= MAX_PATH - 1) return "too long";

    std::vector<std::string> names;
    for (std::size_t at = 1; at < canonical.size();) {
        std::size_t slash = canonical.find('/', at);
        if (slash == std::string::npos) slash = canonical.size();
        names.push_back(canonical.substr(at, slash - at));
        at = slash + 1;
    }
    Fd dir(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string walked = "/";
    for (std::size_t i = 0;; ++i) {
        if (dir.fd < 0 || fstat(dir.fd, &st) != 0) return "changed while it was checked";
        if (i == names.size()) break;
        if (!byUserOrRoot(st)) return walked + " belongs to another user";
        if (othersMayWrite(st) && (st.st_mode & S_ISVTX) == 0) return walked + " can be changed by other users";
        Fd next(openat(dir.fd, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        std::swap(dir.fd, next.fd);
        walked = (i == 0 ? std::string() : walked) + "/" + names[i];
    }
    if (st.st_uid != geteuid()) return "belongs to another user";
    if (othersMayWrite(st)) return "writable by other users";
    if (closedToOthers && (st.st_mode & 077) != 0) return "open to other users";
    return {};
}

std::string cacheDirectory()
{
    if (const char *cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') return withoutTrailingSlashes(cache);
    const std::string home = homeDirectory();
    return home.empty() ? std::string() : withoutTrailingSlashes(home) + "/.cache";
}

} // namespace

PrivateTempDir findPrivateTempDir()
{
    PrivateTempDir result;
    auto consider = [&result](const char *name, const std::string &path, bool closedToOthers) {
        std::string canonical;
        const std::string why = whyNotPrivate(path, closedToOthers, canonical);
        if (why.empty()) {
            result.path = canonical + "\\";
            return true;
        }
        result.passedOver.push_back(std::string(name) + " " + path + ": " + why);
        return false;
    };
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        if (consider("XDG_RUNTIME_DIR", withoutTrailingSlashes(runtime), true)) return result;
    if (const char *tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir)
        if (consider("TMPDIR", withoutTrailingSlashes(tmpdir), false)) return result;
    const std::string cache = cacheDirectory();
    if (!cache.empty() && cache[0] == '/') {
        const std::string own = cache + "/brenlow";
        // The cache directory and ours in it are made when missing, nothing
        // above them: a home directory that does not exist stays so.
        if (own.size() < MAX_PATH - 1) {
            systemCalls.mkdir(cache.c_str(), 0700);
            systemCalls.mkdir(own.c_str(), 0700);
        }
        if (consider("cache directory", own, false)) return result;
    }
    result.error = ERROR_ACCESS_DENIED;
    return result;
}
