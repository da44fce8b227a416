// Reading a whole key through the Reg* calls: its subkeys and values.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/registry.h"

struct RegValue {
    std::string name;
    DWORD type = REG_NONE;
    std::string data; // as RegQueryValueExA returns it
};

// Runs `read` in one transaction on the hive of `key`, so that every listing
// in it comes from the same state of the hive however other processes change
// it meanwhile, and each listing is read once. `read` may run again when the
// hive was contended, and must then start afresh.
void readConsistently(HKEY key, const std::function<void()> &read);

// Each listing in one transaction of its own, or in the caller's. Throw
// RegError with the code's text on failure.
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
