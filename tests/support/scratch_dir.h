// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <string>

#include "tests/support/files.h"

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    // The directory's host path, without a trailing slash.
    const std::string &path() const { return root; }
    // The host path of `name` below it.
    std::string operator/(const std::string &name) const { return root + "/" + name; }

private:
    std::string root;
};

// The current directory of the process.
std::string currentDirectory();
