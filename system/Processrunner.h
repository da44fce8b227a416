// Starting child programs, and turning a failed system call into an
// exception.
#pragma once

#include <string>

#include "platform/processes.h"
#include "platform/wintypes.h"

// The handle startProcess returns when the program could not be started.
inline const HANDLE invalidProcess = INVALID_HANDLE_VALUE;

// Starts `program` with `arguments` and returns at once. The command line is
// the program quoted as an argument (quoteArgument), one blank, and the
// arguments verbatim. The
// child inherits the environment and the current directory. Returns the
// process handle, or invalidProcess when the program could not be started.
HANDLE startProcess(const std::string &program, const std::string &arguments);

// Starts the program as startProcess does and waits until it has ended. False
// when it could not be started (*exitCode is then left alone); true once it
// has ended, with its exit code in *exitCode unless that is null.
bool runProcessAndWait(const std::string &program, const std::string &arguments, DWORD *exitCode = nullptr);

// Throws an Exception whose message is the caller's text, the system's text
// for the thread's last error and its code, on three lines separated by a
// line feed and a carriage return: "<message>\n\r<text>\n\r(code: <n>)".
// The exception carries that code.
[[noreturn]] void throwSystemError(const std::string &message);
