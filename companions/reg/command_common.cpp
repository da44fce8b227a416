/*
 * Shared helpers of the reg operations: they turn a registry status into a RegError, name the
 * unnamed value, open a key, and parse a key name from the command line with a hint about slashes.
 */
#include "companions/reg/command_common.h"

void check(LONG code)
{
    if (code != ERROR_SUCCESS) throw RegError(describeCode(code));
}

std::string shownName(const std::string &name)
{
    return name.empty() ? "(Default)" : name;
}

void openKey(const KeyName &key, REGSAM access, OpenedKey &opened)
{
    check(RegOpenKeyExA(key.root, key.path.c_str(), 0, access, opened.out()));
}

void failWithSlashHint(const RegError &error, const std::string &text)
{
    if (text.find('/') == std::string::npos) throw error;
    std::string backslashed = text;
    for (char &c : backslashed)
        if (c == '/') c = '\\';
    throw RegError(std::string(error.what()) + "\nKey names are separated by backslashes: did you mean '" +
                   backslashed + "'?");
}

KeyName commandLineKey(const std::string &text)
{
    try {
        return parseKeyName(text);
    } catch (const RegError &e) {
        // Example: "HKCU/Software" fails to parse and is rethrown with a hint naming
        // "HKCU\Software"; failWithSlashHint is [[noreturn]], so control leaves only by return or
        // throw.
        failWithSlashHint(e, text);
    }
}
