// The process's environment variables as UTF-8 text, on Windows whatever the
// code page (the run-time's getenv gives them in the ANSI code page there).
#pragma once

#include <string>

// The value of the variable `name`; empty when it is not set.
std::string environmentValue(const char *name);
