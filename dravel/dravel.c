/* Instances are counted through a private per-user directory: every instance
 * holds an exclusive lock on a file of its own for as long as it lives, and a
 * count is the number of files whose lock is held. When no such directory
 * can be had, the count fails closed: DRAVEL_NO_COUNT, more than one. The kernel drops the lock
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

/* Opens the directory `name` below `parent` as one of the user's: made with
 * mode 0700 when `create` and missing, and refused when it is a link,
 * belongs to somebody else or has any of the mode bits `closed` open.
 * Everything in the count then goes through the descriptor, so nobody can
 * swap the directory after it was checked. -1 when refused. */
static int openOwnDir(int parent, const char *name, int create, mode_t closed)
{
    struct stat st;
    int fd;
    if (create && mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return -1;
    fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd == -1) return -1;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & closed) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

/* A directory that only the user can reach. */
static int openPrivateDir(int parent, const char *name, int create)
{
    return openOwnDir(parent, name, create, 0077);
}

/* The user's cache directory: theirs and closed to writes of others. */
static int openCacheDir(void)
{
    char path[PATH_MAX];
    const char *cache = getenv("XDG_CACHE_HOME");
    const char *home = getenv("HOME");
    if (cache && *cache == '/') {
        if ((size_t)snprintf(path, sizeof path, "%s", cache) >= sizeof path) return -1;
    } else if (home && *home == '/') {
        if ((size_t)snprintf(path, sizeof path, "%s/.cache", home) >= sizeof path) return -1;
    } else {
        return -1;
    }
    return openOwnDir(AT_FDCWD, path, 1, 0022);
}

/* The directory of the count: "brenlow-instances" in $XDG_RUNTIME_DIR when
 * that is the user's own closed directory; otherwise "brenlow/instances-<host>"
 * in the user's cache directory (which another machine may share). -1 when
 * neither can be had. */
static int openInstancesDir(void)
{
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    char name[PATH_MAX] = "instances-";
    int base, own, dir = -1;
    if (runtime && *runtime == '/') {
        base = openPrivateDir(AT_FDCWD, runtime, 0);
        if (base != -1) {
            dir = openPrivateDir(base, "brenlow-instances", 1);
            close(base);
            if (dir != -1) return dir;
        }
    }
    base = openCacheDir();
    if (base == -1) return -1;
    own = openPrivateDir(base, "brenlow", 1);
    close(base);
    if (own == -1) return -1;
    gethostname(name + strlen(name), sizeof name - strlen(name) - 1);
    name[sizeof name - 1] = '\0';
    if (strchr(name, '/') == NULL) dir = openPrivateDir(own, name, 1);
    close(own);
    return dir;
}

/* Takes this process's lock. The file gets its final name only once it is
 * locked, so a concurrent count never takes it for a stale one. */
static void registerThisInstance(int dir)
{
    char name[64], pending[80];
    int fd;
    snprintf(name, sizeof name, "%ld%s", (long)getpid(), lockSuffix);
    snprintf(pending, sizeof pending, "%s.new", name);
    fd = openat(dir, pending, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd == -1) return;
    if (flock(fd, LOCK_EX) != 0 || renameat(dir, pending, dir, name) != 0) {
        unlinkat(dir, pending, 0);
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
static int isRunning(int dir, const char *name)
{
    int running = 0;
    int fd = openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd == -1) return 0;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat opened, named;
        if (fstat(fd, &opened) == 0 && fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            opened.st_ino == named.st_ino && opened.st_dev == named.st_dev)
            unlinkat(dir, name, 0);
    } else if (errno == EWOULDBLOCK) {
        running = 1;
    }
    close(fd);
    return running;
}

unsigned int getInstanceCount(void)
{
    unsigned int count = 0;
    DIR *listing;
    struct dirent *entry;
    int dir, listed;

    pthread_mutex_lock(&registration);
    dir = openInstancesDir();
    if (dir == -1) {
        pthread_mutex_unlock(&registration);
        return DRAVEL_NO_COUNT; /* nowhere to count: fail closed */
    }
    if (ownLock == -1) registerThisInstance(dir);

    listed = dup(dir);
    listing = listed == -1 ? NULL : fdopendir(listed);
    if (listing) {
        while ((entry = readdir(listing)) != NULL)
            if (isLockFile(entry->d_name)) count += (unsigned int)isRunning(dir, entry->d_name);
        closedir(listing);
    } else if (listed != -1) {
        close(listed);
    }
    close(dir);
    if (ownLock == -1) count += 1; /* this instance, although it could not take a lock */
    pthread_mutex_unlock(&registration);
    return count == 0 ? 1 : count;
}
