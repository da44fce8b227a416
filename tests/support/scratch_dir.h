// A fresh directory for one test, removed with everything in it afterwards,
// and small file helpers around it.
#pragma once

#include <string>
#include <vector>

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

void writeTextFile(const std::string &path, const std::string &text, unsigned mode = 0644);
std::string readTextFile(const std::string &path);
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> directoryNames(const std::string &path);
// The current directory of the process.
std::string currentDirectory();
