// What needs Wine's display (an X server; check-windows runs these under
// Xvfb): the consoles. A windowed companion started from a console prints to
// it, and keeps the pipe it was given instead when there is one.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/win32/win32_support.h"

namespace {

// The first `count` lines of the console's screen, without trailing blanks.
std::vector<std::string> screenLines(HANDLE console, int count)
{
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    GetConsoleScreenBufferInfo(console, &screen);
    std::vector<std::string> lines;
    for (SHORT y = 0; y < count; ++y) {
        std::string line(screen.dwSize.X, ' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterA(console, line.data(), screen.dwSize.X, COORD{0, y}, &read);
        line.resize(read);
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

// Runs Orlanix.exe with the standard handles given (none: as a command prompt
// starts a windowed program) and waits for it.
DWORD runOrlanix(HANDLE output)
{
    STARTUPINFOA startup{};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    return runAndWait("\"" + binDir() + "\\Orlanix.exe\" --no-logs \"two words\"", startup, output != nullptr);
}

} // namespace

TEST(Win32Display, WindowedCompanionPrintsToTheConsoleItIsStartedFrom)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "Wine's consoles need an X display";
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    const HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE);

    ASSERT_EQ(runOrlanix(nullptr), 0u);
    const std::vector<std::string> expected = {"Orlanix started with 2 argument(s)", "  [1] --no-logs",
                                               "  [2] two words", "Orlanix ended with exit code 0", ""};
    EXPECT_EQ(screenLines(console, 5), expected);

    // Given a pipe, it writes there and leaves the console alone.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    EXPECT_EQ(runOrlanix(writeEnd), 0u);
    CloseHandle(writeEnd);
    std::string piped;
    char chunk[256];
    DWORD got = 0;
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
        piped.append(chunk, got);
    CloseHandle(readEnd);
    EXPECT_EQ(piped.rfind("Orlanix started with 2 argument(s)", 0), 0u) << piped;
    EXPECT_EQ(screenLines(console, 5), expected) << "nothing more on the console";
    CloseHandle(console);
}
