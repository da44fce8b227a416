// The VCL's parameter functions over the process's own parameters, or over
// those a caller set in their place.
#include "platform/params.h"

#include <optional>

#include "platform/cmdline_quote.h"
#include "platform/process_params.h"

namespace {

std::optional<std::vector<std::string>> &overridden()
{
    // A function-local static, so the override exists at the first call whatever the order of
    // static initialization; while it holds no value, the process's own parameters are used.
    static std::optional<std::vector<std::string>> params;
    return params;
}

const std::vector<std::string> &params()
{
    return overridden() ? *overridden() : processParams();
}

} // namespace

int ParamCount()
{
    return static_cast<int>(params().size());
}

std::string ParamStr(int index)
{
    // Index 0 is answered before the list is consulted, so SetParams never replaces the program's
    // path.
    if (index == 0) return programPath();
    if (index < 0 || index > ParamCount()) return {};
    return params()[static_cast<std::size_t>(index - 1)];
}

std::string programDirectory()
{
    const std::string path = programPath();
    const std::size_t separator = path.find_last_of("\\/");
    // The separator is kept: "C:\app\run.exe" gives "C:\app\", and a path without one gives an
    // empty string.
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string CommandLineText()
{
    return joinArguments(params());
}

void SetParams(std::vector<std::string> list)
{
    overridden() = std::move(list);
}
