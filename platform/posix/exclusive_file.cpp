#include "platform/exclusive_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/paths.h"

ExclusiveFile::~ExclusiveFile()
{
    close();
}

bool ExclusiveFile::open(const std::string &path)
{
    close();
    const int fd = ::open(toHostPath(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd == -1) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0) {
        // A file without any write bit is read-only for everybody, the
        // superuser included, as a read-only attribute is.
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    if (ftruncate(fd, 0) != 0) {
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
        const ssize_t n = ::write(handle, data, size);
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
