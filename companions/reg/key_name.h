// Key names on reg's command line and in .reg files: a root, then a
// backslash and the path below it. HKLM and HKCU are the two hives; the other
// roots stand for keys inside them, where Windows keeps them too:
//
//   HKEY_CLASSES_ROOT (HKCR)    HKLM\Software\Classes, or the user's
//                               HKCU\Software\Classes for a key that is there
//   HKEY_CURRENT_CONFIG (HKCC)  HKLM\SYSTEM\CurrentControlSet\Hardware Profiles\Current
//   HKEY_USERS\<the user's SID> the user hive (HKEY_CURRENT_USER)
//   HKEY_USERS\.DEFAULT         HKLM\.DEFAULT
#pragma once

#include <string>

#include "platform/registry.h"

struct KeyName {
    HKEY root = nullptr; // the hive: HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER
    std::string path;    // below the hive's root; empty for the root itself

    // For a root that stands for a key inside a hive: its name as shown
    // ("HKEY_CLASSES_ROOT") and the path in the hive it stands for.
    std::string alias;
    std::string aliasPath;
    // A key of HKEY_CLASSES_ROOT, which is the user's when the user hive
    // holds it below Software\Classes (see located).
    bool classes = false;

    // The name as Windows shows it: "HKEY_LOCAL_MACHINE\path",
    // "HKEY_CLASSES_ROOT\path", ...
    std::string full() const;
    KeyName child(const std::string &name) const;
    // Whether this names a root key itself.
    bool isRoot() const { return path == aliasPath; }
    // Where Windows reads and writes a key of HKEY_CLASSES_ROOT: in
    // HKCU\Software\Classes when the key is there, in HKLM\Software\Classes
    // otherwise. Other keys are where they are.
    KeyName located() const;
};

// The name of the current user's key below HKEY_USERS, SID-like:
// "S-1-5-21-0-0-0-<uid>".
std::string currentUserSid();

// Parses a key name as written, without looking at the registry. Throws
// RegError when the root is none of the known names, or names another
// user's key below HKEY_USERS.
KeyName parseKeyNameAsWritten(const std::string &text);

// A key name on the command line: parsed, and a key of HKEY_CLASSES_ROOT
// located. Throws RegError.
KeyName parseKeyName(const std::string &text);

// A key name on the command line. A root followed by a backslash and nothing
// more, as in "reg add HKCU\ /v x", is refused as Windows refuses it, rather
// than taken for the root. Throws RegError.
void checkCommandLineKeyName(const std::string &text);
