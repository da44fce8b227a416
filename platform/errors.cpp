// The Windows codes that errno values stand for, one table for every system:
// the POSIX calls of the platform layer and the C run-time's calls on Windows
// leave the same errno for the same failure.
#include <cerrno>

#include "platform/errors.h"

namespace {

struct ErrnoMapping {
    int err;
    DWORD code;
};

// Every errno value a platform call can leave (on Windows, a call of the C
// run-time), with the code Windows reports for the same failure. ENOENT is 2 here; callers that know the path refine
// it to 3 when a directory on the way is missing.
constexpr ErrnoMapping errnoTable[] = {
    {0, ERROR_SUCCESS},
    {EPERM, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {EIO, ERROR_IO_DEVICE},
    {E2BIG, ERROR_INVALID_PARAMETER},
    {ENOEXEC, ERROR_BAD_EXE_FORMAT},
    {EBADF, ERROR_INVALID_HANDLE},
    {ECHILD, ERROR_INVALID_HANDLE},
    {EAGAIN, ERROR_NO_PROC_SLOTS},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EACCES, ERROR_ACCESS_DENIED},
    {EBUSY, ERROR_BUSY},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ENOSPC, ERROR_DISK_FULL},
#ifdef EDQUOT
    {EDQUOT, ERROR_DISK_FULL},
#endif
    {EROFS, ERROR_WRITE_PROTECT},
    {EMLINK, ERROR_TOO_MANY_LINKS},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOSYS, ERROR_NOT_SUPPORTED},
    {ENOTSUP, ERROR_NOT_SUPPORTED},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
};

} // namespace

DWORD Win32ErrorFromErrno(int err)
{
    for (const ErrnoMapping &entry : errnoTable)
        if (entry.err == err) return entry.code;
    // An errno that no platform call is expected to leave: still a failure.
    return ERROR_INVALID_FUNCTION;
}

void SetLastErrorFromErrno(int err)
{
    SetLastError(Win32ErrorFromErrno(err));
}
