#include "platform/cmdline_split.h"

namespace {
bool isSeparator(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}
} // namespace

std::vector<std::string> splitCommandLine(const std::string &commandLine)
{
    std::vector<std::string> arguments;
    std::string::size_type i = 0;
    const std::string::size_type end = commandLine.size();
    while (true) {
        while (i < end && isSeparator(commandLine[i]))
            ++i;
        if (i == end) break;
        std::string argument;
        bool quoted = false;
        while (i < end && (quoted || !isSeparator(commandLine[i]))) {
            if (commandLine[i] == '"')
                quoted = !quoted;
            else
                argument += commandLine[i];
            ++i;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}
