#include "platform/cmdline_quote.h"

namespace {

// Everything a splitter may take for a separator, and the quote itself.
bool needsQuotes(const std::string &argument)
{
    if (argument.empty()) return true;
    for (const char c : argument)
        if (static_cast<unsigned char>(c) <= ' ' || c == '"') return true;
    return false;
}

} // namespace

std::string quoteArgument(const std::string &argument)
{
    if (!needsQuotes(argument)) return argument;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped;
        // anywhere else they stand for themselves.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // Before the closing quote they would escape it: doubled.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string joinArguments(const std::vector<std::string> &arguments)
{
    std::string line;
    for (const std::string &argument : arguments) {
        if (&argument != &arguments.front()) line += ' ';
        line += quoteArgument(argument);
    }
    return line;
}
