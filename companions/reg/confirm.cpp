/*
 * Asks a Yes/No question until an answer starting with y or n arrives. Having no terminal raises
 * RegError, and end of input counts as No.
 */
#include "companions/reg/confirm.h"

#include <unistd.h>

#include <iostream>

#include "companions/reg/reg_error.h"

bool confirm(const std::string &question, const std::string &whenNoTerminal)
{
    if (!isatty(STDIN_FILENO)) throw RegError(whenNoTerminal);
    for (;;) {
        std::cout << question << " (Yes/No)? " << std::flush;
        std::string answer;
        if (!std::getline(std::cin, answer)) return false;
        // Only the first character counts, in either case: "yes" and "Yep" are yes, while an empty
        // or other answer asks again.
        if (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) return true;
        if (!answer.empty() && (answer[0] == 'n' || answer[0] == 'N')) return false;
    }
}
