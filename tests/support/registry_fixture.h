// Test helpers for the registry: a pair of hives in a fresh temporary
// directory, and running a program with its output captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace regtest {

// Points BRENLOW_HKLM and BRENLOW_HKCU at files in a new temporary
// directory (which SetUp creates and TearDown removes) and clears the
// read-only switches.
class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string dir;
    std::string machineHive;
    std::string userHive;
};

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `argv` (argv[0] a path) with `input` on its standard input (a pipe,
// never a terminal) and waits for it.
ProgramResult runProgram(const std::vector<std::string> &argv, const std::string &input = "");

// The path of a built program.
std::string builtProgram(const std::string &name);

// An SQLite database of another program at `path`: tables named as the
// hive's, with other columns. SQLite opens it; every query of the registry
// fails, and only SQLite's message names why.
void writeForeignDatabase(const std::string &path);
// SQLite's reason for the registry's first query on that database.
inline const char *const foreignDatabaseReason = "SQL logic error: no such column: parent";

// The text of a file that `reg export` wrote, as UTF-8 with LF line ends.
// Fails the test unless the file is in Windows' form: UTF-16LE after a
// byte-order mark, every line ended by CR LF.
std::string readRegExport(const std::string &path);

} // namespace regtest
