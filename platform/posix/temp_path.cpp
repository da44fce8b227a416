// GetTempPathA: a temporary directory that belongs to the user alone.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/posix/buffer_result.h"
#include "platform/posix/host_path.h"

namespace {

// $TMPDIR can be taken as it is: an absolute path of a directory that the
// user owns and nobody else may write to.
bool isPrivateDirectory(const std::string &path)
{
    struct stat st;
    return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The per-user directory below a shared one: created with mode 0700, then
// checked without following a link, since another user may have put
// something of theirs under that name first.
bool makeUserDirectory(const std::string &path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 07777) != 0700) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

} // namespace

DWORD GetTempPathA(DWORD size, LPSTR buffer)
{
    const char *tmpdir = std::getenv("TMPDIR");
    const std::string configured = tmpdir ? withoutTrailingSlashes(tmpdir) : std::string();
    std::string directory;
    if (isPrivateDirectory(configured)) {
        directory = configured;
    } else {
        const std::string base = !configured.empty() && configured[0] == '/' ? configured : "/tmp";
        directory = (base == "/" ? "" : base) + "/brenlow-" + std::to_string(geteuid());
        if (!makeUserDirectory(directory)) return 0;
    }
    return copyToBuffer(directory + "\\", size, buffer);
}
