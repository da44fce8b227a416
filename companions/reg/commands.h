// The operations of reg. Each prints its result on standard output,
// returns the exit code, and throws RegError for a failure.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct RegOptions {
    std::vector<std::string> positional;  // KEY, or FILE, or KEY FILE, or KEY KEY
    std::optional<std::string> valueName; // /v
    bool defaultValue = false;            // /ve
    bool allValues = false;               // /va
    bool recurse = false;                 // /s of query and copy
    bool force = false;                   // /f
    bool overwriteFile = false;           // /y
    std::optional<std::string> type;      // /t, of query a list of types
    std::optional<std::string> data;      // /d
    std::optional<std::string> separator; // /s of add, /se of query

    // The search of query.
    std::optional<std::string> pattern; // /f
    bool keysOnly = false;              // /k
    bool dataOnly = false;              // /d
    bool valueNamesOnly = false;        // /v without a name
    bool caseSensitive = false;         // /c
    bool exactMatch = false;            // /e
    bool typeNumbers = false;           // /z
};

int queryCommand(const RegOptions &options);
int addCommand(const RegOptions &options);
int deleteCommand(const RegOptions &options);
int importCommand(const RegOptions &options);
int exportCommand(const RegOptions &options);
int copyCommand(const RegOptions &options);
