// The file utilities, directory searches and file copies over POSIX calls.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/posix/buffer_result.h"
#include "platform/posix/host_path.h"
#include "platform/posix/path_errors.h"
#include "platform/posix/system_calls.h"

namespace {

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
    if (systemCalls.unlink(from.c_str()) == 0) return true;
    const int err = errno;
    systemCalls.unlink(to.c_str());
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
    if (systemCalls.mkdir(host.c_str(), 0777) == 0) return true;
    setLastErrorForPath(errno, host);
    return false;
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
    if (systemCalls.renameNoReplace(from.c_str(), to.c_str()) == 0) return true;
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
        if (systemCalls.link(from.c_str(), to.c_str()) == 0) {
            if (systemCalls.unlink(from.c_str()) == 0) return true;
            err = errno;
            systemCalls.unlink(to.c_str());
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
    if (systemCalls.unlink(host.c_str()) == 0) return true;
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

// Directory searches: FindFirst, FindNext, FindClose over readdir.
namespace {

struct Search {
    DIR *dir = nullptr;
    std::string pattern;
    int excludeAttr = 0;
};

// Case-blind wildcard match: * any run of characters, ? any one character.
bool wildcardMatch(const char *pattern, const char *name)
{
    const char *starPattern = nullptr;
    const char *starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                          std::tolower(static_cast<unsigned char>(*name))) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

// Windows matching: a pattern ending in ".*" also takes names without an
// extension, so "*.*" lists every entry.
bool nameMatches(const std::string &pattern, const std::string &name)
{
    if (wildcardMatch(pattern.c_str(), name.c_str())) return true;
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0)
        return wildcardMatch(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
    return false;
}

int attributesOf(const std::string &name, const struct stat &st)
{
    int attr = 0;
    if (S_ISDIR(st.st_mode)) attr |= faDirectory;
    if (name.size() > 1 && name[0] == '.' && name != "..") attr |= faHidden;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attr |= faReadOnly;
    return attr;
}

// Reads entries until one matches; 0 with the record filled, or a code.
int nextMatch(Search &search, TSearchRec &record, DWORD codeAtEnd)
{
    while (true) {
        errno = 0;
        const dirent *entry = readdir(search.dir);
        if (!entry) {
            const DWORD code = errno ? Win32ErrorFromErrno(errno) : codeAtEnd;
            SetLastError(code);
            return static_cast<int>(code);
        }
        const std::string name = entry->d_name;
        if (!nameMatches(search.pattern, name)) continue;
        struct stat st;
        const int fd = dirfd(search.dir);
        // A link is described by its target; a dangling link by itself; an
        // entry that vanished meanwhile is passed over.
        if (fstatat(fd, entry->d_name, &st, 0) != 0 && fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const int attr = attributesOf(name, st);
        if (attr & search.excludeAttr) continue;
        record.Name = name;
        record.Attr = attr;
        record.Size = st.st_size;
        record.Time = st.st_mtime;
        return 0;
    }
}

} // namespace

int FindFirst(const std::string &path, int attr, TSearchRec &record)
{
    record.FindHandle = nullptr;
    record.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);

    const std::string host = toHostPath(path);
    const std::string::size_type slash = host.rfind('/');
    std::string directory = slash == std::string::npos ? "." : host.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? host : host.substr(slash + 1);
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return ERROR_FILE_NOT_FOUND;
    }

    const int fd = systemCalls.open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    DIR *dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir) {
        const int err = errno;
        if (fd >= 0) close(fd);
        // A missing directory is a missing path, whatever the pattern.
        const DWORD code = (err == ENOENT || err == ENOTDIR) ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(err);
        SetLastError(code);
        return static_cast<int>(code);
    }

    auto *search = new Search{dir, pattern, record.ExcludeAttr};
    record.FindHandle = search;
    const int result = nextMatch(*search, record, ERROR_FILE_NOT_FOUND);
    if (result != 0) FindClose(record);
    return result;
}

int FindNext(TSearchRec &record)
{
    auto *search = static_cast<Search *>(record.FindHandle);
    if (!search) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR_INVALID_HANDLE;
    }
    return nextMatch(*search, record, ERROR_NO_MORE_FILES);
}

void FindClose(TSearchRec &record)
{
    auto *search = static_cast<Search *>(record.FindHandle);
    if (!search) return;
    closedir(search->dir);
    delete search;
    record.FindHandle = nullptr;
}

// CopyFileA: the kernel copies the data into a temporary file beside the
// target, which then takes the target's name in one step, so a reader never
// sees half a file and a failed copy leaves the old target as it was.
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
            n = systemCalls.copy_file_range(in, nullptr, out, nullptr, chunk, 0);
            if (n < 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM)) {
                tryCopyRange = false;
                continue;
            }
        } else if (trySendfile) {
            n = systemCalls.sendfile(out, in, nullptr, chunk);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                trySendfile = false;
                continue;
            }
        } else {
            char buffer[65536];
            n = systemCalls.read(in, buffer, sizeof buffer);
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t written = systemCalls.write(out, buffer + done, n - done);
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
    if (!keepExisting) return systemCalls.rename(temporary.c_str(), target.c_str()) == 0;
    if (systemCalls.renameNoReplace(temporary.c_str(), target.c_str()) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // No exclusive rename on this file system: a hard link fails on an existing target.
    if (systemCalls.link(temporary.c_str(), target.c_str()) != 0) return false;
    systemCalls.unlink(temporary.c_str());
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
    in.fd = systemCalls.open(source.c_str(), O_RDONLY | O_CLOEXEC, 0);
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
    out.fd = systemCalls.mkostemp(temporary.data(), O_CLOEXEC);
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
    systemCalls.unlink(temporary.c_str());
    if (err == EEXIST && failIfExists) {
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    return fail(err, target);
}
