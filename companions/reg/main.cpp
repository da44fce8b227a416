// reg: query, add, delete, import and export registry keys and values.
#include <strings.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <map>

#include "companions/reg/commands.h"
#include "companions/reg/reg_error.h"
#include "platform/registry.h"

namespace {

const char *const usage =
    "REG QUERY KeyName [/v ValueName | /ve] [/s]\n"
    "REG ADD KeyName [/v ValueName | /ve] [/t Type] [/s Separator] [/d Data] [/f]\n"
    "REG DELETE KeyName [/v ValueName | /ve | /va] [/f]\n"
    "REG IMPORT FileName\n"
    "REG EXPORT KeyName FileName [/y]\n"
    "\n"
    "KeyName: ROOTKEY\\SubKey, ROOTKEY one of HKLM, HKEY_LOCAL_MACHINE, HKCU, HKEY_CURRENT_USER.\n"
    "Type: REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE.\n";

struct Command {
    int (*run)(const RegOptions &);
    size_t positional;
    // Switches the command knows; those mapped to true take an argument.
    std::map<std::string, bool> switches;
};

const std::map<std::string, Command> &commands()
{
    static const std::map<std::string, Command> table = {
        {"query", {queryCommand, 1, {{"v", true}, {"ve", false}, {"s", false}}}},
        {"add", {addCommand, 1, {{"v", true}, {"ve", false}, {"t", true}, {"d", true}, {"s", true}, {"f", false}}}},
        {"delete", {deleteCommand, 1, {{"v", true}, {"ve", false}, {"va", false}, {"f", false}}}},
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

RegOptions parseOptions(const std::string &name, const Command &command, int argc, char **argv)
{
    RegOptions options;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // An absolute file path is no switch.
        bool path = arg[0] == '/' && arg.find('/', 1) != std::string::npos;
        if (arg.size() < 2 || path || (arg[0] != '/' && arg[0] != '-')) {
            options.positional.push_back(arg);
            continue;
        }
        std::string flag = lower(arg.substr(1));
        if (flag == "reg:32" || flag == "reg:64") continue; // one view of the registry here
        auto known = command.switches.find(flag);
        if (known == command.switches.end())
            throw RegError("Invalid syntax: REG " + lower(name) + " has no option '" + arg + "'.");
        std::string value;
        if (known->second) {
            if (i + 1 >= argc) throw RegError("Invalid syntax: option '" + arg + "' needs a value.");
            value = argv[++i];
        }
        bool repeated = false;
        if (flag == "v")
            repeated = options.valueName.has_value(), options.valueName = value;
        else if (flag == "ve")
            repeated = options.defaultValue, options.defaultValue = true;
        else if (flag == "va")
            repeated = options.allValues, options.allValues = true;
        else if (flag == "f")
            repeated = options.force, options.force = true;
        else if (flag == "y")
            repeated = options.overwriteFile, options.overwriteFile = true;
        else if (flag == "t")
            repeated = options.type.has_value(), options.type = value;
        else if (flag == "d")
            repeated = options.data.has_value(), options.data = value;
        else if (flag == "s" && name == "add")
            repeated = options.separator.has_value(), options.separator = value;
        else if (flag == "s")
            repeated = options.recurse, options.recurse = true;
        if (repeated) throw RegError("Invalid syntax: option '" + arg + "' is given twice.");
    }
    if (options.positional.size() != command.positional)
        throw RegError("Invalid syntax: REG " + lower(name) + " takes " +
                       (command.positional == 1 ? std::string(name == "import" ? "a file name" : "a key name")
                                                : std::string("a key name and a file name")) +
                       ".");
    if ((options.valueName.has_value() + options.defaultValue + options.allValues) > 1)
        throw RegError("Invalid syntax: give only one of /v, /ve and /va.");
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && (!std::strcmp(argv[1], "/?") || !std::strcmp(argv[1], "-?") || !std::strcmp(argv[1], "--help"))) {
        std::cout << usage;
        return 0;
    }
    try {
        if (argc < 2) throw RegError("Invalid syntax: no operation given.");
        std::string name = lower(argv[1]);
        auto command = commands().find(name);
        if (command == commands().end())
            throw RegError(std::string("Invalid syntax: unknown operation '") + argv[1] +
                           "' (use QUERY, ADD, DELETE, IMPORT or EXPORT).");
        RegOptions options = parseOptions(name, command->second, argc, argv);
        return command->second.run(options);
    } catch (const RegError &e) {
        std::cerr << "ERROR: " << e.what() << '\n';
        // Which hive file failed, and the database's or the system's reason.
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            std::string problem = RegHiveProblem(root);
            if (!problem.empty()) std::cerr << "Registry hive " << problem << '\n';
        }
        return 1;
    } catch (const std::exception &e) {
        std::cerr << "ERROR: " << e.what() << '\n';
        return 1;
    }
}
