// A failure of a reg command: its text goes after "ERROR: " on standard
// error and the command exits with 1.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/wintypes.h"

class RegError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The message that Windows' reg gives for a key or value that is not there.
inline const char *const notFoundMessage = "The system was unable to find the specified registry key or value.";

// Text for a registry call's failure code.
std::string describeCode(LONG code);
