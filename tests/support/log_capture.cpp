/*
 * Captures logger output for a test: the constructor adds an output to the Debug singleton that
 * appends each written piece to a string shared through a shared_ptr. messages then splits that
 * string into lines and keeps each record's message column.
 */
#include "tests/support/log_capture.h"

#include <sstream>

#include "debug/Debugimpl.h"

namespace {

class MemoryOutput : public DebugOutput {
public:
    explicit MemoryOutput(std::shared_ptr<std::string> text) : text(std::move(text)) {}
    void write(const char *piece) override { *text += piece; }

private:
    std::shared_ptr<std::string> text;
};

} // namespace

LogCapture::LogCapture() : text(std::make_shared<std::string>())
{
    Debug::instance()->addOutput(std::make_unique<MemoryOutput>(text));
}

std::vector<std::string> LogCapture::messages() const
{
    // A record is five tab-separated columns; of the header lines only the
    // column titles have as many.
    std::vector<std::string> result;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        // Skips the column-title line, which also has four tabs.
        if (line.rfind("Time\t", 0) == 0) continue;
        std::string::size_type pos = 0;
        int tabs = 0;
        while (tabs < 4 && (pos = line.find('\t', pos)) != std::string::npos) {
            ++pos;
            ++tabs;
        }
        // Lines with fewer than four tabs are dropped; e.g. "12\tmain\ta.cpp\t40\thello" gives
        // "hello".
        if (tabs == 4) result.push_back(line.substr(pos));
    }
    return result;
}
