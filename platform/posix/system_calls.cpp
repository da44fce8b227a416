#include "platform/posix/system_calls.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The calls that the C library declares in a form the table cannot hold
// (open is variadic, renameat2 takes directory descriptors and flags).
int openFile(const char *path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

int renameNoReplace(const char *from, const char *to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

} // namespace

constinit SystemCalls systemCalls = {
    .open = openFile,
    .read = ::read,
    .pread = ::pread,
    .write = ::write,
    .pwrite = ::pwrite,
    .ftruncate = ::ftruncate,
    .rename = ::rename,
    .renameNoReplace = renameNoReplace,
    .link = ::link,
    .unlink = ::unlink,
    .mkdir = ::mkdir,
    .mkostemp = ::mkostemp,
    .copy_file_range = ::copy_file_range,
    .sendfile = ::sendfile,
    .posix_spawn = ::posix_spawn,
    .posix_spawnp = ::posix_spawnp,
};

namespace {

// SQLite's unix file layer takes replacements for its system calls by name,
// each with the signature of the call it stands for.
int sqliteOpen(const char *path, int flags, int mode)
{
    return systemCalls.open(path, flags, static_cast<mode_t>(mode));
}
ssize_t sqliteRead(int fd, void *buffer, size_t size)
{
    return systemCalls.read(fd, buffer, size);
}
ssize_t sqlitePread(int fd, void *buffer, size_t size, off_t offset)
{
    return systemCalls.pread(fd, buffer, size, offset);
}
ssize_t sqliteWrite(int fd, const void *data, size_t size)
{
    return systemCalls.write(fd, data, size);
}
ssize_t sqlitePwrite(int fd, const void *data, size_t size, off_t offset)
{
    return systemCalls.pwrite(fd, data, size, offset);
}
int sqliteFtruncate(int fd, off_t length)
{
    return systemCalls.ftruncate(fd, length);
}
int sqliteUnlink(const char *path)
{
    return systemCalls.unlink(path);
}
int sqliteMkdir(const char *path, mode_t mode)
{
    return systemCalls.mkdir(path, mode);
}

} // namespace

void routeSqliteThroughSystemCalls()
{
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall) return;
    struct Replacement {
        const char *name;
        sqlite3_syscall_ptr call;
    };
    const Replacement replacements[] = {
        {"open", reinterpret_cast<sqlite3_syscall_ptr>(sqliteOpen)},
        {"read", reinterpret_cast<sqlite3_syscall_ptr>(sqliteRead)},
        {"pread", reinterpret_cast<sqlite3_syscall_ptr>(sqlitePread)},
        {"pread64", reinterpret_cast<sqlite3_syscall_ptr>(sqlitePread)},
        {"write", reinterpret_cast<sqlite3_syscall_ptr>(sqliteWrite)},
        {"pwrite", reinterpret_cast<sqlite3_syscall_ptr>(sqlitePwrite)},
        {"pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(sqlitePwrite)},
        {"ftruncate", reinterpret_cast<sqlite3_syscall_ptr>(sqliteFtruncate)},
        {"unlink", reinterpret_cast<sqlite3_syscall_ptr>(sqliteUnlink)},
        {"mkdir", reinterpret_cast<sqlite3_syscall_ptr>(sqliteMkdir)},
    };
    // A name this SQLite does not use (pread64 where it calls pread) is
    // refused and changes nothing.
    for (const Replacement &r : replacements)
        vfs->xSetSystemCall(vfs, r.name, r.call);
}
