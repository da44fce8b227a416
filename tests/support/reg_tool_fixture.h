// Test helpers for the reg tool: running it on the fixture's hives and
// reading a key back as `reg export` writes it.
#pragma once

#include <string>
#include <vector>

#include "tests/support/registry_fixture.h"

namespace regtest {

class RegToolFixture : public RegistryFixture {
protected:
    // Runs the built reg with `args`, standard input no terminal.
    ProgramResult reg(std::vector<std::string> args);
    // Runs reg and expects success: exit code 0 and Windows' message.
    void regOk(const std::vector<std::string> &args);
    // Writes `text` into a file `name` of the fixture's directory.
    std::string file(const std::string &name, const std::string &text);
    // The keys and values of `key` after the header line, as `reg export`
    // writes them, in UTF-8 with LF line ends whichever encoding the export
    // has; "" when the key is missing.
    std::string exported(const std::string &key);
};

} // namespace regtest
