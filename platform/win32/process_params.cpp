// The process's parameters as the C run-time split them from the command
// line, by the system's rules for quotes and backslashes.
#include "platform/process_params.h"

#include <cstdlib>

#include "platform/wintypes.h"

const std::vector<std::string> &processParams()
{
    static const std::vector<std::string> params = [] {
        std::vector<std::string> out;
        for (int i = 1; i < __argc; ++i)
            out.push_back(__argv[i]);
        return out;
    }();
    return params;
}

std::string programPath()
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}
