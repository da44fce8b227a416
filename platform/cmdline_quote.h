// Joining arguments into one command line that the child splits back into
// exactly the same arguments, by the rules of splitCommandLine and of the
// Windows C run-time: white space outside double quotes separates, a double
// quote preceded by an odd number of backslashes is literal, and backslashes
// are literal unless they come before a double quote.
#pragma once

#include <string>
#include <vector>

// One argument in the form that comes back unchanged: as it is when it is not
// empty and holds neither white space (any character up to the blank) nor a
// double quote; otherwise in double quotes, with each double quote and the
// backslashes before it (or before the closing quote) escaped.
std::string quoteArgument(const std::string &argument);

// The arguments quoted one by one and joined with one blank.
std::string joinArguments(const std::vector<std::string> &arguments);
