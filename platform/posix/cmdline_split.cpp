/*
 * Splits a command line into arguments: characters up to the blank end an argument outside quotes,
 * each double quote toggles quoting and is dropped, and a run of backslashes is counted in full
 * before deciding, since only a following quote changes its meaning.
 */
#include "platform/posix/cmdline_split.h"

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
        // Only separators were left, so trailing blanks add no empty argument.
        if (i == end) break;
        std::string argument;
        bool quoted = false;
        while (i < end && (quoted || !isSeparator(commandLine[i]))) {
            const char c = commandLine[i];
            if (c == '\\') {
                std::string::size_type backslashes = 0;
                while (i < end && commandLine[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < end && commandLine[i] == '"') {
                    // Before a quote, each pair stands for one backslash and an
                    // odd one makes the quote literal.
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(backslashes, '\\');
                }
                // i already stands past the run, and past a literal quote, so the separator test
                // is made again without advancing; for `\\"x"` the pair gives one backslash and
                // the quote opens quoting.
                continue;
            }
            if (c == '"')
                quoted = !quoted;
            else
                argument += c;
            ++i;
        }
        // Pushed even when empty, so `""` yields an empty argument.
        arguments.push_back(std::move(argument));
    }
    return arguments;
}
