/*
 * Reads and writes whole files and lists directories in sorted order for the POSIX tests.
 */
#include "tests/support/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

void writeTextFile(const std::string &path, const std::string &text, unsigned mode)
{
    {
        // The inner scope closes and flushes the stream before chmod, so the mode applies to the
        // finished file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        // Checked after the write, so both a failed open and a failed write throw.
        if (!out) throw std::runtime_error("cannot write " + path);
    }
    chmod(path.c_str(), mode);
}

std::string readTextFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // For a missing file nothing is inserted, and the result stays empty.
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> directoryNames(const std::string &path)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    // directory_iterator's order is unspecified; sorting gives tests a stable list to compare.
    std::sort(names.begin(), names.end());
    return names;
}
