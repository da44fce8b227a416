#include "system/Processrunner.h"

#include <vector>

#include "platform/cmdline_quote.h"
#include "platform/errors.h"
#include "platform/exception.h"

HANDLE startProcess(const std::string &program, const std::string &arguments)
{
    // The program is quoted by the rules that split the child's command line,
    // so that any path that exists comes back as it was given.
    const std::string text = quoteArgument(program) + " " + arguments;
    std::vector<char> commandLine(text.begin(), text.end());
    commandLine.push_back('\0');

    STARTUPINFOA startupInfo{};
    startupInfo.cb = sizeof(STARTUPINFOA);
    PROCESS_INFORMATION processInformation{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startupInfo,
                        &processInformation))
        return invalidProcess;
    // The thread handle serves no caller.
    CloseHandle(processInformation.hThread);
    return processInformation.hProcess;
}

bool runProcessAndWait(const std::string &program, const std::string &arguments, DWORD *exitCode)
{
    const HANDLE process = startProcess(program, arguments);
    if (process == invalidProcess) return false;
    WaitForSingleObject(process, INFINITE);
    if (exitCode) GetExitCodeProcess(process, exitCode);
    CloseHandle(process);
    return true;
}

void throwSystemError(const std::string &message)
{
    // Read first: anything called below may change the last error.
    const DWORD code = GetLastError();
    const std::string text = SysErrorMessage(code);
    throw Exception(message + "\n\r" + text + "\n\r(code: " + std::to_string(static_cast<int>(code)) + ")", code);
}
