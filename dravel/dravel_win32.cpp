// Instances are counted through kernel objects: every instance holds a named
// mutex of its own, "Local\Brenlow.Instance.<process id>", for as long as it
// lives, and a count is the number of running processes whose mutex exists.
// The system destroys the mutex with the last handle to it, so an instance
// that crashed or was killed is never counted afterwards.
#include "dravel/dravel.h"

#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <tlhelp32.h>

namespace {

std::string mutexName(DWORD processId)
{
    return "Local\\Brenlow.Instance." + std::to_string(processId);
}

// This instance's mutex; never closed, so that it lives exactly as long as
// the process. Not inheritable: a child never keeps a dead parent counted.
HANDLE ownInstance = nullptr;

// Serialises the first calls of several threads.
INIT_ONCE registration = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK registerThisInstance(PINIT_ONCE, PVOID, PVOID *)
{
    ownInstance = CreateMutexA(nullptr, FALSE, mutexName(GetCurrentProcessId()).c_str());
    return TRUE;
}

bool isInstance(DWORD processId)
{
    const HANDLE instance = OpenMutexA(SYNCHRONIZE, FALSE, mutexName(processId).c_str());
    if (!instance) return false;
    CloseHandle(instance);
    return true;
}

} // namespace

extern "C" unsigned int getInstanceCount(void)
{
    InitOnceExecuteOnce(&registration, registerThisInstance, nullptr, nullptr);

    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 1; // nothing to count with: this instance is the one known
    unsigned int count = 0;
    bool self = false;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) {
            self = true;
            ++count;
        } else if (isInstance(entry.th32ProcessID)) {
            ++count;
        }
    }
    CloseHandle(snapshot);
    return self ? count : count + 1;
}
