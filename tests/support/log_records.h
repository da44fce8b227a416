// Reading what the launcher leaves behind: the records of its log file and
// the texts of its dialog log.
#pragma once

#include <string>
#include <vector>

struct Record {
    long time = 0; // milliseconds since the log was created
    std::string message;
};

// The records of a log file, without its header and footer. A message that
// spans several lines is one record.
std::vector<Record> records(const std::string &log);
std::vector<std::string> messages(const std::string &log);

bool contains(const std::vector<std::string> &list, const std::string &item);
bool anyStartsWith(const std::vector<std::string> &list, const std::string &prefix);

// The "text" of a dialog log line, with its JSON escapes as they stand.
std::string jsonText(const std::string &dialog);
