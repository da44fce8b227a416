// The log's header, record and footer layout, its lock, and the defect dialog.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <filesystem>

#include "debug/Debugimpl.h"
#include "platform/threads.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#ifndef _WIN32
#include <fcntl.h>

#include <stdexcept>

#include "tests/support/system_call_faults.h"
#endif

namespace {

// Collects what the logger hands to its output.
class CaptureOutput : public DebugOutput {
public:
    explicit CaptureOutput(std::vector<std::string> &writes) : writes(writes) {}
    void write(const char *text) override { writes.emplace_back(text); }

private:
    std::vector<std::string> &writes;
};

std::vector<std::string> splitFields(const std::string &line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    return fields;
}

} // namespace

TEST(DebugLog, HeaderThenRecordsInFiveColumns)
{
    std::vector<std::string> writes;
    DebugImpl log;
    log.addOutput(std::make_unique<CaptureOutput>(writes));
    log.log(Info, "first", "launcher/Brenlow.cpp", 68, "WinMain");
    log.log(Error, "second\nspans two lines", "launcher/Brenlow.cpp", 7, "WinMain");
    log.log(Info, nullptr, nullptr, 123456, "f");

    ASSERT_EQ(writes.size(), 4u); // header, then one write per record
    const std::string &header = writes[0];
    EXPECT_TRUE(std::regex_match(header, std::regex("Compiled on\t[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} @ "
                                                    "[0-9]{2}:[0-9]{2}:[0-9]{2}\n"
                                                    "Log started on\t[^\n]+\n"
                                                    "Time\tThread\tFile\tLine\tMessage\n")))
        << header;

    char hexThread[16];
    std::snprintf(hexThread, sizeof hexThread, "%04x", static_cast<unsigned>(GetCurrentThreadId()));
    auto fields = splitFields(writes[1]);
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_TRUE(std::regex_match(fields[0], std::regex("[0-9]{8}"))) << fields[0];
    EXPECT_LT(std::stoi(fields[0]), 1000); // milliseconds since the logger was made
    EXPECT_EQ(fields[1], hexThread);
    EXPECT_EQ(fields[2], "launcher/Brenlow.cpp");
    EXPECT_EQ(fields[3], "   68");
    EXPECT_EQ(fields[4], "first\n");

    // A message with a line break is written unchanged; the level shows nowhere.
    fields = splitFields(writes[2]);
    EXPECT_EQ(fields[3], "    7");
    EXPECT_EQ(fields[4], "second\nspans two lines\n");

    // Null texts become "?"; a wide line number takes more room.
    fields = splitFields(writes[3]);
    EXPECT_EQ(fields[2], "?");
    EXPECT_EQ(fields[3], "123456");
    EXPECT_EQ(fields[4], "?\n");
}

TEST(DebugLog, RecordsOfManyThreadsNeverInterleave)
{
    std::vector<std::string> writes;
    DebugImpl log;
    log.addOutput(std::make_unique<CaptureOutput>(writes));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log] {
            for (int i = 0; i < 200; ++i)
                log.log(Info, "a record of its own", "f.cpp", i, "f");
        });
    for (auto &thread : threads)
        thread.join();
    ASSERT_EQ(writes.size(), 1u + 4 * 200);
    for (std::size_t i = 1; i < writes.size(); ++i)
        ASSERT_TRUE(
            std::regex_match(writes[i], std::regex("[0-9]{8}\t[0-9a-f]{4,}\tf.cpp\t *[0-9]+\ta record of its own\n")))
            << writes[i];
}

// A record logged while there is no output is gone: it is neither held back
// for an output added later nor mixed into that output's header.
TEST(DebugLog, WithoutOutputsRecordsAreDropped)
{
    std::vector<std::string> writes;
    DebugImpl log;
    log.log(Info, "nobody listens", "f.cpp", 1, "f");
    log.addOutput(std::make_unique<CaptureOutput>(writes));
    log.log(Info, "heard", "f.cpp", 2, "f");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].rfind("Compiled on\t", 0), 0u) << writes[0];
    EXPECT_EQ(writes[0].find("nobody listens"), std::string::npos) << writes[0];
    EXPECT_EQ(splitFields(writes[1]).back(), "heard\n");
}

// One record captured in memory needs no registry, no documents folder and no
// dialog: until the program hands over a logs directory finder, the log opens
// no file of its own. Whatever the log touched would land in `dir`.
TEST(DebugLog, OneRecordCapturedWithNothingAroundIt)
{
    const std::string dir = makeTestDirectory("debug-alone");
    const ChildResult child = runInChild([dir] {
#ifndef _WIN32
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", dir.c_str(), 1);
        setenv("BRENLOW_HKLM", (dir + "/machine.db").c_str(), 1);
        setenv("BRENLOW_HKCU", (dir + "/user.db").c_str(), 1);
        setenv("BRENLOW_DIALOG_LOG", (dir + "/dialogs.jsonl").c_str(), 1);
#endif
        std::vector<std::string> writes;
        Debug::instance()->addOutput(std::make_unique<CaptureOutput>(writes));
        DEBUG_LOG(Info, "alone " << 1);
        destroyAll();
        return writes.size() == 3 ? splitFields(writes[1]).back() : "writes: " + std::to_string(writes.size());
    });
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, "alone 1\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// The whole logger in a process of its own: the log file in the directory the
// finder names, the footer at exit, and the defect dialog once.
class DebugLifetime : public ::testing::Test {
protected:
    std::string read(const std::string &name) { return box.readFile(box.documentsDir() + "/" + name); }
    std::string dialogs() { return box.readFile(box.root() + "/dialogs.jsonl"); }

    // Runs `body` in a sandbox: the log in its documents folder (the user's on
    // Windows, emptied of the log), and the dialogs answered from an empty
    // script and logged.
    ChildResult inSandbox(const std::function<void()> &body)
    {
        logsDir = box.documentsDir();
        return runInChild([body] {
            Debug::setLogsDirFinder([](char *buffer) -> LONG {
                std::snprintf(buffer, MAX_PATH, "%s", logsDir.c_str());
                return 0;
            });
            body();
            return std::string();
        });
    }

    Sandbox box;
    static std::string logsDir;
};

std::string DebugLifetime::logsDir;

TEST_F(DebugLifetime, LogFileHasHeaderRecordsAndFooter)
{
    const ChildResult child =
        inSandbox([] {
            DEBUG_LOG(Info, "Command line: "
                                << "-q");
            DEBUG_LOG(Error, "failed " << 5);
            destroyAll();
        });
    ASSERT_EQ(child.exitCode, 0);
    const std::string text = read("Brenlow.txt");
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u) << text;
    EXPECT_EQ(lines[0].rfind("Compiled on\t", 0), 0u);
    EXPECT_EQ(lines[1].rfind("Log started on\t", 0), 0u);
    EXPECT_EQ(lines[2], "Time\tThread\tFile\tLine\tMessage");
    EXPECT_EQ(splitFields(lines[3]).at(4), "Command line: -q");
    EXPECT_EQ(splitFields(lines[3]).at(2), "tests/unit/Debugimpl_test.cpp"); // no build machine path
    EXPECT_EQ(splitFields(lines[4]).at(4), "failed 5");
    EXPECT_EQ(lines[5].rfind("Log stopped on\t", 0), 0u);
    EXPECT_EQ(dialogs(), ""); // no defect, no dialog
}

TEST_F(DebugLifetime, DefectDialogOnceAfterTheFileIsClosed)
{
    const ChildResult child = inSandbox([] {
        DEBUG_LOG(Bug, "first defect");
        DEBUG_LOG(Info, "ordinary");
        DEBUG_LOG(Bug, "second defect");
        destroyAll();
    });
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_EQ(dialogs(),
              "{\"type\": \"error\", \"caption\": \"BUG DETECTED!!!\", \"text\": \"Congratulations, you have "
              "discovered a BUG!\\nPlease refer to file Readme.txt for further information.\", \"buttons\": "
              "[\"ok\"], \"answer\": \"close\"}\n");
    EXPECT_NE(read("Brenlow.txt").find("Log stopped on\t"), std::string::npos);
}

TEST_F(DebugLifetime, RunWithoutLogCallLeavesEarlierFileAlone)
{
    box.writeFile(box.documentsDir() + "/Brenlow.txt", "earlier run\n");
    const ChildResult child = inSandbox([] { destroyAll(); });
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_EQ(read("Brenlow.txt"), "earlier run\n");
}

// The first record empties the file; what it held before is the previous
// run's, kept whole as generation 1, even where it was longer than the new.
TEST_F(DebugLifetime, FirstRecordEmptiesTheFileAndKeepsThePreviousRun)
{
    const std::string earlier = "earlier run\n" + std::string(5000, 'e') + "\n";
    box.writeFile(box.documentsDir() + "/Brenlow.txt", earlier);
    box.writeFile(box.documentsDir() + "/Brenlow.1.txt", "the run before\n");
    const ChildResult child = inSandbox([] {
        DEBUG_LOG(Info, "this run");
        destroyAll();
    });
    ASSERT_EQ(child.exitCode, 0);
    const std::string text = read("Brenlow.txt");
    EXPECT_EQ(text.rfind("Compiled on\t", 0), 0u) << text;
    EXPECT_EQ(text.find("earlier run"), std::string::npos) << text;
    EXPECT_EQ(text.find('e' + std::string(100, 'e')), std::string::npos);
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1).rfind("Log stopped on\t", 0), 0u) << text;
    EXPECT_EQ(read("Brenlow.1.txt"), earlier);
    EXPECT_EQ(read("Brenlow.2.txt"), "the run before\n");
}

TEST_F(DebugLifetime, UnwritableLogFileWarnsOnceAndLogsNothing)
{
    // A directory in the file's place cannot be opened for writing.
    // (A child that runs this test again finds the directory made.)
    std::filesystem::create_directory(box.documentsDir() + "/Brenlow.txt");
    ASSERT_TRUE(std::filesystem::is_directory(box.documentsDir() + "/Brenlow.txt"));
    const ChildResult child = inSandbox([] {
        DEBUG_LOG(Info, "one");
        DEBUG_LOG(Info, "two");
        destroyAll();
    });
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_EQ(dialogs(),
              "{\"type\": \"warning\", \"caption\": \"WARNING\", \"text\": \"The log file Brenlow.txt will not be "
              "created.\\nReason: Log file can not be opened for writing.\", \"buttons\": [\"ok\"], \"answer\": "
              "\"close\"}\n");
}

#ifndef _WIN32
// The disk fills while the log is written: the records before stay whole, the
// run goes on to its end, and the user is told once, as for a log file that
// cannot be opened. With no room at all the file stays empty, and says so.
struct FullDiskCase {
    const char *name;
    int recordsBefore; // records written while there is room
    std::size_t room;  // bytes the disk then takes: part of the next record
};

class LogOnAFullDisk : public DebugLifetime, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(LogOnAFullDisk, KeepsWhatWasWrittenAndWarnsOnce)
{
    const FullDiskCase disk = GetParam();
    const std::string logsDir = box.documentsDir();
    const ChildResult child = inSandbox([disk, logsDir] {
        SystemCallFaults faults;
        if (disk.recordsBefore == 0) faults.fillDisk(logsDir, disk.room);
        for (int i = 0; i < disk.recordsBefore; ++i)
            DEBUG_LOG(Info, "before " << i);
        if (disk.recordsBefore > 0) faults.fillDisk(logsDir, disk.room);
        DEBUG_LOG(Info, "cut short");
        DEBUG_LOG(Info, "after");
        if (SystemCallFaults::refusedWrites() == 0) throw std::runtime_error("the disk never filled");
        destroyAll();
    });
    ASSERT_EQ(child.exitCode, 0);
    const std::string text = read("Brenlow.txt");
    if (disk.recordsBefore == 0) {
        EXPECT_EQ(text, "");
    } else {
        EXPECT_EQ(text.rfind("Compiled on\t", 0), 0u) << text;
        for (int i = 0; i < disk.recordsBefore; ++i) {
            EXPECT_NE(text.find("before " + std::to_string(i) + "\n"), std::string::npos) << text;
        }
        // Of the record the disk cut, what fitted and no more.
        const std::string cut = text.substr(text.rfind("before " + std::to_string(disk.recordsBefore - 1) + "\n"));
        EXPECT_EQ(cut.size(), std::string("before 0\n").size() + disk.room) << text;
    }
    EXPECT_EQ(text.find("after"), std::string::npos) << text;
    EXPECT_EQ(text.find("Log stopped on"), std::string::npos) << text;
    EXPECT_EQ(dialogs(),
              "{\"type\": \"warning\", \"caption\": \"WARNING\", \"text\": \"The log file Brenlow.txt will not "
              "be complete.\\nReason: Log file can not be written. There is not enough space on the disk.\", "
              "\"buttons\": [\"ok\"], \"answer\": \"close\"}\n");
}

INSTANTIATE_TEST_SUITE_P(DebugLifetime, LogOnAFullDisk,
                         ::testing::Values(FullDiskCase{"FullFromTheStart", 0, 0},
                                           FullDiskCase{"FillsInARecord", 2, 7}),
                         [](const auto &info) { return std::string(info.param.name); });

// A log file that the system refuses to open for this user, as root too.
TEST_F(DebugLifetime, LogFileTheSystemRefusesWarnsOnceAndTheRunGoesOn)
{
    box.writeFile(box.documentsDir() + "/Brenlow.txt", "kept\n");
    const ChildResult child = inSandbox([] {
        SystemCallFaults faults;
        systemCalls.open = [](const char *path, int flags, mode_t mode) {
            const std::string name = path;
            if (name.size() >= 12 && name.compare(name.size() - 12, 12, "/Brenlow.txt") == 0) {
                errno = EACCES;
                return -1;
            }
            return ::open(path, flags, mode);
        };
        DEBUG_LOG(Info, "one");
        DEBUG_LOG(Info, "two");
        destroyAll();
    });
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_EQ(read("Brenlow.txt"), "kept\n");
    EXPECT_EQ(dialogs(),
              "{\"type\": \"warning\", \"caption\": \"WARNING\", \"text\": \"The log file Brenlow.txt will not be "
              "created.\\nReason: Log file can not be opened for writing.\", \"buttons\": [\"ok\"], \"answer\": "
              "\"close\"}\n");
}
#endif
