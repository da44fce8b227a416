// Splitting a command line into its arguments, as programs of the launcher's
// platform read their own command line.
#pragma once

#include <string>
#include <vector>

// White space (any character up to the blank) outside double quotes separates
// arguments; the double quotes themselves are removed, so `"a b"c` is one
// argument `a bc`. A pair of quotes that forms a whole argument gives an empty
// argument: `a "" b` is three arguments, the second empty. Backslashes stand
// for themselves unless they come before a double quote: there each pair gives
// one backslash, and an odd one left over makes the quote a literal character
// (`a\\\"b` is `a\"b`). quoteArgument (cmdline_quote.h) writes this form.
std::vector<std::string> splitCommandLine(const std::string &commandLine);
