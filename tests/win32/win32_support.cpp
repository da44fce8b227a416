/*
 * Test helpers for Windows. WinScratchDir makes a uniquely named directory under the temp path and
 * removes its whole tree when destroyed. The file helpers read and write bytes unchanged. Child
 * starts a program with CreateProcessW and, if it is still running at destruction, terminates it
 * before closing its handle. runAndWait starts a command line and blocks until the program exits.
 * CleanProductKeys deletes the product keys both on construction and on destruction.
 */
#include "tests/win32/win32_support.h"
#include "tests/support/cleanup_win32.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/registry.h"
#include "platform/win32/wide.h"

namespace {

// An argument is quoted only when it is empty or holds a space, tab or quote; inner quotes become
// \" and backslashes stay as they are, so a b"c becomes "a b\"c".
std::string quoted(const std::string &arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    for (char c : arg)
        out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out + "\"";
}

} // namespace

WinScratchDir::WinScratchDir()
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // The serial is shared by every instance in the process, so each attempt tries a new name; the
    // loop retries only while the name already exists.
    static int serial = 0;
    for (;;) {
        root = std::string(temp) + "brenlow-test-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(++serial);
        if (CreateDirectoryA(root.c_str(), nullptr)) return;
        if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create " + root);
    }
}

WinScratchDir::~WinScratchDir()
{
    removeTree(root);
}

void writeFileText(const std::string &path, const std::string &text)
{
    // Binary mode stops CRLF translation, so the file gets exactly the bytes of text.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened yields an empty string instead of an error.
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void copyFileOrThrow(const std::string &from, const std::string &to)
{
    // FALSE lets the copy overwrite an existing target.
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) throw std::runtime_error("cannot copy " + from + " to " + to);
}

void copyWithoutUtf8CodePage(const std::string &from, const std::string &to)
{
    std::string program = readFileText(from);
    const std::size_t begin = program.find("<activeCodePage");
    const std::string closing = "</activeCodePage>";
    const std::size_t end = program.find(closing, begin);
    if (begin == std::string::npos || end == std::string::npos)
        throw std::runtime_error(from + " has no code page in its manifest");
    const std::size_t length = end + closing.size() - begin;
    // The comment is exactly as long as the element: 4 + (length - 7) + 3 = length, so a 60-byte
    // element becomes <!-- plus 53 spaces plus -->, and the file keeps its size and offsets.
    program.replace(begin, length, "<!--" + std::string(length - 7, ' ') + "-->");
    writeFileText(to, program);
}

std::wstring widen(const std::string &text)
{
    return utf8ToWide(text);
}

Child::Child(const std::string &program, const std::vector<std::string> &args)
{
    std::string line = quoted(program);
    for (const std::string &arg : args)
        line += " " + quoted(arg);
    // CreateProcessW may write into the command line, so it gets this writable local buffer
    // through data().
    std::wstring wideLine = widen(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(widen(program).c_str(), wideLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        throw std::runtime_error("cannot start " + program + ": " + std::to_string(GetLastError()));
    // Only the process handle is needed later, by wait and kill.
    CloseHandle(info.hThread);
    process = info.hProcess;
}

Child::~Child()
{
    kill();
    CloseHandle(process);
}

DWORD Child::wait()
{
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
}

void Child::kill()
{
    DWORD code = 0;
    // Only a running process is terminated, with exit code 99; the wait makes sure it has ended
    // before the handle is closed.
    if (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE) {
        TerminateProcess(process, 99);
        WaitForSingleObject(process, INFINITE);
    }
}

DWORD runAndWait(std::string commandLine, STARTUPINFOA &startup, bool inheritHandles, const std::string &directory)
{
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, inheritHandles, 0, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, &info))
        return 1000 + GetLastError();
    CloseHandle(info.hThread);
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    return code;
}

CleanProductKeys::CleanProductKeys()
{
    // Deleting the keys here as well removes any left behind by an earlier test that did not
    // finish.
    deleteProductKeys();
}
CleanProductKeys::~CleanProductKeys()
{
    deleteProductKeys();
}
