// Setting the test process's environment, which the programs it starts
// inherit, the same way on every system.
#pragma once

#include <optional>
#include <string>

void setEnv(const std::string &name, const std::string &value);
void unsetEnv(const std::string &name);
std::optional<std::string> getEnv(const std::string &name);
