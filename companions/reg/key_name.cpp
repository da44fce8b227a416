/*
 * Turns written registry key names into KeyName values and back into the names shown to the user.
 * parseKeyNameAsWritten splits off the root and maps each of the five roots onto one of the two
 * hives. A root that stands for a key inside a hive also gets an alias name and an alias path, and
 * the remaining parts are joined below that alias path. located may then move a HKEY_CLASSES_ROOT
 * key into the user hive, and full puts the alias back in front of whatever lies below the alias
 * path.
 */
#include "companions/reg/key_name.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "companions/reg/reg_error.h"
#include "platform/errors.h"

namespace {

// Alias paths inside HKEY_LOCAL_MACHINE; full cuts exactly this many leading characters off a
// key's path.
const char *const classesPath = "Software\\Classes";
const char *const configPath = "SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current";
const char *const defaultUser = ".DEFAULT";

// Case-insensitive match on either spelling: "hklm" and "Hkey_Local_Machine" both match.
bool named(const std::string &text, const char *shortName, const char *longName)
{
    return !strcasecmp(text.c_str(), shortName) || !strcasecmp(text.c_str(), longName);
}

// The parts of `text` between backslashes; empty parts (doubled or trailing
// backslashes) name nothing.
std::vector<std::string> partsOf(const std::string &text)
{
    std::vector<std::string> parts;
    std::string part;
    // The loop runs one past the end so the last part is flushed as if a backslash followed it:
    // "a\\\\b\\" gives {"a", "b"}.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += text[i];
        }
    }
    return parts;
}

// With base "Software\\Classes" and parts {"x", "y"} the result is "Software\\Classes\\x\\y"; with
// an empty base no leading backslash is added, giving "x\\y".
std::string joined(const std::string &base, const std::vector<std::string> &parts, size_t from)
{
    std::string path = base;
    for (size_t i = from; i < parts.size(); ++i)
        path += (path.empty() ? "" : "\\") + parts[i];
    return path;
}

} // namespace

std::string currentUserSid()
{
    return "S-1-5-21-0-0-0-" + std::to_string(getuid());
}

std::string KeyName::full() const
{
    std::string name = !alias.empty()                 ? alias
                       : root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE"
                                                    : "HKEY_CURRENT_USER";
    // path begins with aliasPath whenever parse set one. Example: aliasPath "Software\\Classes"
    // and path "Software\\Classes\\.txt" leave "\\.txt", shown as "HKEY_CLASSES_ROOT\\.txt".
    // std::min keeps substr from throwing.
    std::string below = path.substr(std::min(aliasPath.size(), path.size()));
    if (!below.empty() && below[0] == '\\') below.erase(0, 1);
    return below.empty() ? name : name + "\\" + below;
}

KeyName KeyName::child(const std::string &name) const
{
    KeyName key = *this;
    // alias, aliasPath and classes are kept, so the child shows under the same root name.
    key.path = path.empty() ? name : path + "\\" + name;
    return key;
}

KeyName KeyName::located() const
{
    // The root itself is the machine's, which holds the most of it.
    if (!classes || isRoot()) return *this;
    HKEY handle = nullptr;
    // Only whether the user hive opens the same path matters. Any failure keeps the machine's key,
    // and the handle is closed at once.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return *this;
    RegCloseKey(handle);
    KeyName key = *this;
    // alias is kept, so full still shows HKEY_CLASSES_ROOT.
    key.root = HKEY_CURRENT_USER;
    return key;
}

KeyName parseKeyNameAsWritten(const std::string &text)
{
    auto slash = text.find('\\');
    std::string rootText = text.substr(0, slash);
    // "HKCU" and "HKCU\\" both give no parts.
    std::vector<std::string> parts = partsOf(slash == std::string::npos ? "" : text.substr(slash + 1));
    KeyName key;
    if (named(rootText, "HKLM", "HKEY_LOCAL_MACHINE")) {
        key.root = HKEY_LOCAL_MACHINE;
    } else if (named(rootText, "HKCU", "HKEY_CURRENT_USER")) {
        key.root = HKEY_CURRENT_USER;
    } else if (named(rootText, "HKCR", "HKEY_CLASSES_ROOT")) {
        key = KeyName{HKEY_LOCAL_MACHINE, "", "HKEY_CLASSES_ROOT", classesPath, true};
    } else if (named(rootText, "HKCC", "HKEY_CURRENT_CONFIG")) {
        key = KeyName{HKEY_LOCAL_MACHINE, "", "HKEY_CURRENT_CONFIG", configPath, false};
    } else if (named(rootText, "HKU", "HKEY_USERS")) {
        // Only the two users whose hives are here can be named.
        if (parts.empty())
            throw RegError("Invalid key name '" + text + "': name a user's key below HKEY_USERS (HKEY_USERS\\" +
                           currentUserSid() + " or HKEY_USERS\\" + defaultUser + ").");
        // The SID is compared case-insensitively. This user's key maps onto the whole user hive
        // with an empty alias path.
        if (!strcasecmp(parts[0].c_str(), currentUserSid().c_str()))
            key = KeyName{HKEY_CURRENT_USER, "", "HKEY_USERS\\" + currentUserSid(), "", false};
        else if (!strcasecmp(parts[0].c_str(), defaultUser))
            key = KeyName{HKEY_LOCAL_MACHINE, "", std::string("HKEY_USERS\\") + defaultUser, defaultUser, false};
        else
            throw RegError(notFoundMessage);
        // The user part is already named by the alias and is dropped from the path.
        parts.erase(parts.begin());
    } else {
        throw RegError("Invalid key name '" + text + "': unknown root '" + rootText +
                       "' (use HKLM, HKCU, HKCR, HKU, HKCC or their long names such as HKEY_LOCAL_MACHINE).");
    }
    // path therefore always begins with aliasPath, and isRoot holds exactly when no parts remain.
    key.path = joined(key.aliasPath, parts, 0);
    return key;
}

KeyName parseKeyName(const std::string &text)
{
    return parseKeyNameAsWritten(text).located();
}

void checkCommandLineKeyName(const std::string &text)
{
    KeyName key = parseKeyNameAsWritten(text);
    // Only a bare root with a trailing backslash is refused: "HKCU\\" is refused, while
    // "HKCU\\x\\" names a key and passes.
    if (key.isRoot() && text.size() && text.back() == '\\')
        throw RegError("Invalid key name '" + text + "': a root key is named without a trailing backslash.");
}
