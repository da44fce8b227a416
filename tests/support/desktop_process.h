// Starting and stopping the programs of a graphical session in a test: a
// display server, the programs under test, the tools that play the person
// in front of the screen.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

struct Spawn {
    std::vector<std::string> argv;
    std::map<std::string, std::string> set; // environment to set
    std::vector<std::string> unset;         // environment to remove
    int out = -1;                           // standard output, when given
    std::string errors;                     // file for standard error, when given
    uid_t uid = 0;                          // with gid: run as this user when uid is not 0
    gid_t gid = 0;
};

// Starts the program (looked up on PATH) with standard input from /dev/null.
pid_t start(const Spawn &spawn);

// The exit code, or -1 when the process had to be killed after `timeout`.
int waitFor(pid_t pid, std::chrono::milliseconds timeout);

// Whether `program` is on PATH.
bool onPath(const std::string &program);

// The processor time (user and system) the process has used so far.
std::chrono::milliseconds cpuTime(pid_t pid);
