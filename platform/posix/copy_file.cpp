// CopyFileA: the kernel copies the data into a temporary file beside the
// target, which then takes the target's name in one step, so a reader never
// sees half a file and a failed copy leaves the old target as it was.
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/posix/path_errors.h"

namespace {

constexpr size_t chunk = size_t(1) << 30;

// Copies everything from `in` to `out`; 0 or an errno value.
int copyData(int in, int out)
{
    // copy_file_range first (it can share extents), sendfile where the file
    // systems refuse it, plain reads and writes as the last resort.
    bool tryCopyRange = true;
    bool trySendfile = true;
    while (true) {
        ssize_t n;
        if (tryCopyRange) {
            n = copy_file_range(in, nullptr, out, nullptr, chunk, 0);
            if (n < 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM)) {
                tryCopyRange = false;
                continue;
            }
        } else if (trySendfile) {
            n = sendfile(out, in, nullptr, chunk);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                trySendfile = false;
                continue;
            }
        } else {
            char buffer[65536];
            n = read(in, buffer, sizeof buffer);
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t written = write(out, buffer + done, n - done);
                if (written < 0) {
                    if (errno == EINTR) continue;
                    return errno;
                }
                done += written;
            }
        }
        if (n == 0) return 0;
        if (n < 0 && errno != EINTR) return errno;
    }
}

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0) close(fd);
    }
};

// Gives the finished copy the target's name; with `keepExisting`, an existing
// target is kept and the call fails with EEXIST.
bool placeCopy(const std::string &temporary, const std::string &target, bool keepExisting)
{
    if (!keepExisting) return rename(temporary.c_str(), target.c_str()) == 0;
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // No exclusive rename on this file system: a hard link fails on an existing target.
    if (link(temporary.c_str(), target.c_str()) != 0) return false;
    unlink(temporary.c_str());
    return true;
}

BOOL fail(int err, const std::string &hostPath)
{
    setLastErrorForPath(err, hostPath);
    return FALSE;
}

} // namespace

BOOL CopyFileA(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists)
{
    if (!existingFileName || !newFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string source = toHostPath(existingFileName);
    const std::string target = toHostPath(newFileName);

    Fd in;
    in.fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) return fail(errno, source);
    struct stat st;
    if (fstat(in.fd, &st) != 0) return fail(errno, source);
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    struct stat existing;
    if (failIfExists && lstat(target.c_str(), &existing) == 0) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }

    std::string temporary = hostParentDirectory(target) + "/.copy-XXXXXX";
    Fd out;
    out.fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (out.fd < 0) return fail(errno, target);

    int err = 0;
    if (fchmod(out.fd, st.st_mode & 0777) != 0) err = errno;
    if (!err) err = copyData(in.fd, out.fd);
    if (!err) {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out.fd, times);
    }
    const int fd = out.fd;
    out.fd = -1;
    if (close(fd) != 0 && !err) err = errno;
    if (!err) {
        if (placeCopy(temporary, target, failIfExists)) return TRUE;
        err = errno;
    }
    unlink(temporary.c_str());
    if (err == EEXIST && failIfExists) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    return fail(err, target);
}
