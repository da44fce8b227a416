// Runs a piece of a test in a child process, for code whose state is
// process-wide (the logger, the command-line parser, the singleton registry).
//
// On POSIX systems the child is a fork. Windows has no fork: there the test
// program is started again with a filter for the current test, which runs the
// test from its beginning; each earlier runInChild of the test hands back what
// it gave the parent, and the call the parent waits for runs its body. The
// directories the test made (makeTestDirectory) are the parent's in the child,
// so a test body must not make its course depend on other state that its
// runInChild bodies change.
#pragma once

#include <functional>
#include <string>

struct ChildResult {
    int exitCode = -1;  // -1 when the child did not exit normally
    std::string output; // what the child's function returned
};

// The child runs `body` and hands its returned text to the parent; a body
// that throws ends the child with exit code 3.
ChildResult runInChild(const std::function<std::string()> &body);

// Whether this process is a child that runInChild started by running the test
// again (never on POSIX systems, where the child is a fork).
bool inRerunChild();

// A new empty directory below the temporary directory, named after `prefix`,
// in the system's own path form. In a child run again, the parent's directory
// made by the same call.
std::string makeTestDirectory(const std::string &prefix);
