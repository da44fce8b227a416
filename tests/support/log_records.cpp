/*
 * Parses launcher log text into timed records and takes the text field out of dialog log lines;
 * messages and the list checks build on records.
 */
#include "tests/support/log_records.h"

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace {

// A record's line begins with its eight-digit time column and a tab.
bool startsRecord(const std::string &line)
{
    if (line.size() < 9 || line[8] != '\t') return false;
    return std::all_of(line.begin(), line.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::vector<Record> records(const std::string &log)
{
    std::vector<Record> out;
    std::istringstream in(log);
    int lineNo = 0;
    for (std::string line; std::getline(in, line); ++lineNo) {
        // The first three lines are the header; the footer line starts with "Log stopped on".
        if (lineNo < 3 || line.rfind("Log stopped on\t", 0) == 0) continue;
        if (startsRecord(line)) {
            // time, thread, file, line, message: the message is after the fourth tab
            std::size_t at = 0;
            for (int tabs = 0; tabs < 4 && at != std::string::npos; ++tabs)
                at = line.find('\t', at == 0 ? 0 : at + 1);
            // atol reads only the leading digits, so "00001234\tT\tf.cpp\t7\thi" gives time 1234
            // and message "hi"; a line with fewer than four tabs keeps the whole line as its
            // message.
            out.push_back({std::atol(line.c_str()), at == std::string::npos ? line : line.substr(at + 1)});
        } else if (!out.empty()) {
            // A line that does not start a record continues the previous message; such lines
            // before the first record are dropped.
            out.back().message += "\n" + line;
        }
    }
    return out;
}

std::vector<std::string> messages(const std::string &log)
{
    std::vector<std::string> out;
    for (const Record &r : records(log))
        out.push_back(r.message);
    return out;
}

bool contains(const std::vector<std::string> &list, const std::string &item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool anyStartsWith(const std::vector<std::string> &list, const std::string &prefix)
{
    return std::any_of(list.begin(), list.end(), [&](const std::string &s) { return s.rfind(prefix, 0) == 0; });
}

std::string jsonText(const std::string &dialog)
{
    std::smatch m;
    // Takes the first "text" value and lets escaped characters such as \" pass inside it; returns
    // empty when there is no such value.
    if (std::regex_search(dialog, m, std::regex("\"text\": \"((?:[^\"\\\\]|\\\\.)*)\""))) return m[1];
    return {};
}
