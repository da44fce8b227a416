// The process's parameters as the C run-time split them from the command
// line, by the system's rules for quotes and backslashes.
#include "platform/params.h"

#include <cstdlib>
#include <optional>

#include "platform/wintypes.h"

namespace {

// Holds the list given to SetParams. While it holds no value, params() uses the process's own. As
// a function-local static it is built on first use, whatever the order of static initialization.
std::optional<std::vector<std::string>> &overridden()
{
    static std::optional<std::vector<std::string>> params;
    return params;
}

const std::vector<std::string> &processParams()
{
    // Built once, on the first call, from the run-time's __argc/__argv. Entry 0, the program name,
    // is skipped.
    static const std::vector<std::string> params = [] {
        std::vector<std::string> out;
        for (int i = 1; i < __argc; ++i)
            out.push_back(__argv[i]);
        return out;
    }();
    return params;
}

const std::vector<std::string> &params() { return overridden() ? *overridden() : processParams(); }

std::string programPath()
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        // A result equal to the buffer size means the name was cut, so the buffer doubles and the
        // call is repeated.
        path.resize(path.size() * 2);
    }
}

} // namespace

int ParamCount() { return static_cast<int>(params().size()); }

std::string ParamStr(int index)
{
    // Index 0 is the module's own path, not argv[0]. Any index outside 1..ParamCount gives an
    // empty text.
    if (index == 0)
        return programPath();
    if (index < 0 || index > ParamCount())
        return {};
    return params()[static_cast<std::size_t>(index - 1)];
}

std::string CommandLineText()
{
    std::string text;
    bool first = true;
    for (const std::string &param : params()) {
        if (!first)
            text += ' ';
        first = false;
        // Only a space brings quotes. Tabs and quote marks inside a parameter are copied as they
        // are.
        if (param.find(' ') != std::string::npos)
            text += '"' + param + '"';
        else
            text += param;
    }
    return text;
}

// Replaces the list seen by ParamCount, ParamStr and CommandLineText. ParamStr(0) still comes from
// the module.
void SetParams(std::vector<std::string> list) { overridden() = std::move(list); }
