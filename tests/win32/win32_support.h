// Helpers of the tests on Windows: scratch directories, running programs with
// a chosen environment, and the product's registry keys cleaned around a test.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// A fresh directory below %TEMP%, removed with everything in it afterwards.
class WinScratchDir {
public:
    WinScratchDir();
    ~WinScratchDir();
    WinScratchDir(const WinScratchDir &) = delete;
    WinScratchDir &operator=(const WinScratchDir &) = delete;
    // Without a trailing backslash.
    const std::string &path() const { return root; }
    std::string operator/(const std::string &name) const { return root + "\\" + name; }

private:
    std::string root;
};

void writeFileText(const std::string &path, const std::string &text);
std::string readFileText(const std::string &path);
bool fileExists(const std::string &path);
void copyFileOrThrow(const std::string &from, const std::string &to);

// A copy of a built program whose manifest no longer asks for UTF-8 as the
// code page (the entry turned into a comment of the same length): it runs
// with the system's ANSI code page, as on Windows before 10 version 1903.
void copyWithoutUtf8CodePage(const std::string &from, const std::string &to);

// UTF-8, the programs' code page, as the system's UTF-16.
std::wstring widen(const std::string &text);

// A started program (with CreateProcessW, as the shell starts programs); Wait gives its exit code, Kill ends it at once, as a crash would.
class Child {
public:
    Child(const std::string &program, const std::vector<std::string> &args);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    DWORD wait();
    void kill();

private:
    HANDLE process = nullptr;
};

// Starts the command line with the standard handles of `startup` (inherited
// when `inheritHandles`), in `directory` (empty: the current one), waits for
// the program and gives its exit code; 1000 + the error when it cannot start.
DWORD runAndWait(std::string commandLine, STARTUPINFOA &startup, bool inheritHandles = false,
                 const std::string &directory = "");

// The built programs' directory (backslashes); see tests/support/sandbox.h.
std::string binDir();

// Removes "Software\Velmora\Orlanix" below HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE of the Wine prefix, on construction and destruction.
class CleanProductKeys {
public:
    CleanProductKeys();
    ~CleanProductKeys();
};
