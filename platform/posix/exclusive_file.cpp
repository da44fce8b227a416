#include "platform/exclusive_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/posix/system_calls.h"

ExclusiveFile::~ExclusiveFile()
{
    close();
}

namespace {

// Why the file behind `fd` is not the user's own plain file with one name.
const char *refusalOf(const struct stat &st)
{
    if (!S_ISREG(st.st_mode)) return "not a plain file";
    if (st.st_uid != geteuid()) return "a file of another user";
    if (st.st_nlink > 1) return "a file with more than one name";
    return nullptr;
}

// Everything in the file, read from its start without moving the offset.
bool readAll(int fd, std::string &contents)
{
    char chunk[65536];
    for (off_t at = 0;;) {
        const ssize_t n = systemCalls.pread(fd, chunk, sizeof chunk, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        contents.append(chunk, static_cast<std::size_t>(n));
        at += n;
    }
}

} // namespace

bool ExclusiveFile::open(const std::string &path, const Previous &previous)
{
    close();
    refused.clear();
    // O_NONBLOCK: opening a FIFO that somebody put in the file's place would
    // otherwise wait for a reader.
    const int fd = systemCalls.open(
        toHostPath(path).c_str(),
        (previous ? O_RDWR : O_WRONLY) | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd == -1) {
        const int err = errno;
        // The kernel may refuse a planted name on its own (links, FIFOs and
        // files of others in sticky folders); say what the name is all the same.
        struct stat named {};
        // A directory of that name is an ordinary failure to open.
        if (lstat(toHostPath(path).c_str(), &named) == 0 && !S_ISDIR(named.st_mode)) {
            if (S_ISLNK(named.st_mode))
                refused = "a symbolic link";
            else if (const char *reason = refusalOf(named))
                refused = reason;
        }
        SetLastErrorFromErrno(err);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        SetLastErrorFromErrno(errno);
        ::close(fd);
        return false;
    }
    if (const char *reason = refusalOf(st)) {
        refused = reason;
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if ((st.st_mode & 0222) == 0) {
        // A file without any write bit is read-only for everybody, the
        // superuser included, as a read-only attribute is.
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    if (previous) {
        std::string contents;
        if (!readAll(fd, contents)) {
            SetLastErrorFromErrno(errno);
            ::close(fd);
            return false;
        }
        previous(contents);
    }
    if (systemCalls.ftruncate(fd, 0) != 0) {
        SetLastErrorFromErrno(errno);
        ::close(fd);
        return false;
    }
    handle = fd;
    return true;
}

bool ExclusiveFile::write(const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = systemCalls.write(handle, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno(errno);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void ExclusiveFile::close()
{
    if (handle != -1) {
        ::close(handle);
        handle = -1;
    }
}
