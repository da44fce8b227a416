// Directory searches: FindFirst, FindNext, FindClose over readdir.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

// The state behind a record's FindHandle: the open directory stream, the name pattern and the
// attribute bits that reject an entry. FindFirst creates it, FindNext reads on from it and
// FindClose frees it.
struct Search {
    DIR *dir = nullptr;
    std::string pattern;
    int excludeAttr = 0;
};

// Case-blind wildcard match: * any run of characters, ? any one character.
bool wildcardMatch(const char *pattern, const char *name)
{
    // The point after the last '*' seen, and the name position it was tried from. On a mismatch
    // the name restarts one character further on. Example: "a*c" against "abxc" retries at "bxc",
    // then "xc", then matches at "c".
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
    // Trailing stars match an empty rest, so "ab*" takes "ab".
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

// Windows matching: a pattern ending in ".*" also takes names without an
// extension, so "*.*" lists every entry.
bool nameMatches(const std::string &pattern, const std::string &name)
{
    if (wildcardMatch(pattern.c_str(), name.c_str())) return true;
    // Example: "*.*" fails on "Makefile", which has no dot, then "*" takes it.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0)
        return wildcardMatch(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
    return false;
}

int attributesOf(const std::string &name, const struct stat &st)
{
    int attr = 0;
    if (S_ISDIR(st.st_mode)) attr |= faDirectory;
    // "." is one character long and ".." is excluded by name, so only real dot-files count as
    // hidden.
    if (name.size() > 1 && name[0] == '.' && name != "..") attr |= faHidden;
    // Read-only means that no one, not even the owner, has write permission.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attr |= faReadOnly;
    return attr;
}

// Reads entries until one matches; 0 with the record filled, or a code.
int nextMatch(Search &search, TSearchRec &record, DWORD codeAtEnd)
{
    while (true) {
        // Cleared so that a null from readdir can tell the end of the directory (errno still 0)
        // from a read error.
        errno = 0;
        const dirent *entry = readdir(search.dir);
        if (!entry) {
            // codeAtEnd differs by caller: FindFirst passes ERROR_FILE_NOT_FOUND and FindNext
            // passes ERROR_NO_MORE_FILES.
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
    // Only these four bits can exclude an entry. Example: an attr of faDirectory still excludes
    // hidden entries but admits directories.
    record.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);

    const std::string host = toHostPath(path);
    const std::string::size_type slash = host.rfind('/');
    std::string directory = slash == std::string::npos ? "." : host.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? host : host.substr(slash + 1);
    // A path ending in '/' leaves no pattern to match.
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return ERROR_FILE_NOT_FOUND;
    }

    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir) {
        const int err = errno;
        // After a successful fdopendir the stream owns fd, so fd is closed here only when
        // fdopendir itself failed.
        if (fd >= 0) close(fd);
        // A missing directory is a missing path, whatever the pattern.
        const DWORD code = (err == ENOENT || err == ENOTDIR) ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(err);
        SetLastError(code);
        return static_cast<int>(code);
    }

    auto *search = new Search{dir, pattern, record.ExcludeAttr};
    record.FindHandle = search;
    const int result = nextMatch(*search, record, ERROR_FILE_NOT_FOUND);
    // On failure the handle is already freed, so the caller need not call FindClose.
    if (result != 0) FindClose(record);
    return result;
}

int FindNext(TSearchRec &record)
{
    auto *search = static_cast<Search *>(record.FindHandle);
    // A null handle comes from FindClose or from a FindFirst that failed.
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
    // Cleared so that a second FindClose does nothing and a later FindNext reports an invalid
    // handle.
    record.FindHandle = nullptr;
}
