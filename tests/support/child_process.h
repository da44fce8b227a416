// Runs a piece of a test in a forked child, for code whose state is
// process-wide (the logger, the command-line parser, the singleton registry).
#pragma once

#include <functional>
#include <string>

struct ChildResult {
    int exitCode = -1;  // -1 when the child did not exit normally
    std::string output; // what the child's function returned
};

// Forks; the child runs `body` and hands its returned text to the parent.
ChildResult runInChild(const std::function<std::string()> &body);
