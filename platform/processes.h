// Child processes: creation, waiting and exit codes, with the Windows call
// shapes.
#pragma once

#include "platform/wintypes.h"

// The exit code of a child that a signal ended: this base with the signal
// number, an error status that no program's own exit code (0 to 255) can be.
constexpr DWORD EXIT_CODE_SIGNAL_BASE = 0xC0000000;

#ifndef _WIN32
struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD STILL_ACTIVE = 259;

// Starts a program, never through a shell. The program is `applicationName`,
// or else the first argument of `commandLine`; the command line is split into
// the child's arguments by the rules of ParamStr (white space outside double
// quotes separates, the quotes are removed). A program named without a
// directory is taken from the current directory when it is there, otherwise
// it is searched along $PATH. The child gets the launcher's environment (or
// `environment`, a block of "NAME=value" strings ended by an empty one), the
// launcher's current directory (or `currentDirectory`), standard input,
// output and error, and no other open file. A program that cannot be executed
// makes the call fail with its code (2, 3, 5, 193 ...).
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, void *processAttributes, void *threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, void *environment, LPCSTR currentDirectory,
                    STARTUPINFOA *startupInfo, PROCESS_INFORMATION *processInformation);

// Waits until the process (or thread) has ended, at most `milliseconds`
// (INFINITE: no limit). WAIT_OBJECT_0 once it has ended, WAIT_TIMEOUT (258)
// while it runs, WAIT_FAILED on a bad handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// The exit status of an ended process, STILL_ACTIVE while it runs, and
// EXIT_CODE_SIGNAL_BASE + the signal number when a signal ended it.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

// Releases a process or thread handle. The child runs on; once it ends it is
// reaped in the background, so it never stays behind as a zombie.
BOOL CloseHandle(HANDLE handle);
#endif // the system declares the structures and calls above on Windows
