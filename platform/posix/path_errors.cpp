/*
 * Maps an errno from a failed call on a host path to a Windows error code, or sets it as the
 * thread's last error.
 */
#include "platform/posix/path_errors.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/paths.h"

DWORD win32ErrorForPath(int err, const std::string &hostPath)
{
    if (err == ENOENT) {
        struct stat parent;
        // A parent that cannot be stat'ed, or is no directory, means a directory on the way is
        // missing.
        if (stat(hostParentDirectory(hostPath).c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode))
            return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    }
    return Win32ErrorFromErrno(err);
}

void setLastErrorForPath(int err, const std::string &hostPath)
{
    SetLastError(win32ErrorForPath(err, hostPath));
}
