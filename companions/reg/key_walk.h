// Reading a whole key through the Reg* calls: its subkeys and values.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"

struct RegValue {
    std::string name;
    DWORD type = REG_NONE;
    std::string data; // as RegQueryValueExA returns it
};

// Throw RegError with the code's text on failure.
std::vector<std::string> subkeyNames(HKEY key);
std::vector<RegValue> valuesOf(HKEY key);

// An open key that closes itself.
class OpenedKey {
public:
    OpenedKey() = default;
    ~OpenedKey() { close(); }
    OpenedKey(const OpenedKey &) = delete;
    OpenedKey &operator=(const OpenedKey &) = delete;
    HKEY *out()
    {
        close();
        return &key;
    }
    HKEY get() const { return key; }
    void close()
    {
        if (key) RegCloseKey(key);
        key = nullptr;
    }

private:
    HKEY key = nullptr;
};
