// Yes/No questions on the terminal, as reg asks before overwriting or
// deleting without /f.
#pragma once

#include <string>

// Asks `question` on standard output and reads the answer from the terminal.
// Without a terminal on standard input nobody can answer: throws RegError
// with `whenNoTerminal`.
bool confirm(const std::string &question, const std::string &whenNoTerminal);
