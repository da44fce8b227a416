// The installed programs live in bin/ and their modules in a private library
// directory (BRENLOW_MODULES_FROM_PROGRAM, relative to bin/, set by the
// build), so that the modules are not on the system's library path; programs
// in a build tree or a copied folder keep them beside themselves.
#include "platform/posix/module_path.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#ifndef BRENLOW_MODULES_FROM_PROGRAM
#define BRENLOW_MODULES_FROM_PROGRAM ""
#endif

namespace {

// The directory of the running program, with a trailing slash.
std::string programDirectory()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    const std::string text(path, static_cast<std::size_t>(length));
    return text.substr(0, text.rfind('/') + 1);
}

} // namespace

std::string modulePath(const char *fileName)
{
    const std::string directory = programDirectory();
    if (directory.empty()) return fileName;
    const std::string beside = directory + fileName;
    if (access(beside.c_str(), F_OK) == 0 || !*BRENLOW_MODULES_FROM_PROGRAM) return beside;
    // Named without the "..", as the messages about it name it.
    const std::string installed = directory + BRENLOW_MODULES_FROM_PROGRAM;
    char resolved[PATH_MAX];
    return std::string(realpath(installed.c_str(), resolved) ? resolved : installed.c_str()) + "/" + fileName;
}
