// Host path text shared by the POSIX calls.
#pragma once

#include <string>

// `path` without its trailing slashes; the root stays "/".
inline std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}
