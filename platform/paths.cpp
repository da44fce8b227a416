// The launcher's path helpers that are the same on every system.
#include "platform/paths.h"

#include <vector>

#include "platform/errors.h"
#include "platform/files.h"

std::string ensureTrailingBackslash(const std::string &path)
{
    if (path.empty() || path.back() == '\\') return path;
    return path + "\\";
}

DWORD probeDirectory(const std::string &path)
{
    // The current directory is read in full, however long, so that the one
    // restored is always the one that was current.
    std::vector<char> saved(MAX_PATH);
    DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(saved.size()), saved.data());
    if (length >= saved.size()) {
        saved.resize(length);
        length = GetCurrentDirectoryA(static_cast<DWORD>(saved.size()), saved.data());
    }
    if (length == 0) return GetLastError();
    if (length >= saved.size()) return ERROR_INSUFFICIENT_BUFFER;

    const DWORD result = SetCurrentDirectoryA(path.c_str()) ? 0 : GetLastError();
    SetCurrentDirectoryA(saved.data());
    return result;
}
