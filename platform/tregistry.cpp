/*
 * Keeps one open key at a time, `currentKey`, with its path below `RootKey` in `currentPath`.
 * OpenKey resolves a path against the open key or the root, opens or creates it, and swaps it in
 * only on success. The typed reads and writes all go through `currentKey`. Each failure throws
 * ERegistryException after setting the thread's last error; when a key was open, the message also
 * names the RootKey hive's problem. Reads check the stored type, so a value of the wrong type
 * fails instead of being reinterpreted.
 */
#include "platform/tregistry.h"

#include <cstring>
#include <vector>

#include "platform/errors.h"

namespace {

// The exception carries the code of the registry call that failed and, when
// the call reached the hive of `root` and the hive had a problem, its file
// and the reason; a call made without an open key passes no root.
[[noreturn]] void raise(const char *what, const std::string &name, LONG code, HKEY root)
{
    // Gives e.g. "Failed to get data for 'Width'", followed by the hive's file and reason when
    // that hive has a problem.
    const std::string message = withHiveProblem(std::string(what) + " '" + name + "'", root);
    // The last error is set before the throw, so a caller that catches and asks GetLastError sees
    // the same code as the exception.
    SetLastError(static_cast<DWORD>(code));
    throw ERegistryException(message, static_cast<DWORD>(code));
}

[[noreturn]] void getFailed(const std::string &name, LONG code, HKEY root)
{
    raise("Failed to get data for", name, code, root);
}
[[noreturn]] void badType(const std::string &name)
{
    // A type mismatch is no fault of the hive file, so no root is passed and no hive problem is
    // appended.
    raise("Invalid data type for", name, ERROR_INVALID_DATA, nullptr);
}

} // namespace

TRegistry::~TRegistry()
{
    CloseKey();
}

bool TRegistry::OpenKey(const std::string &key, bool canCreate)
{
    // A leading backslash makes the path absolute. Trailing backslashes are stripped, so
    // "\Software\App\" becomes "Software\App".
    bool absolute = !key.empty() && key.front() == '\\';
    std::string path = absolute ? key.substr(1) : key;
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    // A relative path starts from RootKey while no key is open.
    bool relative = !absolute && currentKey;
    HKEY base = relative ? currentKey : RootKey;

    HKEY opened = nullptr;
    LONG code = canCreate ? RegCreateKeyExA(base, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, Access, nullptr,
                                            &opened, nullptr)
                          : RegOpenKeyExA(base, path.c_str(), 0, Access, &opened);
    // On failure the previous key stays open and current.
    if (code != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(code));
        return false;
    }
    // With current "Software" and path "App" this gives "Software\App"; a relative empty path
    // keeps the current path; an absolute path replaces it.
    std::string newPath = relative && !currentPath.empty() && !path.empty() ? currentPath + "\\" + path
                          : relative && path.empty()                        ? currentPath
                                                                            : path;
    // The old key is closed only after the new one opened. CloseKey clears currentPath, which is
    // why newPath was built first.
    CloseKey();
    currentKey = opened;
    currentPath = newPath;
    return true;
}

void TRegistry::CloseKey()
{
    if (currentKey) RegCloseKey(currentKey);
    currentKey = nullptr;
    currentPath.clear();
}

bool TRegistry::ValueExists(const std::string &name)
{
    if (!currentKey) return false;
    DWORD type = 0, size = 0;
    return RegQueryValueExA(currentKey, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
}

int TRegistry::ReadInteger(const std::string &name)
{
    // A REG_DWORD always fits in these 4 bytes, so ERROR_MORE_DATA below means a longer value and
    // is reported as a wrong type.
    DWORD type = 0, value = 0, size = sizeof value;
    LONG code =
        currentKey ? RegQueryValueExA(currentKey, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(&value), &size)
                   : static_cast<LONG>(ERROR_INVALID_HANDLE);
    if (code == ERROR_MORE_DATA) badType(name);
    if (code != ERROR_SUCCESS) getFailed(name, code, currentKey ? RootKey : nullptr);
    // A 4-byte REG_BINARY passes the size check but is still refused here.
    if (type != REG_DWORD || size != sizeof value) badType(name);
    return static_cast<int>(value);
}

bool TRegistry::ReadBool(const std::string &name)
{
    return ReadInteger(name) != 0;
}

std::string TRegistry::ReadString(const std::string &name)
{
    if (!currentKey) getFailed(name, ERROR_INVALID_HANDLE, nullptr);
    // The value may grow between asking its size and reading it.
    for (;;) {
        DWORD type = 0, size = 0;
        LONG code = RegQueryValueExA(currentKey, name.c_str(), nullptr, &type, nullptr, &size);
        if (code != ERROR_SUCCESS) getFailed(name, code, RootKey);
        if (type != REG_SZ && type != REG_EXPAND_SZ) badType(name);
        // One spare zero byte beyond the reported size.
        std::vector<char> buffer(size + 1, '\0');
        code =
            RegQueryValueExA(currentKey, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(buffer.data()), &size);
        // The value grew since its size was asked, so the size is asked again.
        if (code == ERROR_MORE_DATA) continue;
        if (code != ERROR_SUCCESS) getFailed(name, code, RootKey);
        if (type != REG_SZ && type != REG_EXPAND_SZ) badType(name);
        // strnlen stops at the first zero: stored "abc" reports size 4 and yields "abc".
        return std::string(buffer.data(), strnlen(buffer.data(), size));
    }
}

void TRegistry::writeData(const std::string &name, DWORD type, const void *data, DWORD size)
{
    LONG code = currentKey ? RegSetValueExA(currentKey, name.c_str(), 0, type, static_cast<const BYTE *>(data), size)
                           : static_cast<LONG>(ERROR_INVALID_HANDLE);
    if (code != ERROR_SUCCESS) raise("Failed to set data for", name, code, currentKey ? RootKey : nullptr);
}

void TRegistry::WriteInteger(const std::string &name, int value)
{
    // A negative int is stored as its bit pattern: -1 becomes 0xFFFFFFFF and reads back as -1.
    DWORD data = static_cast<DWORD>(value);
    writeData(name, REG_DWORD, &data, sizeof data);
}

void TRegistry::WriteBool(const std::string &name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteString(const std::string &name, const std::string &value)
{
    // The size includes the terminating zero: "abc" writes 4 bytes.
    writeData(name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}
