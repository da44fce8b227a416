// Key names on reg's command line and in .reg files: a root (HKLM,
// HKEY_LOCAL_MACHINE, HKCU or HKEY_CURRENT_USER), then a backslash and the
// path below it.
#pragma once

#include <string>

#include "platform/registry.h"

struct KeyName {
    HKEY root = nullptr;
    std::string path; // empty for the root itself

    // "HKEY_LOCAL_MACHINE\path" or "HKEY_CURRENT_USER\path".
    std::string full() const;
    KeyName child(const std::string &name) const;
};

// Throws RegError when the root is not one of the four names.
KeyName parseKeyName(const std::string &text);

// A key name on the command line. A root followed by a backslash and nothing
// more, as in "reg add HKCU\ /v x", is refused as Windows refuses it, rather
// than taken for the root. Throws RegError.
void checkCommandLineKeyName(const std::string &text);
