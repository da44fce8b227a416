// Paths on Windows: the launcher's paths are the system's own.
#include "platform/paths.h"

namespace {

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

std::string toHostPath(const std::string &path)
{
    return path;
}

std::string hostParentDirectory(const std::string &hostPath)
{
    std::string path = hostPath;
    // "C:\" and "\" are roots; their parent is themselves.
    const std::size_t rootLength = path.size() >= 2 && path[1] == ':' ? 3 : 1;
    while (path.size() > rootLength && isSeparator(path.back()))
        path.pop_back();
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) return path.size() == 2 && path[1] == ':' ? path : ".";
    if (separator < rootLength) return path.substr(0, separator + 1);
    return path.substr(0, separator);
}
