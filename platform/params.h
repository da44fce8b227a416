// The process's command-line parameters, as the VCL gives them.
#pragma once

#include <string>
#include <vector>

// The number of parameters after the program's path.
int ParamCount();

// Parameter `index`; 0 is the running program's full path. Empty when out of range.
std::string ParamStr(int index);

// The parameters without the program's path, each quoted so that splitting
// the text gives it back (quoteArgument), joined by blanks. This is the text that a
// windowed program's entry function receives.
std::string CommandLineText();

// Replaces the parameters after the program's path (for embedding and tests);
// by default they are the process's own.
void SetParams(std::vector<std::string> params);
