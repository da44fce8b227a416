/* Instances are counted through a private per-user directory: every instance
 * holds an exclusive lock on a file of its own for as long as it lives, and a
 * count is the number of files whose lock is held. The kernel drops the lock
 * of a process that ends in any way, so a crashed or killed instance is never
 * counted afterwards; its stale file is removed by the next count.
 *
 * Plain C: the launcher loads this library at every start, and it should
 * bring no run-time library of its own along. */
#define _GNU_SOURCE
#include "dravel/dravel.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static const char lockSuffix[] = ".instance";

/* The lock file of this process; kept open (and locked) until it ends. Not
 * inherited by children, so that a child never keeps a dead parent counted. */
static int ownLock = -1;
static pthread_mutex_t registration = PTHREAD_MUTEX_INITIALIZER;

/* A directory that only the user can reach: made with mode 0700, and refused
 * when it is a link, belongs to somebody else or is open to others. */
static int ensurePrivateDir(const char *path)
{
    struct stat st;
    if (mkdir(path, 0700) != 0 && errno != EEXIST) return 0;
    if (lstat(path, &st) != 0) return 0;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0077) == 0;
}

static int instancesDir(char *dir, size_t size)
{
    char base[PATH_MAX];
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        if ((size_t)snprintf(base, sizeof base, "%s", runtime) >= sizeof base) return 0;
    } else {
        const char *tmp = getenv("TMPDIR");
        if ((size_t)snprintf(base, sizeof base, "%s/brenlow-%u", tmp && *tmp ? tmp : "/tmp", (unsigned)geteuid()) >=
                sizeof base ||
            !ensurePrivateDir(base))
            return 0;
    }
    if ((size_t)snprintf(dir, size, "%s/brenlow-instances", base) >= size) return 0;
    return ensurePrivateDir(dir);
}

/* Takes this process's lock. The file gets its final name only once it is
 * locked, so a concurrent count never takes it for a stale one. */
static void registerThisInstance(const char *dir)
{
    char name[PATH_MAX], pending[PATH_MAX];
    if ((size_t)snprintf(name, sizeof name, "%s/%ld%s", dir, (long)getpid(), lockSuffix) >= sizeof name ||
        (size_t)snprintf(pending, sizeof pending, "%s.new", name) >= sizeof pending)
        return;
    int fd = open(pending, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd == -1) return;
    if (flock(fd, LOCK_EX) != 0 || rename(pending, name) != 0) {
        unlink(pending);
        close(fd);
        return;
    }
    ownLock = fd;
}

static int isLockFile(const char *name)
{
    size_t length = strlen(name), suffix = sizeof lockSuffix - 1;
    return length > suffix && strcmp(name + length - suffix, lockSuffix) == 0;
}

/* Whether the instance of a lock file runs; the file of one that ended is
 * removed, but only while the name still is that file, not a newer one put
 * in its place. */
static int isRunning(const char *path)
{
    int running = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd == -1) return 0;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat opened, named;
        if (fstat(fd, &opened) == 0 && stat(path, &named) == 0 && opened.st_ino == named.st_ino &&
            opened.st_dev == named.st_dev)
            unlink(path);
    } else if (errno == EWOULDBLOCK) {
        running = 1;
    }
    close(fd);
    return running;
}

unsigned int getInstanceCount(void)
{
    char dir[PATH_MAX], path[PATH_MAX];
    unsigned int count = 0;
    DIR *listing;
    struct dirent *entry;

    pthread_mutex_lock(&registration);
    if (!instancesDir(dir, sizeof dir)) {
        pthread_mutex_unlock(&registration);
        return 1; /* nowhere to count: this instance is the one known */
    }
    if (ownLock == -1) registerThisInstance(dir);

    listing = opendir(dir);
    if (listing) {
        while ((entry = readdir(listing)) != NULL) {
            if (!isLockFile(entry->d_name)) continue;
            if ((size_t)snprintf(path, sizeof path, "%s/%s", dir, entry->d_name) < sizeof path)
                count += (unsigned int)isRunning(path);
        }
        closedir(listing);
    }
    if (ownLock == -1) count += 1; /* this instance, although it could not take a lock */
    pthread_mutex_unlock(&registration);
    return count == 0 ? 1 : count;
}
