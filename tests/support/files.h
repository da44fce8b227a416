// Reading and writing whole files in a test, and listing a directory: the one
// set of file helpers of the tests on POSIX systems.
#pragma once

#include <string>
#include <vector>

// Writes `text` as the whole file and gives it `mode`; throws when it cannot.
void writeTextFile(const std::string &path, const std::string &text, unsigned mode = 0644);
// The file's bytes; empty when it cannot be read.
std::string readTextFile(const std::string &path);
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> directoryNames(const std::string &path);
