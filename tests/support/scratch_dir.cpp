/*
 * Makes a unique /tmp/brenlow-test-XXXXXX directory with mkdtemp for each ScratchDir, and its
 * destructor removes it recursively, ignoring errors.
 */
#include "tests/support/scratch_dir.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

ScratchDir::ScratchDir()
{
    char pattern[] = "/tmp/brenlow-test-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    root = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string currentDirectory()
{
    return std::filesystem::current_path().string();
}
