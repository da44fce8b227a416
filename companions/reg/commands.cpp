/*
 * Implements reg's add, delete, import and export, and the mapping from registry codes to the
 * messages that check puts into RegError. Each command parses its key name first, checks its input
 * and asks its questions, and only then makes changes. Deleting all values and importing run
 * inside a registry transaction, so a failure leaves nothing half done. Export renders the tree
 * into memory and writes it through a temporary file that is renamed over the target.
 */
#include "companions/reg/commands.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>

#include "companions/reg/command_common.h"
#include "companions/reg/confirm.h"
#include "companions/reg/key_name.h"
#include "companions/reg/key_walk.h"
#include "companions/reg/reg_error.h"
#include "companions/reg/reg_file.h"
#include "companions/reg/value_text.h"
#include "platform/errors.h"

// Codes not listed fall back to a message carrying the number: 87 gives "The registry operation
// failed with code 87."
std::string describeCode(LONG code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return notFoundMessage;
    case ERROR_ACCESS_DENIED:
        return "Access is denied.";
    case ERROR_BUSY:
        return "The registry is in use by another process.";
    case ERROR_BADDB:
        return "The registry hive file is corrupt or not a registry hive.";
    case ERROR_KEY_DELETED:
        return "The key was deleted meanwhile.";
    case ERROR_DISK_FULL:
        return "There is not enough space on the disk.";
    case ERROR_OUTOFMEMORY:
        return "Not enough memory resources are available to complete this operation.";
    case ERROR_REGISTRY_IO_FAILED:
        return "The registry could not read or write the hive file.";
    default:
        return "The registry operation failed with code " + std::to_string(code) + ".";
    }
}

int addCommand(const RegOptions &options)
{
    // positional.at(0) throws std::out_of_range when no key was given.
    KeyName key = commandLineKey(options.positional.at(0));
    // /t or /d without /v sets the unnamed value, as /ve does.
    bool value = options.valueName || options.defaultValue || options.type || options.data;
    // Everything is checked before anything is changed.
    DWORD type = REG_SZ;
    if (options.type) {
        // An unknown type name is rejected before the key is created or opened.
        auto known = typeFromName(*options.type);
        if (!known)
            throw RegError("Invalid type '" + *options.type +
                           "': use REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_DWORD_LITTLE_ENDIAN, "
                           "REG_DWORD_BIG_ENDIAN, REG_QWORD, REG_BINARY or REG_NONE.");
        type = *known;
    }
    // The separator defaults to the two characters backslash and zero; the data is converted
    // before the key is touched, so bad data changes nothing.
    std::string data = dataFromArgument(type, options.data, options.separator.value_or("\\0"));

    OpenedKey handle;
    // Opens the key or creates it, so add with no value options only makes sure the key exists.
    check(RegCreateKeyExA(key.root, key.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                          nullptr, handle.out(), nullptr));
    if (value) {
        std::string name = options.valueName.value_or("");
        DWORD existingType = 0, size = 0;
        // A null data buffer asks only for the type and size, which is enough to tell whether the
        // value exists.
        bool exists =
            RegQueryValueExA(handle.get(), name.c_str(), nullptr, &existingType, nullptr, &size) == ERROR_SUCCESS;
        // With /f no question is asked; without it, confirm throws when stdin is no terminal, and
        // a No answer gives exit code 1.
        if (exists && !options.force &&
            !confirm("Value " + shownName(name) + " exists, overwrite",
                     "Value " + shownName(name) + " exists; give /f to overwrite it (there is no terminal to ask).")) {
            std::cout << canceledMessage << '\n';
            return 1;
        }
        // The byte count is data.size(), so any terminators the type needs must already be part of
        // data.
        check(RegSetValueExA(handle.get(), name.c_str(), 0, type, reinterpret_cast<const BYTE *>(data.data()),
                             static_cast<DWORD>(data.size())));
    }
    std::cout << doneMessage << '\n';
    return 0;
}

int deleteCommand(const RegOptions &options)
{
    KeyName key = commandLineKey(options.positional.at(0));
    const std::string noTerminal = " (there is no terminal to ask; give /f to delete without asking).";
    // Any of /v, /ve or /va works on values of the key; without them the key and its whole tree
    // are removed.
    if (options.valueName || options.defaultValue || options.allValues) {
        OpenedKey handle;
        openKey(key, KEY_READ | KEY_WRITE, handle);
        if (options.allValues) {
            if (!options.force && !confirm("Delete all values under the registry key " + key.full(),
                                           "Deleting all values of " + key.full() + " needs an answer" + noTerminal)) {
                std::cout << canceledMessage << '\n';
                return 1;
            }
            // All of them or none.
            check(RegRunInTransaction(key.root, [&]() -> LONG {
                // A value already gone when deleted counts as done; any other failure ends the
                // transaction with that code.
                for (const auto &value : valuesOf(handle.get())) {
                    LONG code = RegDeleteValueA(handle.get(), value.name.c_str());
                    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) return code;
                }
                return ERROR_SUCCESS;
            }));
        } else {
            // /ve selects the unnamed value, whose name is the empty string.
            std::string name = options.defaultValue ? "" : *options.valueName;
            DWORD type = 0, size = 0;
            // The query fails with the not-found message before any question, so nobody is asked
            // about a value that is not there.
            check(RegQueryValueExA(handle.get(), name.c_str(), nullptr, &type, nullptr, &size));
            if (!options.force && !confirm("Delete the registry value " + shownName(name),
                                           "Deleting the value " + shownName(name) + " needs an answer" + noTerminal)) {
                std::cout << canceledMessage << '\n';
                return 1;
            }
            check(RegDeleteValueA(handle.get(), name.c_str()));
        }
    } else {
        // Checked before anything is opened, so a bare root name fails at once.
        if (key.isRoot()) throw RegError("Invalid key name '" + key.full() + "': a root key cannot be deleted.");
        {
            // Opened and closed only to fail on a missing or unreadable key before the question is
            // asked.
            OpenedKey handle;
            openKey(key, KEY_READ, handle);
        }
        if (!options.force && !confirm("Permanently delete the registry key " + key.full(),
                                       "Deleting the key " + key.full() + " needs an answer" + noTerminal)) {
            std::cout << canceledMessage << '\n';
            return 1;
        }
        // Removes the key together with all its subkeys and values.
        check(RegDeleteTreeA(key.root, key.path.c_str()));
    }
    std::cout << doneMessage << '\n';
    return 0;
}

namespace {

// Applies one parsed change and returns the registry code instead of throwing, so the import loop
// can stop at the first failure and record its line.
LONG applyChange(const RegFileChange &change)
{
    const char *path = change.key.path.c_str();
    OpenedKey handle;
    switch (change.kind) {
    case RegFileChange::CreateKey:
        return RegCreateKeyExA(change.key.root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                               nullptr, handle.out(), nullptr);
    case RegFileChange::DeleteKey: {
        LONG code = RegDeleteTreeA(change.key.root, path);
        // Deleting a key that is already absent counts as success.
        return code == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : code;
    }
    case RegFileChange::SetValue: {
        // The key is created when missing, so a value can be set without the key existing
        // beforehand.
        LONG code = RegCreateKeyExA(change.key.root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                                    nullptr, handle.out(), nullptr);
        if (code != ERROR_SUCCESS) return code;
        return RegSetValueExA(handle.get(), change.name.c_str(), 0, change.type,
                              reinterpret_cast<const BYTE *>(change.data.data()),
                              static_cast<DWORD>(change.data.size()));
    }
    case RegFileChange::DeleteValue: {
        LONG code = RegOpenKeyExA(change.key.root, path, 0, KEY_READ | KEY_WRITE, handle.out());
        if (code == ERROR_SUCCESS) code = RegDeleteValueA(handle.get(), change.name.c_str());
        // A missing key and a missing value both count as success.
        return code == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : code;
    }
    }
    // Reached only for a kind outside the four handled above.
    return ERROR_INVALID_PARAMETER;
}

} // namespace

int importCommand(const RegOptions &options)
{
    const std::string &file = options.positional.at(0);
    // Binary mode hands the bytes to parseRegFile without line-end translation.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw RegError("Error opening the file '" + file + "': " + std::strerror(errno) + ".");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    RegFileContents contents;
    try {
        contents = parseRegFile(bytes.str());
    } catch (const RegError &e) {
        // Parsing finishes before any change is applied, so a parse error leaves the registry
        // untouched.
        throw RegError(file + ": " + e.what() + " Nothing was imported.");
    }
    // Each key of HKEY_CLASSES_ROOT goes where Windows sends it, as the
    // hives are before the import.
    for (auto &change : contents.changes)
        change.key = change.key.located();
    const std::vector<RegFileChange> &changes = contents.changes;

    // After located(), any root other than HKEY_LOCAL_MACHINE counts as the user's hive.
    bool machine = false, user = false;
    for (const auto &change : changes)
        (change.key.root == HKEY_LOCAL_MACHINE ? machine : user) = true;
    // Stays 0 when the failing code comes from outside the loop; the message then names only the
    // file.
    int failedLine = 0;
    // With no changes, apply runs outside any transaction and returns ERROR_SUCCESS at once.
    auto apply = [&]() -> LONG {
        for (const auto &change : changes) {
            LONG code = applyChange(change);
            if (code != ERROR_SUCCESS) {
                failedLine = change.line;
                return code;
            }
        }
        return ERROR_SUCCESS;
    };
    // One transaction for everything the file changes, across both hives
    // when it names both, so that a failure or a crash leaves all of it or
    // none.
    LONG code = machine && user ? RegRunInTransactionOnBothHives(apply)
                : machine       ? RegRunInTransaction(HKEY_LOCAL_MACHINE, apply)
                : user          ? RegRunInTransaction(HKEY_CURRENT_USER, apply)
                                : apply();
    if (code != ERROR_SUCCESS) {
        std::string where = failedLine ? file + ": line " + std::to_string(failedLine) + ": " : file + ": ";
        throw RegError(where + describeCode(code) + " Nothing was imported." +
                       (machine && user ? " Both hives are as they were." : ""));
    }
    // As Windows does, the lines not understood are left out and the rest
    // imported; each is named, so that nothing is lost unseen.
    for (const auto &skip : contents.skipped)
        std::cerr << "WARNING: " << file << ": line " << skip.line << ": " << skip.problem
                  << " The line was skipped.\n";
    std::cout << doneMessage << '\n';
    return 0;
}

int exportCommand(const RegOptions &options)
{
    // The first positional is the key, the second the file.
    KeyName key = commandLineKey(options.positional.at(0));
    const std::string &file = options.positional.at(1);
    OpenedKey handle;
    // The key is opened first, so a missing key fails before any question about the file.
    openKey(key, KEY_READ, handle);
    struct stat st;
    // A successful stat only shows that the path exists; /y skips the question.
    if (!options.overwriteFile && ::stat(file.c_str(), &st) == 0 &&
        !confirm("File " + file + " already exists. Overwrite",
                 "File " + file + " already exists; give /y to overwrite it (there is no terminal to ask).")) {
        std::cout << canceledMessage << '\n';
        return 1;
    }
    std::ostringstream text;
    readConsistently(handle.get(), [&] {
        // Each call of the callback starts from an empty text, so a repeated read does not append
        // a second copy.
        text.str("");
        writeRegHeader(text);
        walkTree(key, handle.get(), [&](const KeyName &at, HKEY h) { writeRegKey(text, at, valuesOf(h)); });
    });

    // Written beside the target and renamed over it, so that a failed export
    // leaves no half file.
    std::string temporary = file + ".tmp" + std::to_string(getpid());
    {
        // The temporary name carries the process id, so two exports to the same file at once use
        // different temporaries.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << regFileBytes(text.str());
        // Closing before the check makes a failed final flush show in the stream state.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            throw RegError("Error writing the file '" + file + "'.");
        }
    }
    // The rename replaces the target in one step; on failure the temporary is removed.
    if (std::rename(temporary.c_str(), file.c_str()) != 0) {
        // errno is saved first, because remove may change it.
        int err = errno;
        std::remove(temporary.c_str());
        throw RegError("Error writing the file '" + file + "': " + std::strerror(err) + ".");
    }
    std::cout << doneMessage << '\n';
    return 0;
}
