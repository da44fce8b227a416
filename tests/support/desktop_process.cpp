/*
 * Runs and watches child processes for desktop tests on Linux. start forks and execs a program,
 * changing its environment, standard streams and optionally its user in the child only. waitFor
 * reaps that pid with a deadline, and cpuTime reads its used processor time from /proc.
 */
#include "tests/support/desktop_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

pid_t start(const Spawn &spawn)
{
    pid_t pid = fork();
    if (pid == 0) {
        // Removals come before settings, so a name listed in both ends up set.
        for (const std::string &name : spawn.unset)
            unsetenv(name.c_str());
        for (const auto &[name, value] : spawn.set)
            setenv(name.c_str(), value.c_str(), 1);
        int in = open("/dev/null", O_RDWR);
        dup2(in, STDIN_FILENO);
        // Without a given descriptor, standard output also goes to /dev/null; standard error stays
        // the parent's unless a file is named.
        dup2(spawn.out >= 0 ? spawn.out : in, STDOUT_FILENO);
        if (!spawn.errors.empty()) {
            int err = open(spawn.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, STDERR_FILENO);
        }
        // Groups are changed before the user, because once the user id is dropped the process may
        // no longer change its groups; 126 tells this failure apart from a failed exec (127).
        if (spawn.uid != 0 && (setgroups(0, nullptr) != 0 || setresgid(spawn.gid, spawn.gid, spawn.gid) != 0 ||
                               setresuid(spawn.uid, spawn.uid, spawn.uid) != 0))
            _exit(126);
        std::vector<char *> argv;
        for (const std::string &arg : spawn.argv)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int waitFor(pid_t pid, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status;
        // Polls every 20 ms instead of blocking so the deadline can be kept; a death by signal
        // also gives -1.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child so it leaves no zombie behind.
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool onPath(const std::string &program)
{
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

std::chrono::milliseconds cpuTime(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the program's name, which may hold spaces and ends at
    // the last ')': state is the first, utime and stime the 12th and 13th.
    std::stringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    long long ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12) ticks += std::atoll(field.c_str());
    // Clock ticks to milliseconds, e.g. 250 ticks at 100 ticks per second is 2500 ms; a process
    // without a /proc entry reads as empty text and gives 0.
    return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
}
