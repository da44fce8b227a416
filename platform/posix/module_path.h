#pragma once
// The modules loaded on demand (graphical dialogs, long dates): where they
// lie, and loading one once for the rest of the run.
#include <mutex>
#include <string>

// The module's path: beside the running program when it is there (the build
// tree, a copy of the programs), else in the private library directory of an
// installation, which lies at a fixed place relative to the program's
// directory; the bare name, for the library path, when the running program
// cannot be found.
std::string modulePath(const char *fileName);

// A module's entry point, looked up at the first call from any thread and
// kept: the module stays loaded for the rest of the run (neither GTK nor ICU
// can be unloaded cleanly).
class ModuleEntry {
public:
    constexpr ModuleEntry(const char *fileName, const char *entryName) : fileName(fileName), entryName(entryName) {}
    ModuleEntry(const ModuleEntry &) = delete;
    ModuleEntry &operator=(const ModuleEntry &) = delete;

    // The entry point; null when the module or its entry cannot be had.
    void *get();
    // Why get() gave null: the loader's reason, or the missing entry.
    const std::string &problem();

private:
    const char *fileName;
    const char *entryName;
    std::once_flag once;
    void *entry = nullptr;
    std::string failure;
};
