// The process-wide diagnostic log: records of five tab-separated columns
// (time, thread, file, line, message) handed to every output.
#pragma once

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "debug/Singleton.h"
#include "platform/datetime.h"
#include "platform/exclusive_file.h"

// Log levels. The level is not written into a record; Bug also sets the
// logger's defect flag.
enum DebugLevel : unsigned char { Info = 1, Error = 2, Bug = 3 };

// One destination of the log. `write` receives one or more complete lines,
// each ending with a line feed.
class DebugOutput {
public:
    virtual ~DebugOutput() = default;
    virtual void write(const char *text) = 0;
};

// The log file "Brenlow.txt": opened (and cut to length 0) by open(), one
// flushed write per record; the first write that fails shows a warning. Once its lock is held, open() keeps the previous
// run's records as "Brenlow.1.txt" (earlier ones as "Brenlow.2.txt" and up).
class FileOutput : public DebugOutput {
public:
    explicit FileOutput(std::string fileName);
    ~FileOutput() override;
    void open();
    void write(const char *text) override;

private:
    std::string fileName;
    ExclusiveFile file;
    // Set by a failed write, which warns once: the rest of the run's records
    // are lost for this file, as with a stream in its failed state.
    bool failed = false;
};

class DebugImpl {
public:
    DebugImpl();
    ~DebugImpl();
    DebugImpl(const DebugImpl &) = delete;
    DebugImpl &operator=(const DebugImpl &) = delete;

    void log(unsigned char level, const char *message, const char *file, int line, const char *function);
    void addOutput(std::unique_ptr<DebugOutput> output);
    void addFileOutput(const char *fileName);

protected:
    void writeHeader(DebugOutput &output);
    void writeFooter();
    void writeToOutputs();
    // Destroys the outputs, then shows the defect dialog when a Bug was logged.
    void shutDown();

private:
    std::vector<std::unique_ptr<DebugOutput>> outputs;
    std::stringstream stream;
    char timeText[12] = {};
    DWORD startTick = 0;
    char threadText[16] = {};
    const char *lastFile = nullptr;
    char lineText[16] = {};
    const char *lastMessage = nullptr;
    bool bugDetected = false;
    TDateTime startTime = 0;
    std::recursive_mutex criticalSection;
};

// Finds the directory of the log file: fills the caller's MAX_PATH buffer and
// returns 0, or returns the system's error code. Where the logs go is the
// program's business, not the logger's.
using LogsDirFinder = LONG (*)(char *buffer);

// The process-wide log. Its file "Brenlow.txt" is opened in the directory the
// finder names when the first record is logged; the program hands the finder
// over before that. Without one the log has no file, only the outputs added
// to it.
class Debug : public DebugImpl, public Singleton<Debug, ConstLongevitySrc<0>, StdSingletonHelper<Debug>> {
public:
    Debug();
    ~Debug() override;

    static void setLogsDirFinder(LogsDirFinder finder);
};

// The log idiom: the pieces are streamed into a local string stream, then the
// text goes to the logger with the caller's file, line and function.
#define DEBUG_LOG(level, pieces)                                                                                       \
    do {                                                                                                               \
        std::ostringstream debugLogText_;                                                                              \
        debugLogText_ << pieces;                                                                                       \
        const std::string debugLogMessage_ = debugLogText_.str();                                                      \
        Debug::instance()->log((level), debugLogMessage_.c_str(), __FILE__, __LINE__, __func__);                       \
    } while (0)
