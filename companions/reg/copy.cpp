// reg copy: the values of one key, with /s its whole tree, into another key,
// which is created when missing.
#include <strings.h>

#include <iostream>
#include <vector>

#include "companions/reg/command_common.h"
#include "companions/reg/commands.h"
#include "companions/reg/confirm.h"

namespace {

// One key of the source, by its path below the key copied.
struct SourceKey {
    std::string below;
    std::vector<RegValue> values;
    std::vector<bool> skipped; // values the user chose to keep in the target
};

// Refuses a copy onto the source itself, or with /s into its own tree, which
// would copy what it has just written.
void checkNotIntoItself(const KeyName &source, const KeyName &target, bool tree)
{
    if (source.root != target.root) return;
    const std::string &from = source.path, &to = target.path;
    if (!strcasecmp(from.c_str(), to.c_str()))
        throw RegError("The source and the destination are the same key: '" + source.full() + "'.");
    bool inside = from.empty() || (to.size() > from.size() && to[from.size()] == '\\' &&
                                   !strncasecmp(from.c_str(), to.c_str(), from.size()));
    if (tree && inside)
        throw RegError("The destination '" + target.full() + "' lies inside the source '" + source.full() +
                       "': a key cannot be copied into its own subkeys.");
}

std::vector<SourceKey> readSource(const KeyName &source, bool tree)
{
    OpenedKey handle;
    openKey(source, KEY_READ, handle);
    std::vector<SourceKey> keys;
    readConsistently(handle.get(), [&] {
        keys.clear();
        if (!tree) {
            keys.push_back({"", valuesOf(handle.get()), {}});
            return;
        }
        walkTree(source, handle.get(), [&](const KeyName &at, HKEY h) {
            std::string below = at.path.substr(source.path.size());
            if (!below.empty() && below[0] == '\\') below.erase(0, 1);
            keys.push_back({below, valuesOf(h), {}});
        });
    });
    for (auto &key : keys)
        key.skipped.assign(key.values.size(), false);
    return keys;
}

KeyName below(const KeyName &target, const std::string &path)
{
    return path.empty() ? target : target.child(path);
}

// Without /f, asks before each value of the target that the copy would
// overwrite; those the user keeps are skipped. Asked before anything is
// written.
void askBeforeOverwriting(const KeyName &target, std::vector<SourceKey> &keys)
{
    for (auto &key : keys) {
        KeyName at = below(target, key.below);
        OpenedKey handle;
        LONG code = RegOpenKeyExA(at.root, at.path.c_str(), 0, KEY_READ, handle.out());
        if (code == ERROR_FILE_NOT_FOUND) continue;
        check(code);
        for (size_t i = 0; i < key.values.size(); ++i) {
            const std::string &name = key.values[i].name;
            DWORD type = 0, size = 0;
            if (RegQueryValueExA(handle.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) continue;
            key.skipped[i] = !confirm("Value " + shownName(name) + " exists in " + at.full() + ", overwrite",
                                      "Value " + shownName(name) + " exists in " + at.full() +
                                          "; give /f to overwrite it (there is no terminal to ask).");
        }
    }
}

} // namespace

int copyCommand(const RegOptions &options)
{
    KeyName source = commandLineKey(options.positional.at(0));
    KeyName target = commandLineKey(options.positional.at(1));
    checkNotIntoItself(source, target, options.recurse);
    std::vector<SourceKey> keys = readSource(source, options.recurse);
    if (!options.force) askBeforeOverwriting(target, keys);

    // The whole copy or nothing of it.
    check(RegRunInTransaction(target.root, [&]() -> LONG {
        for (const auto &key : keys) {
            KeyName at = below(target, key.below);
            OpenedKey handle;
            LONG code = RegCreateKeyExA(at.root, at.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_READ | KEY_WRITE, nullptr, handle.out(), nullptr);
            if (code != ERROR_SUCCESS) return code;
            for (size_t i = 0; i < key.values.size(); ++i) {
                if (key.skipped[i]) continue;
                const RegValue &value = key.values[i];
                code = RegSetValueExA(handle.get(), value.name.c_str(), 0, value.type,
                                      reinterpret_cast<const BYTE *>(value.data.data()),
                                      static_cast<DWORD>(value.data.size()));
                if (code != ERROR_SUCCESS) return code;
            }
        }
        return ERROR_SUCCESS;
    }));
    std::cout << doneMessage << '\n';
    return 0;
}
