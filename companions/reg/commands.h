// The five operations of reg. Each prints its result on standard output,
// returns the exit code, and throws RegError for a failure.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct RegOptions {
    std::vector<std::string> positional;  // KEY, or FILE, or KEY FILE
    std::optional<std::string> valueName; // /v
    bool defaultValue = false;            // /ve
    bool allValues = false;               // /va
    bool recurse = false;                 // /s of query
    bool force = false;                   // /f
    bool overwriteFile = false;           // /y
    std::optional<std::string> type;      // /t
    std::optional<std::string> data;      // /d
    std::optional<std::string> separator; // /s of add
};

int queryCommand(const RegOptions &options);
int addCommand(const RegOptions &options);
int deleteCommand(const RegOptions &options);
int importCommand(const RegOptions &options);
int exportCommand(const RegOptions &options);
