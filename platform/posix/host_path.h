// Host path text shared by the POSIX calls.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// `path` without its trailing slashes; the root stays "/".
inline std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The user's home directory: $HOME, else the one the user database names.
inline std::string homeDirectory()
{
    if (const char *home = std::getenv("HOME"); home && *home) return home;
    if (const passwd *entry = getpwuid(geteuid()); entry && entry->pw_dir) return entry->pw_dir;
    return {};
}
