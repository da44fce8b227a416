#pragma once
// Where a module loaded on demand (graphical dialogs, long dates) lies.
#include <string>

// The module's path: beside the running program when it is there (the build
// tree, a copy of the programs), else in the private library directory of an
// installation, which lies at a fixed place relative to the program's
// directory; the bare name, for the library path, when the running program
// cannot be found.
std::string modulePath(const char *fileName);
