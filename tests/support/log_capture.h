// Collects the logger's records in memory for one test. The test hands the
// logger no logs directory, so that it opens no file of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

class LogCapture {
public:
    LogCapture();

    // The message column of every record written since construction.
    std::vector<std::string> messages() const;

private:
    std::shared_ptr<std::string> text;
};
