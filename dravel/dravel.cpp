// Instances are counted through a private per-user directory: every instance
// holds an exclusive lock on a file of its own for as long as it lives, and a
// count is the number of files whose lock is held. The kernel drops the lock
// of a process that ends in any way, so a crashed or killed instance is never
// counted afterwards; its stale file is removed by the next count.
#include "dravel/dravel.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kLockSuffix = ".instance";

// A directory that only the user can reach: made with mode 0700, and refused
// when it is a link, belongs to somebody else or is open to others.
bool ensurePrivateDir(const std::string &path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0077) == 0;
}

std::string instancesDir()
{
    std::string base;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        base = runtime;
    } else {
        const char *tmp = std::getenv("TMPDIR");
        base = std::string(tmp && *tmp ? tmp : "/tmp") + "/brenlow-" + std::to_string(geteuid());
        if (!ensurePrivateDir(base))
            return {};
    }
    const std::string dir = base + "/brenlow-instances";
    return ensurePrivateDir(dir) ? dir : std::string();
}

// The lock file of this process; kept open (and locked) until it ends. Not
// inherited by children, so that a child never keeps a dead parent counted.
int ownLock = -1;
std::mutex registration;

// Takes this process's lock. The file gets its final name only once it is
// locked, so a concurrent count never takes it for a stale one.
void registerThisInstance(const std::string &dir)
{
    const std::string name = dir + "/" + std::to_string(getpid()) + kLockSuffix;
    const std::string pending = name + ".new";
    const int fd = open(pending.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd == -1)
        return;
    if (flock(fd, LOCK_EX) != 0 || rename(pending.c_str(), name.c_str()) != 0) {
        unlink(pending.c_str());
        close(fd);
        return;
    }
    ownLock = fd;
}

bool hasSuffix(const std::string &text, const std::string &suffix)
{
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

extern "C" unsigned int getInstanceCount(void)
{
    std::lock_guard<std::mutex> guard(registration);
    const std::string dir = instancesDir();
    if (dir.empty())
        return 1; // nowhere to count: this instance is the one known
    if (ownLock == -1)
        registerThisInstance(dir);

    unsigned int count = 0;
    DIR *listing = opendir(dir.c_str());
    if (!listing)
        return 1;
    while (const dirent *entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (!hasSuffix(name, kLockSuffix))
            continue;
        const std::string path = dir + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd == -1)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: its instance has ended. Removed only while the
            // name still is that file, not a newer one put in its place.
            struct stat opened {}, named {};
            if (fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
                opened.st_dev == named.st_dev)
                unlink(path.c_str());
        } else if (errno == EWOULDBLOCK) {
            ++count;
        }
        close(fd);
    }
    closedir(listing);
    if (ownLock == -1)
        ++count; // this instance, although it could not take a lock
    return count;
}
