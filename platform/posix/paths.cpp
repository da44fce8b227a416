/*
 * Turns Windows-style paths into host paths and finds a host path's parent. A leading Z: drive
 * maps to the host root, and backslashes become slashes.
 */
#include "platform/paths.h"

#include <algorithm>

#include "platform/posix/host_path.h"

namespace {

// "Z:" alone or followed by a separator: the drive that maps the root.
bool hasRootDrive(const std::string &path)
{
    return path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':' &&
           (path.size() == 2 || path[2] == '\\' || path[2] == '/');
}

} // namespace

std::string toHostPath(const std::string &path)
{
    // "Z:\tmp\a" drops "Z:" and becomes "/tmp/a" after the replacement below; bare "Z:" becomes
    // "/", and "Z:x" is kept as it is.
    std::string host = hasRootDrive(path) ? (path.size() == 2 ? std::string("/") : path.substr(2)) : path;
    std::replace(host.begin(), host.end(), '\\', '/');
    return host;
}

std::string hostParentDirectory(const std::string &hostPath)
{
    const std::string path = withoutTrailingSlashes(hostPath);
    const std::string::size_type slash = path.rfind('/');
    // A name without a slash has the current directory as parent; "/a" finds its slash at 0 and
    // gives "/".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}
