#include "debug/Debugimpl.h"

#include <cstdio>
#include <cstring>

#include "debug/Loggenerations.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/threads.h"

namespace {

const char *const kPlaceholder = "?";
const char *const kBugCaption = "BUG DETECTED!!!";
const char *const kBugText =
    "Congratulations, you have discovered a BUG!\nPlease refer to file Readme.txt for further information.";
const char *const kLogFileName = "Brenlow.txt";
const char *const kWarningFormat = "The log file %s will not be created.\nReason: %s";
const char *const kWarningCaption = "WARNING";
const char *const kCannotOpen = "Log file can not be opened for writing.";
const char *const kRefused = "Log file is not followed or emptied: it is ";
const char *const kNotOpened = "Log file has not been opened.";
// A log file that stops taking records part-way (a full disk, a device gone)
// is told once, as one that cannot be opened is.
const char *const kIncompleteFormat = "The log file %s will not be complete.\nReason: %s";
const char *const kCannotWrite = "Log file can not be written.";
// When the logging unit was compiled, in the compiler's own forms
// ("Mar  7 2011" and "09:41:05").
const char *const kCompileDate = __DATE__;
const char *const kCompileTime = __TIME__;

// Set by the program before its first record; read once, when the log is
// created.
LogsDirFinder logsDirFinder = nullptr;

// RAII for the logger's lock, so that it is released on every way out.
using Lock = std::lock_guard<std::recursive_mutex>;

// The warning about the log file: the bare file name (not the path) and why.
void warnAboutLogFile(const char *format, const std::string &reason)
{
    const int size = std::snprintf(nullptr, 0, format, kLogFileName, reason.c_str());
    std::string text(static_cast<std::size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, format, kLogFileName, reason.c_str());
    MessageBoxA(nullptr, text.c_str(), kWarningCaption, MB_OK | MB_ICONWARNING);
}

} // namespace

// ---- FileOutput ----

FileOutput::FileOutput(std::string fileName) : fileName(std::move(fileName)) {}

FileOutput::~FileOutput()
{
    file.close();
}

namespace {

// The previous run's records become generation 1. This runs only while the
// lock on the log file is held, so an instance that cannot have the file
// never touches the generations of the one that has it.
void keepPreviousRun(const std::string &fileName, const std::string &records)
{
    if (records.empty()) return;
    shiftLogGenerations(fileName);
    ExclusiveFile generation;
    if (generation.open(logGenerationName(fileName, 1))) generation.write(records.data(), records.size());
}

} // namespace

void FileOutput::open()
{
    if (file.open(fileName, [this](const std::string &records) { keepPreviousRun(fileName, records); })) return;
    const DWORD code = GetLastError();
    // A name that was refused for what it is says so: in a folder that others
    // can write to, someone may have put it there to redirect the log.
    if (!file.refusal().empty()) throw Exception(std::string(kRefused) + file.refusal() + ".", code);
    throw Exception(kCannotOpen, code);
}

void FileOutput::write(const char *text)
{
    if (!file.isOpen()) throw Exception(kNotOpened);
    if (failed) return;
    if (file.write(text, std::strlen(text))) return;
    // The records written so far stay; the rest of the run's are lost for
    // this file, and the user hears of it once.
    failed = true;
    const std::string detail = SysErrorMessage(GetLastError());
    warnAboutLogFile(kIncompleteFormat, detail.empty() ? kCannotWrite : std::string(kCannotWrite) + " " + detail);
}

// ---- DebugImpl ----

DebugImpl::DebugImpl()
{
    startTime = Now();
    startTick = GetTickCount();
}

DebugImpl::~DebugImpl() = default;

void DebugImpl::log(unsigned char level, const char *message, const char *file, int line, const char * /*function*/)
{
    Lock lock(criticalSection);
    if (level == Bug) bugDetected = true;

    const DWORD elapsed = GetTickCount() - startTick;
    std::snprintf(timeText, sizeof timeText, "%08d", static_cast<int>(elapsed));
    stream << timeText << '\t';
    std::snprintf(threadText, sizeof threadText, "%04x", static_cast<unsigned int>(GetCurrentThreadId()));
    stream << threadText << '\t';
    lastFile = file ? file : kPlaceholder;
    stream << lastFile << '\t';
    std::snprintf(lineText, sizeof lineText, "%5d", line);
    stream << lineText << '\t';
    lastMessage = message ? message : kPlaceholder;
    stream << lastMessage << '\n';
    writeToOutputs();
}

void DebugImpl::addOutput(std::unique_ptr<DebugOutput> output)
{
    outputs.push_back(std::move(output));
    writeHeader(*outputs.back());
}

void DebugImpl::addFileOutput(const char *fileName)
{
    auto output = std::make_unique<FileOutput>(fileName);
    output->open();
    addOutput(std::move(output));
}

void DebugImpl::writeHeader(DebugOutput &output)
{
    Lock lock(criticalSection);
    stream << "Compiled on\t" << kCompileDate << " @ " << kCompileTime << '\n';
    stream << "Log started on\t" << DateTimeToStr(startTime) << '\n';
    stream << "Time\tThread\tFile\tLine\tMessage\n";
    const std::string text = stream.str();
    stream.str(std::string());
    output.write(text.c_str());
}

void DebugImpl::writeFooter()
{
    Lock lock(criticalSection);
    stream << "Log stopped on\t" << DateTimeToStr(Now()) << '\n';
    writeToOutputs();
}

void DebugImpl::writeToOutputs()
{
    const std::string text = stream.str();
    // Emptied before the hand-over, so that an output that raises leaves no
    // half record behind for the next one.
    stream.str(std::string());
    for (const auto &output : outputs)
        output->write(text.c_str());
}

void DebugImpl::shutDown()
{
    writeFooter();
    outputs.clear();
    if (bugDetected) MessageBoxA(nullptr, kBugText, kBugCaption, MB_OK | MB_ICONERROR);
}

// ---- Debug ----

void Debug::setLogsDirFinder(LogsDirFinder finder)
{
    logsDirFinder = finder;
}

Debug::Debug()
{
    if (!logsDirFinder) return;
    char *reason = nullptr;
    try {
        char buffer[MAX_PATH] = {};
        const LONG code = logsDirFinder(buffer);
        if (code != 0) {
            FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                           static_cast<DWORD>(code), 0x400, reinterpret_cast<LPSTR>(&reason), 0, nullptr);
            throw Exception(reason ? reason : "", static_cast<DWORD>(code));
        }
        const std::string path = ensureTrailingBackslash(buffer) + kLogFileName;
        addFileOutput(path.c_str());
    } catch (const Exception &e) {
        // A log file held by another instance is no failure to tell: that
        // instance is running, and this one ends with its own message or
        // runs without a log.
        if (e.Code == ERROR_SHARING_VIOLATION) {
            LocalFree(reason);
            return;
        }
        warnAboutLogFile(kWarningFormat, e.Message);
        LocalFree(reason);
    }
}

Debug::~Debug()
{
    shutDown();
}
