// The installed programs live in bin/ and their modules in a private library
// directory (BRENLOW_MODULES_FROM_PROGRAM, relative to bin/, set by the
// build), so that the modules are not on the system's library path; programs
// in a build tree or a copied folder keep them beside themselves.
#include "platform/posix/module_path.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/process_params.h"

#ifndef BRENLOW_MODULES_FROM_PROGRAM
#define BRENLOW_MODULES_FROM_PROGRAM ""
#endif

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

void *ModuleEntry::get()
{
    std::call_once(once, [this] {
        const std::string path = modulePath(fileName);
        void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!module)
            failure = dlerror();
        else if (!(entry = dlsym(module, entryName)))
            failure = path + ": no entry point " + entryName;
    });
    return entry;
}

const std::string &ModuleEntry::problem()
{
    get();
    return failure;
}
