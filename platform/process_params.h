// Inside the platform layer: how each system hands over the process's
// parameters and the running program's path. ParamCount, ParamStr and
// CommandLineText (params.cpp) are the same on every system on top of these.
#pragma once

#include <string>
#include <vector>

// The parameters after the program's name, exactly as the process got them.
const std::vector<std::string> &processParams();

// The running program's full path; empty when the system does not tell it.
std::string programPath();

// The running program's directory, ending with its separator; empty when the
// system does not tell the program's path. The same on every system, over
// programPath (params.cpp).
std::string programDirectory();
