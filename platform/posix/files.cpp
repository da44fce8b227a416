// The file utilities over POSIX calls.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/posix/buffer_result.h"
#include "platform/posix/host_path.h"
#include "platform/posix/path_errors.h"

namespace {

bool isDirectory(const std::string &hostPath)
{
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether `path` names a directory (`directory`) or anything else; when
// nothing is there, the last error tells why.
bool existsAs(const std::string &path, bool directory)
{
    struct stat st;
    const std::string host = toHostPath(path);
    if (stat(host.c_str(), &st) != 0) {
        setLastErrorForPath(errno, host);
        return false;
    }
    return S_ISDIR(st.st_mode) == directory;
}

bool changeDirectory(const std::string &path)
{
    const std::string host = toHostPath(path);
    if (chdir(host.c_str()) == 0) return true;
    const int err = errno;
    struct stat st;
    if (err == ENOTDIR && stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        SetLastError(ERROR_DIRECTORY);
    else
        setLastErrorForPath(err, host);
    return false;
}

// A file moves to another file system as Windows moves it to another volume:
// a copy that never replaces a target, then the original goes. When the
// original cannot go, the copy goes instead and the move fails.
bool moveAcrossFileSystems(const std::string &from, const std::string &to)
{
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) {
        setLastErrorForPath(errno, from);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        SetLastError(ERROR_NOT_SAME_DEVICE);
        return false;
    }
    if (!CopyFileA(from.c_str(), to.c_str(), TRUE)) {
        if (GetLastError() == ERROR_FILE_EXISTS) SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    if (unlink(from.c_str()) == 0) return true;
    const int err = errno;
    unlink(to.c_str());
    setLastErrorForPath(err, from);
    return false;
}

} // namespace

bool FileExists(const std::string &fileName)
{
    return existsAs(fileName, false);
}

bool DirectoryExists(const std::string &directory)
{
    return existsAs(directory, true);
}

bool CreateDir(const std::string &directory)
{
    const std::string host = withoutTrailingSlashes(toHostPath(directory));
    if (mkdir(host.c_str(), 0777) == 0) return true;
    setLastErrorForPath(errno, host);
    return false;
}

bool ForceDirectories(const std::string &directory)
{
    const std::string host = withoutTrailingSlashes(toHostPath(directory));
    if (host.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // Create each level from the top; levels that exist are passed.
    std::string::size_type pos = 0;
    while (true) {
        pos = host.find('/', pos + 1);
        const bool last = pos == std::string::npos;
        const std::string level = last ? host : host.substr(0, pos);
        if (!level.empty() && level != "." && level != ".." && mkdir(level.c_str(), 0777) != 0) {
            const int err = errno;
            if (err != EEXIST) {
                setLastErrorForPath(err, level);
                return false;
            }
            if (!isDirectory(level)) {
                // A file stands where a directory should be.
                SetLastError(last ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND);
                return false;
            }
        }
        if (last) return true;
    }
}

std::string ExpandFileName(const std::string &fileName)
{
    if (toHostPath(fileName).rfind('/', 0) == 0) return fileName;
    char directory[4096];
    if (!getcwd(directory, sizeof directory)) return fileName;
    return std::string(directory) + "/" + fileName;
}

bool RenameFile(const std::string &oldName, const std::string &newName)
{
    const std::string from = toHostPath(oldName);
    const std::string to = toHostPath(newName);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        // The file system cannot refuse a replacement in one step: a hard link
        // fails when the target exists, then the old name goes.
        struct stat st;
        if (lstat(from.c_str(), &st) != 0) {
            setLastErrorForPath(errno, from);
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return false;
        }
        if (link(from.c_str(), to.c_str()) == 0) {
            if (unlink(from.c_str()) == 0) return true;
            err = errno;
            unlink(to.c_str());
            setLastErrorForPath(err, from);
            return false;
        }
        err = errno;
    }
    if (err == EXDEV) return moveAcrossFileSystems(from, to);
    // Name the side that is at fault: a missing source, else the target.
    struct stat st;
    setLastErrorForPath(err, lstat(from.c_str(), &st) == 0 ? to : from);
    return false;
}

bool DeleteFile(const std::string &fileName)
{
    const std::string host = toHostPath(fileName);
    if (unlink(host.c_str()) == 0) return true;
    setLastErrorForPath(errno, host);
    return false;
}

bool SetCurrentDir(const std::string &directory)
{
    return changeDirectory(directory);
}

BOOL SetCurrentDirectoryA(LPCSTR path)
{
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return changeDirectory(path) ? TRUE : FALSE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer)
{
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    if (!cwd) {
        SetLastErrorFromErrno(errno);
        return 0;
    }
    return copyToBuffer(cwd.get(), size, buffer);
}
