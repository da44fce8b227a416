// The system calls the POSIX platform layer makes, reached through one table
// so that a test can put a failing call in the place of the real one (a full
// disk, an I/O error, a refusal, a short write) and watch what the layer and
// the launcher then do, also when the tests run as root.
//
// The table is plain data with a constant initialiser: no code runs for it at
// start-up, and a call through it costs one indirect jump. Only tests change
// it, and only while no other thread makes a call through it.
#pragma once

#include <spawn.h>
#include <sys/types.h>

struct SystemCalls {
    int (*open)(const char *path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void *buffer, size_t size);
    ssize_t (*pread)(int fd, void *buffer, size_t size, off_t offset);
    ssize_t (*write)(int fd, const void *data, size_t size);
    ssize_t (*pwrite)(int fd, const void *data, size_t size, off_t offset);
    int (*ftruncate)(int fd, off_t length);
    int (*rename)(const char *from, const char *to);
    int (*renameNoReplace)(const char *from, const char *to);
    int (*link)(const char *from, const char *to);
    int (*unlink)(const char *path);
    int (*mkdir)(const char *path, mode_t mode);
    int (*mkostemp)(char *pattern, int flags);
    ssize_t (*copy_file_range)(int in, off_t *inOffset, int out, off_t *outOffset, size_t size, unsigned flags);
    ssize_t (*sendfile)(int out, int in, off_t *offset, size_t size);
    int (*posix_spawn)(pid_t *pid, const char *path, const posix_spawn_file_actions_t *actions,
                       const posix_spawnattr_t *attributes, char *const argv[], char *const envp[]);
    int (*posix_spawnp)(pid_t *pid, const char *file, const posix_spawn_file_actions_t *actions,
                        const posix_spawnattr_t *attributes, char *const argv[], char *const envp[]);
};

extern SystemCalls systemCalls;

// Makes SQLite's own file calls for the hives (open, read, write, truncate,
// unlink, mkdir) go through the table too. Called once, after SQLite is
// configured and before the first hive is opened. (SQLite syncs with calls
// that it does not let replace.)
void routeSqliteThroughSystemCalls();
