// runInChild without fork: the test program runs the current test again in a
// child process. The parent tells the child, through its environment, which
// call of runInChild to run, what the earlier calls gave, and which
// directories the test made; the child writes the body's text to a file and
// ends at once.
#include "tests/support/child_process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/support/environment.h"

namespace {

const char *const kCallVar = "BRENLOW_CHILD_CALL";         // the call to run, from 0
const char *const kExchangeVar = "BRENLOW_CHILD_EXCHANGE"; // a directory for the files below
const char *const kDirsVar = "BRENLOW_CHILD_DIRS";         // the test's directories, ';' between
const char *const kHistory = "\\history";                  // the earlier calls' results
const char *const kOutput = "\\output";                    // the body's text

// What one test has done so far in this process.
struct TestState {
    const ::testing::TestInfo *test = nullptr;
    int calls = 0;
    int dirs = 0;
    std::vector<ChildResult> results;
    std::vector<std::string> madeDirs;
};

TestState &state()
{
    static TestState current;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (current.test != test) current = TestState{test};
    return current;
}

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Results as "<code> <length>\n<text>" one after the other.
std::string encode(const std::vector<ChildResult> &results)
{
    std::string text;
    for (const ChildResult &r : results)
        text += std::to_string(r.exitCode) + " " + std::to_string(r.output.size()) + "\n" + r.output;
    return text;
}

std::vector<ChildResult> decode(const std::string &text)
{
    std::vector<ChildResult> results;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t eol = text.find('\n', at);
        if (eol == std::string::npos) break;
        std::istringstream head(text.substr(at, eol - at));
        ChildResult r;
        std::size_t length = 0;
        head >> r.exitCode >> length;
        r.output = text.substr(eol + 1, length);
        results.push_back(r);
        at = eol + 1 + length;
    }
    return results;
}

std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= text.size() && !text.empty()) {
        const std::size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return parts;
}

std::string join(const std::vector<std::string> &parts, char separator)
{
    std::string text;
    for (const std::string &p : parts)
        text += (text.empty() ? "" : std::string(1, separator)) + p;
    return text;
}

std::string baseTempDir()
{
    // Taken once: a sandbox points %TEMP% into itself for the programs it runs.
    static const std::string base = [] {
        char temp[MAX_PATH + 1] = {};
        GetTempPathA(sizeof temp, temp);
        return std::string(temp);
    }();
    return base;
}

std::string newDirectory(const std::string &prefix)
{
    static unsigned serial = 0;
    for (;;) {
        const std::string dir =
            baseTempDir() + prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
        if (CreateDirectoryA(dir.c_str(), nullptr)) return dir;
        if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create " + dir);
    }
}

// In the child: the body of the call the parent waits for, then the end.
[[noreturn]] void runBodyAndExit(const std::function<std::string()> &body, const std::string &exchange)
{
    std::string text;
    int code = 0;
    try {
        text = body();
    } catch (...) {
        code = 3;
    }
    writeAll(exchange + kOutput, text);
    std::fflush(nullptr);
    _exit(code);
}

// In the parent: runs this test again in a child told to run call `call`.
ChildResult runAgain(int call, TestState &test)
{
    const std::string exchange = newDirectory("brenlow-child");
    writeAll(exchange + kHistory, encode(test.results));

    char self[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    const std::string filter = std::string(test.test->test_suite_name()) + "." + test.test->name();
    std::string line = "\"" + std::string(self) + "\" --gtest_filter=" + filter;

    setEnv(kCallVar, std::to_string(call));
    setEnv(kExchangeVar, exchange);
    setEnv(kDirsVar, join(test.madeDirs, ';'));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const BOOL started =
        CreateProcessA(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
    unsetEnv(kCallVar);
    unsetEnv(kExchangeVar);
    unsetEnv(kDirsVar);

    ChildResult result;
    if (started) {
        WaitForSingleObject(info.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        // Without the output file the child never reached the body's end.
        if (GetFileAttributesA((exchange + kOutput).c_str()) != INVALID_FILE_ATTRIBUTES) {
            result.exitCode = static_cast<int>(code);
            result.output = readAll(exchange + kOutput);
        }
    }
    DeleteFileA((exchange + kHistory).c_str());
    DeleteFileA((exchange + kOutput).c_str());
    RemoveDirectoryA(exchange.c_str());
    return result;
}

} // namespace

bool inRerunChild()
{
    return getEnv(kCallVar).has_value();
}

ChildResult runInChild(const std::function<std::string()> &body)
{
    TestState &test = state();
    const int call = test.calls++;
    if (inRerunChild()) {
        const int wanted = std::atoi(getEnv(kCallVar)->c_str());
        const std::string exchange = getEnv(kExchangeVar).value_or("");
        if (call == wanted) runBodyAndExit(body, exchange);
        const std::vector<ChildResult> history = decode(readAll(exchange + kHistory));
        return call < static_cast<int>(history.size()) ? history[call] : ChildResult{};
    }
    ChildResult result = runAgain(call, test);
    test.results.push_back(result);
    return result;
}

std::string makeTestDirectory(const std::string &prefix)
{
    TestState &test = state();
    const int rank = test.dirs++;
    if (inRerunChild()) {
        const std::vector<std::string> dirs = split(getEnv(kDirsVar).value_or(""), ';');
        if (rank < static_cast<int>(dirs.size())) return dirs[rank];
        throw std::runtime_error("the child made a directory its parent did not");
    }
    const std::string dir = newDirectory(prefix);
    test.madeDirs.push_back(dir);
    return dir;
}
