/*
 * Sets, removes and reads the test process's environment variables; on Windows both the run-time
 * copy and the process block are kept in step.
 */
#include "tests/support/environment.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

void setEnv(const std::string &name, const std::string &value)
{
#ifdef _WIN32
    // Both the C run-time's copy and the process's block, which children get.
    _putenv_s(name.c_str(), value.c_str());
    SetEnvironmentVariableA(name.c_str(), value.c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

void unsetEnv(const std::string &name)
{
#ifdef _WIN32
    // The empty value removes the variable from the run-time's copy; the null value removes it
    // from the process block.
    _putenv_s(name.c_str(), "");
    SetEnvironmentVariableA(name.c_str(), nullptr);
#else
    unsetenv(name.c_str());
#endif
}

std::optional<std::string> getEnv(const std::string &name)
{
    // Distinguishes an unset variable (nullopt) from one that is set.
    if (const char *value = std::getenv(name.c_str())) return std::string(value);
    return std::nullopt;
}
