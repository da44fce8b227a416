// Child processes over posix_spawn and pidfds.
//
// glibc's posix_spawn runs the child in a vfork-like clone and returns the
// error of a failed exec to the parent, so a program that cannot run makes
// CreateProcessA fail with its code, and glibc reaps that child itself.
#include "platform/processes.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/cmdline_split.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/posix/path_errors.h"
#include "platform/posix/system_calls.h"

extern char **environ;

namespace {

// A started child, shared by its process and thread handles.
struct Child {
    pid_t pid = -1;
    int pidfd = -1; // -1 where the kernel has no pidfds: waits then poll waitpid
    bool reaped = false;
    DWORD exitCode = STILL_ACTIVE;

    ~Child()
    {
        if (!reaped && !reap(WNOHANG)) {
            // The last handle went while the child runs: a detached waiter
            // reaps it when it ends. At our own exit the child passes to init,
            // which reaps it instead.
            const pid_t running = pid;
            try {
                std::thread([running] {
                    int status;
                    while (waitpid(running, &status, 0) < 0 && errno == EINTR) {
                    }
                }).detach();
            } catch (const std::exception &) {
            }
        }
        if (pidfd >= 0) close(pidfd);
    }

    // Collects the child's status; false when it still runs (WNOHANG).
    bool reap(int options)
    {
        if (reaped) return true;
        int status = 0;
        pid_t result;
        do {
            result = waitpid(pid, &status, options);
        } while (result < 0 && errno == EINTR);
        if (result == 0) return false;
        reaped = true;
        if (result < 0)
            exitCode = EXIT_CODE_SIGNAL_BASE; // reaped elsewhere: the status is lost
        else if (WIFEXITED(status))
            exitCode = static_cast<DWORD>(WEXITSTATUS(status));
        else
            exitCode = EXIT_CODE_SIGNAL_BASE | static_cast<DWORD>(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return true;
    }
};

constexpr std::uint32_t processMagic = 0x50726f63; // marks a live handle

struct ProcessHandle {
    std::uint32_t magic = processMagic;
    std::shared_ptr<Child> child;
};

ProcessHandle *processHandle(HANDLE handle)
{
    auto *object = static_cast<ProcessHandle *>(handle);
    if (object == nullptr || handle == INVALID_HANDLE_VALUE || object->magic != processMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// The "NAME=value" strings of an environment block.
std::vector<std::string> environmentStrings(const char *block)
{
    std::vector<std::string> strings;
    for (const char *entry = block; *entry; entry += strings.back().size() + 1)
        strings.emplace_back(entry);
    return strings;
}

std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> result;
    for (std::string &s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Spawn options: default signal handling and an empty signal mask in the
// child, its own directory when asked, and no open file but 0, 1 and 2.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;

    explicit SpawnSetup(const std::string &directory)
    {
        posix_spawnattr_init(&attributes);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        posix_spawn_file_actions_init(&actions);
        if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

} // namespace

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, void *, void *, BOOL, DWORD, void *environment,
                    LPCSTR currentDirectory, STARTUPINFOA *, PROCESS_INFORMATION *processInformation)
{
    std::vector<std::string> arguments = splitCommandLine(commandLine ? commandLine : "");
    if (applicationName && arguments.empty()) arguments.emplace_back(applicationName);
    if (arguments.empty() || processInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string program = toHostPath(applicationName ? applicationName : arguments.front());
    const std::string directory = currentDirectory ? toHostPath(currentDirectory) : std::string();

    // A bare name is the file in the (child's) current directory when there is
    // one, as Windows looks there before the search path.
    bool searchPath = false;
    if (program.find('/') == std::string::npos) {
        struct stat st;
        const std::string local = (directory.empty() ? std::string(".") : directory) + "/" + program;
        if (stat(local.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            program = local;
        else
            searchPath = true;
    }

    std::vector<char *> argv = pointers(arguments);
    std::vector<std::string> ownEnvironment;
    std::vector<char *> envp;
    if (environment) {
        ownEnvironment = environmentStrings(static_cast<const char *>(environment));
        envp = pointers(ownEnvironment);
    }
    char **childEnvironment = environment ? envp.data() : environ;

    SpawnSetup setup(directory);
    pid_t pid = -1;
    const int err = searchPath ? systemCalls.posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                                          argv.data(), childEnvironment)
                               : systemCalls.posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                                         argv.data(), childEnvironment);
    if (err != 0) {
        if (searchPath)
            SetLastErrorFromErrno(err);
        else
            setLastErrorForPath(err, program);
        return FALSE;
    }

    auto child = std::make_shared<Child>();
    child->pid = pid;
    child->pidfd = openPidfd(pid);
    processInformation->hProcess = new ProcessHandle{processMagic, child};
    processInformation->hThread = new ProcessHandle{processMagic, child};
    processInformation->dwProcessId = static_cast<DWORD>(pid);
    processInformation->dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    ProcessHandle *object = processHandle(handle);
    if (!object) return WAIT_FAILED;
    Child &child = *object->child;
    if (child.reaped) return WAIT_OBJECT_0;

    using Clock = std::chrono::steady_clock;
    const bool forever = milliseconds == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
    auto remaining = [&]() -> long long {
        return std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    };

    while (true) {
        if (child.pidfd >= 0) {
            const long long left = forever ? -1 : std::max(0LL, remaining());
            pollfd ready{child.pidfd, POLLIN, 0};
            const int result = poll(&ready, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
            if (result < 0 && errno != EINTR) {
                SetLastErrorFromErrno(errno);
                return WAIT_FAILED;
            }
            if (result > 0) {
                child.reap(0);
                return WAIT_OBJECT_0;
            }
            if (result == 0 && !forever && remaining() <= 0) return WAIT_TIMEOUT;
        } else {
            if (child.reap(WNOHANG)) return WAIT_OBJECT_0;
            if (!forever && remaining() <= 0) return WAIT_TIMEOUT;
            const long long pause = forever ? 5 : std::min(5LL, std::max(1LL, remaining()));
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
    }
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode)
{
    ProcessHandle *object = processHandle(process);
    if (!object || exitCode == nullptr) {
        if (object) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Child &child = *object->child;
    *exitCode = child.reap(WNOHANG) ? child.exitCode : STILL_ACTIVE;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    ProcessHandle *object = processHandle(handle);
    if (!object) return FALSE;
    object->magic = 0;
    delete object;
    return TRUE;
}
