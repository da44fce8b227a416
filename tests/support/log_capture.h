// Collects the logger's records in memory for one test. The logger's own
// file goes into a scratch directory (an empty user hive, the documents
// folder pointed there) and no dialog is shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

class LogCapture {
public:
    // `directory` receives the hives and the log file.
    explicit LogCapture(const std::string &directory);

    // The message column of every record written since construction.
    std::vector<std::string> messages() const;

private:
    std::shared_ptr<std::string> text;
};
