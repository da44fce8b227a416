// reg: query, add, delete, copy, import and export registry keys and values.
#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <map>

#include "companions/reg/command_common.h"
#include "companions/reg/commands.h"
#include "companions/reg/key_name.h"
#include "companions/reg/reg_error.h"
#include "platform/registry.h"

namespace {

// The usage of each operation, as `reg OPERATION /?` prints it.
const std::map<std::string, std::string> &usages()
{
    // Built once on first use. Keys are lower case, as main looks them up after lowering argv[1].
    static const std::map<std::string, std::string> table = {
        {"query", "REG QUERY KeyName [/v [ValueName] | /ve] [/s] [/f Data [/k] [/d] [/c] [/e]] [/t Type] [/z] "
                  "[/se Separator]\n"},
        {"add", "REG ADD KeyName [/v ValueName | /ve] [/t Type] [/s Separator] [/d Data] [/f]\n"},
        {"delete", "REG DELETE KeyName [/v ValueName | /ve | /va] [/f]\n"},
        {"copy", "REG COPY KeyName1 KeyName2 [/s] [/f]\n"},
        {"import", "REG IMPORT FileName\n"},
        {"export", "REG EXPORT KeyName FileName [/y]\n"},
    };
    return table;
}

const char *const keyNameHelp =
    "\nKeyName: ROOTKEY\\SubKey, ROOTKEY one of HKLM, HKEY_LOCAL_MACHINE, HKCU, HKEY_CURRENT_USER.\n";
const char *const typeHelp = "Type: REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_DWORD_LITTLE_ENDIAN, "
                             "REG_DWORD_BIG_ENDIAN, REG_QWORD, REG_BINARY, REG_NONE.\n";

// The operations are listed in a fixed order rather than the map's alphabetical one.
std::string generalUsage()
{
    std::string text = "REG Operation [Parameter List]\n\n";
    for (const char *name : {"query", "add", "delete", "copy", "import", "export"})
        text += usages().at(name);
    return text + keyNameHelp + typeHelp +
           "\nReturn code: 0 - Successful, 1 - Failed\n"
           "\nFor help on one operation: REG Operation /?\n";
}

std::string operationUsage(const std::string &name)
{
    // at throws for an unknown name; main calls this only after commands() found the name, and
    // both tables hold the same six keys.
    std::string text = usages().at(name);
    if (name != "import") text += keyNameHelp;
    if (name == "add") text += typeHelp;
    return text;
}

// /?, -?, /h and -h ask for help, as on Windows.
bool isHelpSwitch(const char *arg)
{
    // Exactly two characters: "/?" and "-H" match, "/help" does not. arg[2] is read only after
    // arg[1] matched, so "/" stops at its terminator.
    return (arg[0] == '/' || arg[0] == '-') && (arg[1] == '?' || arg[1] == 'h' || arg[1] == 'H') && arg[2] == '\0';
}

struct Command {
    // Its return value becomes the exit code.
    int (*run)(const RegOptions &);
    // The exact count of non-switch arguments, checked after parsing.
    size_t positional;
    // Switches the command knows; those mapped to true take an argument.
    std::map<std::string, bool> switches;
};

const std::map<std::string, Command> &commands()
{
    // /f, /d and /s mean different things per command: query's /s is a flag while add's takes a
    // separator.
    static const std::map<std::string, Command> table = {
        {"query",
         {queryCommand,
          1,
          {{"v", true},
           {"ve", false},
           {"s", false},
           {"f", true},
           {"k", false},
           {"d", false},
           {"c", false},
           {"e", false},
           {"t", true},
           {"z", false},
           {"se", true}}}},
        {"add", {addCommand, 1, {{"v", true}, {"ve", false}, {"t", true}, {"d", true}, {"s", true}, {"f", false}}}},
        {"delete", {deleteCommand, 1, {{"v", true}, {"ve", false}, {"va", false}, {"f", false}}}},
        {"copy", {copyCommand, 2, {{"s", false}, {"f", false}}}},
        {"import", {importCommand, 1, {}}},
        {"export", {exportCommand, 2, {{"y", false}}}},
    };
    return table;
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// `arg` is one of the switches of `command`.
bool isSwitchOf(const Command &command, const std::string &arg)
{
    // Used to look ahead after query's /v: "/s" or "-VE" are switches, while "Run" would be a
    // value name.
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return false;
    std::string flag = lower(arg.substr(1));
    return command.switches.count(flag) || flag == "reg:32" || flag == "reg:64";
}

// A separator of REG_MULTI_SZ strings given on the command line.
void checkSeparator(const std::string &arg, const std::string &value)
{
    // "/s ," passes; "/s ,," or an empty separator is refused.
    if (value.size() != 1)
        throw RegError("Invalid syntax: the separator of " + arg + " must be one character, not '" + value + "'.");
}

RegOptions parseOptions(const std::string &name, const Command &command, int argc, char **argv)
{
    RegOptions options;
    bool view = false; // /reg:32 or /reg:64 given
    const bool query = name == "query";
    // argv[1] is the operation, so scanning starts at 2. Switches match case-insensitively and
    // each may appear once.
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // An absolute file path is no switch: one that names a file there
        // is, or holds a second slash (/t.reg, /tmp/t.reg).
        struct stat st;
        // "/tmp/t.reg" is always a path. "/t.reg" counts as a path only if stat finds that file;
        // otherwise it is read as a switch.
        bool path = arg[0] == '/' && (arg.find('/', 1) != std::string::npos || ::stat(arg.c_str(), &st) == 0);
        // One-character arguments such as "/" and anything not starting with a slash or dash are
        // positional.
        if (arg.size() < 2 || path || (arg[0] != '/' && arg[0] != '-')) {
            options.positional.push_back(arg);
            continue;
        }
        // The two names of export and copy come before any switch.
        if ((name == "export" || name == "copy") && options.positional.size() < command.positional)
            throw RegError("Invalid syntax: REG " + name + " takes its switches after " +
                           (name == "copy" ? "the two key names" : "the key name and the file name") + ", not '" + arg +
                           "'.");
        std::string flag = lower(arg.substr(1));
        // The view switches are valid for every command, though they are not in any switch table.
        if (flag == "reg:32" || flag == "reg:64") {
            // One view of the registry here; still given once only.
            if (view) throw RegError("Invalid syntax: give /reg:32 or /reg:64 once.");
            view = true;
            continue;
        }
        auto known = command.switches.find(flag);
        if (known == command.switches.end())
            throw RegError("Invalid syntax: REG " + lower(name) + " has no option '" + arg + "'.");
        // once sets a flag and onceText stores the value; both refuse a repeated switch.
        auto once = [&](bool &given) {
            if (given) throw RegError("Invalid syntax: option '" + arg + "' is given twice.");
            given = true;
        };
        // With /f, a /v that no name follows searches the value names.
        if (query && flag == "v" && (i + 1 >= argc || isSwitchOf(command, argv[i + 1]))) {
            once(options.valueNamesOnly);
            continue;
        }
        std::string value;
        if (known->second) {
            if (i + 1 >= argc) throw RegError("Invalid syntax: option '" + arg + "' needs a value.");
            // The next argument is taken as the value even if it starts with a slash: "/d /x" sets
            // the data to "/x".
            value = argv[++i];
        }
        auto onceText = [&](std::optional<std::string> &given) {
            if (given) throw RegError("Invalid syntax: option '" + arg + "' is given twice.");
            given = value;
        };
        // The checks run in order, so the query-specific meanings of /f and /d are tested before
        // the general ones.
        if (flag == "v")
            onceText(options.valueName);
        else if (flag == "ve")
            once(options.defaultValue);
        else if (flag == "va")
            once(options.allValues);
        else if (flag == "f" && query)
            onceText(options.pattern);
        else if (flag == "f")
            once(options.force);
        else if (flag == "y")
            once(options.overwriteFile);
        else if (flag == "t")
            onceText(options.type);
        else if (flag == "d" && query)
            once(options.dataOnly);
        else if (flag == "d")
            onceText(options.data);
        else if (flag == "s" && name == "add")
            checkSeparator(arg, value), onceText(options.separator);
        else if (flag == "se")
            checkSeparator(arg, value), onceText(options.separator);
        else if (flag == "s")
            once(options.recurse);
        else if (flag == "k")
            once(options.keysOnly);
        else if (flag == "c")
            once(options.caseSensitive);
        else if (flag == "e")
            once(options.exactMatch);
        else if (flag == "z")
            once(options.typeNumbers);
    }
    // Missing or extra positional arguments are refused, with a message naming what the command
    // takes.
    if (options.positional.size() != command.positional)
        throw RegError("Invalid syntax: REG " + lower(name) + " takes " +
                       (command.positional == 1 ? std::string(name == "import" ? "a file name" : "a key name")
                        : name == "copy"        ? std::string("two key names")
                                                : std::string("a key name and a file name")) +
                       ".");
    // has_value and the flags add up as 0 or 1 each, so "/v x /ve" sums to 2 and is refused.
    if ((options.valueName.has_value() + options.defaultValue + options.allValues + options.valueNamesOnly) > 1)
        throw RegError("Invalid syntax: give only one of /v, /ve and /va.");
    // Search modifiers need /f; valueNamesOnly only comes from a bare /v.
    if (query && !options.pattern &&
        (options.keysOnly || options.dataOnly || options.caseSensitive || options.exactMatch || options.valueNamesOnly))
        throw RegError("Invalid syntax: /k, /d, /c, /e and /v without a name go with /f.");
    if (query && options.pattern && (options.valueName || options.defaultValue))
        throw RegError("Invalid syntax: give /f or /v and /ve, not both.");
    // The positional count was verified above, so indexing up to `keys` stays in range.
    size_t keys = name == "import" ? 0 : name == "copy" ? 2 : 1;
    for (size_t k = 0; k < keys; ++k) {
        try {
            // Key names are checked as written, without touching the registry; failures are passed
            // to failWithSlashHint with the offending argument.
            checkCommandLineKeyName(options.positional[k]);
        } catch (const RegError &e) {
            failWithSlashHint(e, options.positional[k]);
        }
    }
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    // General help is given only when it is the sole argument.
    if (argc == 2 && (isHelpSwitch(argv[1]) || !std::strcmp(argv[1], "--help"))) {
        std::cout << generalUsage();
        return 0;
    }
    try {
        // From here on, every RegError is printed after "ERROR: " and exits with 1.
        if (argc < 2) throw RegError("Invalid syntax: no operation given.\nType \"REG /?\" for usage.");
        std::string name = lower(argv[1]);
        auto command = commands().find(name);
        if (command == commands().end())
            throw RegError(std::string("Invalid syntax: unknown operation '") + argv[1] +
                           "' (use QUERY, ADD, DELETE, COPY, IMPORT or EXPORT).");
        // Operation help is given only when /? is the sole argument after the operation.
        if (argc == 3 && isHelpSwitch(argv[2])) {
            std::cout << operationUsage(name);
            return 0;
        }
        RegOptions options = parseOptions(name, command->second, argc, argv);
        // queryCommand, for one, returns 1 when its search found nothing.
        return command->second.run(options);
    } catch (const RegError &e) {
        std::cerr << "ERROR: " << e.what() << '\n';
        // Which hive file failed, and the database's or the system's reason.
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            // Each hive's description is printed when it is not empty.
            std::string problem = describeHiveProblem(root);
            if (!problem.empty()) std::cerr << problem << '\n';
        }
        return 1;
    } catch (const std::exception &e) {
        // Other standard exceptions print only their message, without the hive reports.
        std::cerr << "ERROR: " << e.what() << '\n';
        return 1;
    }
}
