// TRegistry: one registry key at a time, opened below a root, with typed
// reads and writes that raise an Exception naming the value on failure.
#pragma once

#include <string>

#include "platform/exception.h"
#include "platform/registry.h"

// Raised by TRegistry's reads and writes.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

class TRegistry {
public:
    TRegistry() = default;
    // Closes the current key.
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    // The root that absolute paths, and relative paths while no key is open,
    // start from. Change it while no key is open.
    HKEY RootKey = HKEY_CURRENT_USER;
    // The access the next OpenKey asks for.
    REGSAM Access = KEY_ALL_ACCESS;

    // Makes `key` the current key: below the current key when the path is
    // relative and a key is open, otherwise below RootKey; a leading
    // backslash makes it absolute. With `canCreate` missing keys are created.
    // False when the key cannot be opened; GetLastError then tells why
    // (2 missing, 5 access denied) and the current key is unchanged.
    bool OpenKey(const std::string &key, bool canCreate);
    void CloseKey();

    // The path of the current key below the root; empty when none is open.
    std::string CurrentPath() const { return currentPath; }
    HKEY CurrentKey() const { return currentKey; }

    bool ValueExists(const std::string &name);
    int ReadInteger(const std::string &name);
    void WriteInteger(const std::string &name, int value);
    bool ReadBool(const std::string &name);
    void WriteBool(const std::string &name, bool value);
    std::string ReadString(const std::string &name);
    void WriteString(const std::string &name, const std::string &value);

private:
    void writeData(const std::string &name, DWORD type, const void *data, DWORD size);

    HKEY currentKey = nullptr;
    std::string currentPath;
};
