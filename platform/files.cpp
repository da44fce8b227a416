// The file utilities that do the same on every system, over the calls that
// each system makes its own way (posix/files.cpp, win32/files.cpp).
#include "platform/files.h"

#include "platform/errors.h"

namespace {

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// `path` without its trailing separators; a root ("\", "C:\") keeps its own.
std::string withoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && isSeparator(path.back()) && !(path.size() == 3 && path[1] == ':'))
        path.pop_back();
    return path;
}

} // namespace

bool ForceDirectories(const std::string &directory)
{
    const std::string path = withoutTrailingSeparators(directory);
    // No name names no path, as Windows answers CreateDir("").
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (DirectoryExists(path)) return true;
    // The parents first, from the top; a root or a drive is never made.
    const std::size_t separator = path.find_last_of("\\/");
    if (separator != std::string::npos && separator > 0 && !(separator == 2 && path[1] == ':')) {
        if (!ForceDirectories(path.substr(0, separator))) return false;
    }
    if (CreateDir(path)) return true;
    // Another process may have made it meanwhile; otherwise the reason is
    // CreateDir's (183 where a file stands in the way).
    const DWORD code = GetLastError();
    if (DirectoryExists(path)) return true;
    SetLastError(code);
    return false;
}
