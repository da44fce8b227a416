// What the reg operations share: their messages, failure checks and the walk
// over a tree of keys.
#pragma once

#include <string>

#include "companions/reg/key_name.h"
#include "companions/reg/key_walk.h"
#include "companions/reg/reg_error.h"
#include "platform/errors.h"

inline const char *const doneMessage = "The operation completed successfully.";
inline const char *const canceledMessage = "The operation was canceled by the user.";

// Throws RegError with the text of `code` unless it is ERROR_SUCCESS.
void check(LONG code);

// "(Default)" for the unnamed value.
std::string shownName(const std::string &name);

void openKey(const KeyName &key, REGSAM access, OpenedKey &opened);

// A key name from the command line. A name written with slashes where
// backslashes belong gets a hint with the failure it causes.
KeyName commandLineKey(const std::string &text);
// Rethrows `error` with that hint when `text` holds a slash.
[[noreturn]] void failWithSlashHint(const RegError &error, const std::string &text);

// Every key of the tree below `key`, each before its subkeys. A subkey
// deleted meanwhile is left out.
template <typename Visit> void walkTree(const KeyName &key, HKEY handle, Visit &&visit)
{
    visit(key, handle);
    for (const auto &name : subkeyNames(handle)) {
        OpenedKey child;
        LONG code = RegOpenKeyExA(handle, name.c_str(), 0, KEY_READ, child.out());
        if (code == ERROR_FILE_NOT_FOUND) continue;
        check(code);
        walkTree(key.child(name), child.get(), visit);
    }
}
