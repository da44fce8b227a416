// Which programs of the user run, by the directory they were started from.
#pragma once

#include <string>

// Whether a process of the current user runs a program file that lies
// directly in `directory` (a launcher path, with or without a trailing
// backslash). A process that cannot be inspected is not counted.
bool isProgramRunningFrom(const std::string &directory);
