// reg query: the values and subkeys of a key, one value, a whole tree, or a
// search of names and data.
#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <vector>

#include "companions/reg/command_common.h"
#include "companions/reg/commands.h"
#include "companions/reg/value_text.h"

namespace {

class Query {
public:
    explicit Query(const RegOptions &options) : options(options)
    {
        if (options.type) {
            std::string list = *options.type;
            for (size_t start = 0;;) {
                size_t end = list.find(',', start);
                std::string name = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
                auto type = typeFromName(name);
                if (!type)
                    throw RegError("Invalid type '" + name +
                                   "': use REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_DWORD_BIG_ENDIAN, "
                                   "REG_QWORD, REG_BINARY or REG_NONE.");
                types.push_back(*type);
                if (end == std::string::npos) break;
                start = end + 1;
            }
        }
        if (options.pattern) {
            // Without /e the text may be anywhere in a name or the data.
            // Brackets are taken literally; * and ? are wildcards.
            std::string text = options.exactMatch ? *options.pattern : "*" + *options.pattern + "*";
            for (char c : text)
                glob += c == '[' ? std::string("[[]") : std::string(1, c);
        }
    }

    // What reg query prints of the key.
    void print(std::ostringstream &out, const KeyName &key, HKEY handle)
    {
        if (options.valueName || options.defaultValue)
            oneValue(out, key, handle);
        else if (options.pattern || options.type)
            search(out, key, handle);
        else if (options.recurse)
            wholeTree(out, key, handle);
        else
            keyAndSubkeys(out, key, handle);
    }

    // Nothing was found.
    bool none() const { return failed; }

private:
    const RegOptions &options;
    std::vector<DWORD> types; // /t: only these
    std::string glob;         // /f as a pattern of fnmatch
    bool failed = false;

    std::string valueLine(const RegValue &value) const
    {
        std::string type = typeName(value.type);
        if (options.typeNumbers) type += " (" + std::to_string(value.type) + ")";
        return "    " + shownName(value.name) + "    " + type + "    " +
               formatForQuery(value.type, value.data, options.separator.value_or("\\0")) + "\n";
    }

    bool matches(const std::string &text) const
    {
        return fnmatch(glob.c_str(), text.c_str(), FNM_NOESCAPE | (options.caseSensitive ? 0 : FNM_CASEFOLD)) == 0;
    }

    // A value the search finds: of a type asked for, with its name or data
    // matching /f.
    bool found(const RegValue &value) const
    {
        if (!types.empty() && std::find(types.begin(), types.end(), value.type) == types.end()) return false;
        if (!options.pattern) return true;
        bool names = options.valueNamesOnly || searchesAll(), data = options.dataOnly || searchesAll();
        return (names && matches(shownName(value.name))) ||
               (data && matches(formatForQuery(value.type, value.data, options.separator.value_or("\\0"))));
    }

    // Without /k, /v or /d the search takes in the names of keys, the names
    // of values and the data; with any of them, those asked for.
    bool searchesAll() const { return !options.keysOnly && !options.valueNamesOnly && !options.dataOnly; }

    bool keyFound(const std::string &name) const
    {
        return options.pattern && (options.keysOnly || searchesAll()) && matches(name);
    }

    static const RegValue *findValue(const std::vector<RegValue> &values, const std::string &name)
    {
        for (const auto &value : values)
            if (!strcasecmp(value.name.c_str(), name.c_str())) return &value;
        return nullptr;
    }

    void oneValue(std::ostringstream &out, const KeyName &key, HKEY handle)
    {
        std::string name = options.defaultValue ? "" : *options.valueName;
        if (!options.recurse) {
            auto values = valuesOf(handle);
            const RegValue *value = findValue(values, name);
            out << '\n' << key.full() << '\n';
            if (value)
                out << valueLine(*value);
            else if (options.defaultValue)
                out << "    (Default)    REG_SZ    (value not set)\n";
            else
                throw RegError(notFoundMessage);
            out << '\n';
            return;
        }
        int count = 0;
        walkTree(key, handle, [&](const KeyName &at, HKEY h) {
            auto values = valuesOf(h);
            if (const RegValue *value = findValue(values, name)) {
                out << '\n' << at.full() << '\n' << valueLine(*value);
                ++count;
            }
        });
        if (!count) throw RegError(notFoundMessage);
        out << "\nEnd of search: " << count << " match(es) found.\n";
    }

    // Each key found, by its name or with the values found in it, then the
    // count. Without /s the key's own values and its subkeys' names are
    // searched.
    void search(std::ostringstream &out, const KeyName &key, HKEY handle)
    {
        int count = 0;
        out << '\n';
        auto visit = [&](const KeyName &at, HKEY h, bool byName) {
            bool named = byName && keyFound(at.path.substr(at.path.rfind('\\') + 1));
            std::vector<RegValue> values;
            if (h)
                for (auto &value : valuesOf(h))
                    if (found(value)) values.push_back(std::move(value));
            if (!named && values.empty()) return;
            count += named + static_cast<int>(values.size());
            out << at.full() << '\n';
            if (values.empty()) return;
            for (const auto &value : values)
                out << valueLine(value);
            out << '\n';
        };
        if (options.recurse) {
            walkTree(key, handle, [&](const KeyName &at, HKEY h) { visit(at, h, at.path != key.path); });
        } else {
            visit(key, handle, false);
            for (const auto &name : subkeyNames(handle))
                visit(key.child(name), nullptr, true);
        }
        out << "End of search: " << count << " match(es) found.\n";
        failed = count == 0;
    }

    void wholeTree(std::ostringstream &out, const KeyName &key, HKEY handle)
    {
        out << '\n';
        walkTree(key, handle, [&](const KeyName &at, HKEY h) {
            out << at.full() << '\n';
            for (const auto &value : valuesOf(h))
                out << valueLine(value);
            out << '\n';
        });
    }

    // The key with its values, when it has any, then its subkeys.
    void keyAndSubkeys(std::ostringstream &out, const KeyName &key, HKEY handle)
    {
        out << '\n';
        auto values = valuesOf(handle);
        if (!values.empty()) {
            out << key.full() << '\n';
            for (const auto &value : values)
                out << valueLine(value);
            out << '\n';
        }
        for (const auto &name : subkeyNames(handle))
            out << key.child(name).full() << '\n';
    }
};

} // namespace

int queryCommand(const RegOptions &options)
{
    const std::string &text = options.positional.at(0);
    KeyName key = commandLineKey(text);
    Query query(options);
    OpenedKey handle;
    try {
        openKey(key, KEY_READ, handle);
    } catch (const RegError &e) {
        if (std::string(e.what()) != notFoundMessage) throw;
        failWithSlashHint(e, text);
    }
    std::ostringstream out;
    readConsistently(handle.get(), [&] {
        out.str("");
        query.print(out, key, handle.get());
    });
    std::cout << out.str();
    return query.none() ? 1 : 0;
}
