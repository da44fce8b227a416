/*
 * Builds a throwaway directory tree for end-to-end tests on POSIX and points HOME, the XDG
 * variables and the program's registry and dialog variables into it. It also runs the project's
 * programs as child processes whose stdout and stderr come back through pipes. spawn starts a
 * child with stdin from /dev/null and both outputs on pipes, and collect drains both pipes with
 * poll before reaping the child. Launcher runs from startLauncher stay in `running` until
 * waitLauncher collects them, or until the destructor kills and reaps them before deleting the
 * tree.
 */
#include "tests/support/sandbox.h"

#include "tests/support/child_process.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// An existing directory is accepted. The chmod afterwards sets the mode exactly, since mkdir's
// mode is masked by the umask, and it also resets the mode of a directory that was already there.
void makeDir(const std::string &path, mode_t mode = 0755)
{
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) throw std::runtime_error("cannot create " + path);
    chmod(path.c_str(), mode);
}

// A started child: its pid and the read ends of its stdout and stderr pipes, with -1 meaning not
// set.
struct Child {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

Child spawn(const std::string &program, const std::vector<std::string> &args)
{
    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps these ends from leaking into other children. The dup2 actions below give the
    // child descriptors 1 and 2 without the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Stdin comes from /dev/null, so a child that reads input gets end of file at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<char *> argv;
    // argv[0] is the program path. The strings stay alive in `program` and `args` until
    // posix_spawn returns.
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const auto &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    Child child;
    const int rc = posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write ends whether or not the spawn worked; otherwise the read ends
    // would never reach end of file in collect.
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
    child.out = outPipe[0];
    child.err = errPipe[0];
    return child;
}

// Reads both pipes in one loop, so a child blocked on a full stderr pipe cannot stall a read of
// stdout. The loop ends when both streams are closed, or when poll fails or sees nothing for 60 s,
// and the child is then reaped.
RunResult collect(Child child)
{
    RunResult result;
    pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        // A timeout or a poll error stops reading; waitpid below still waits for the child.
        if (poll(fds, 2, 60000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP is taken as readable, so a hung-up pipe is read once more, returns 0 and
            // gets closed.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            // Zero means end of file and a negative count means an error; either closes that
            // stream, and fd -1 makes poll skip its entry.
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    for (auto &fd : fds)
        if (fd.fd >= 0) close(fd.fd);
    int status = 0;
    waitpid(child.pid, &status, 0);
    // A child ended by a signal, such as the destructor's SIGKILL, reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

// Holds one launcher child between startLauncher and waitLauncher or the destructor.
struct Sandbox::Running {
    Child child;
};

const char kSandboxSeparator = '/';

void copyProgram(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    out.close();
    chmod(to.c_str(), 0755);
}

std::string binDir()
{
    return BRENLOW_BIN_DIR;
}

RunResult runProgram(const std::string &program, const std::vector<std::string> &args)
{
    return collect(spawn(program, args));
}

Sandbox::Sandbox()
{
    rootDir = makeTestDirectory("brenlow-e2e");
    for (const char *dir :
         {"/home", "/home/.config", "/state", "/docs", "/install", "/install/user", "/install/updates", "/logs"})
        makeDir(rootDir + dir);
    makeDir(rootDir + "/tmp", 0700);
    makeDir(rootDir + "/run", 0700);

    // These change this process's environment, which every later spawn passes on through environ.
    // documentsDir is usable here because rootDir is already set.
    setenv("HOME", (rootDir + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (rootDir + "/home/.config").c_str(), 1);
    setenv("XDG_STATE_HOME", (rootDir + "/state").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", documentsDir().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (rootDir + "/run").c_str(), 1);
    setenv("TMPDIR", (rootDir + "/tmp").c_str(), 1);
    setenv("BRENLOW_HKLM", (rootDir + "/machine.db").c_str(), 1);
    setenv("BRENLOW_HKCU", (rootDir + "/user.db").c_str(), 1);
    setenv("BRENLOW_DIALOG_LOG", (rootDir + "/dialogs.jsonl").c_str(), 1);
    setenv("BRENLOW_DIALOG_ANSWERS", (rootDir + "/answers.txt").c_str(), 1);
    // Unset so the read-only switches from an earlier setting do not carry into this sandbox's
    // children.
    unsetenv("BRENLOW_HKLM_READONLY");
    unsetenv("BRENLOW_HKCU_READONLY");
    // Children see no display variables from the surrounding session.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Starts with an empty answers file at the path named in BRENLOW_DIALOG_ANSWERS.
    writeFile(rootDir + "/answers.txt", "");
}

Sandbox::~Sandbox()
{
    // Each launcher still running is killed, then collected, which closes its pipes and reaps it;
    // the output is dropped.
    for (Running *r : running) {
        kill(r->child.pid, SIGKILL);
        collect(r->child);
        delete r;
    }
    // The root path is single-quoted for the shell.
    std::system(("rm -rf '" + rootDir + "'").c_str());
}

std::string Sandbox::below(const std::string &name) const
{
    return rootDir + "/" + name;
}
std::string Sandbox::tempDir() const
{
    return below("run");
}
std::string Sandbox::documentsDir() const
{
    return below("docs");
}
std::string Sandbox::installerLogsDir() const
{
    return below("state/Orlanix/Logs");
}

void Sandbox::reg(const std::vector<std::string> &args)
{
    const RunResult result = runProgram(binDir() + "/reg", args);
    if (result.exitCode != 0) throw std::runtime_error("reg failed: " + result.err);
}

// Answers are joined one per line, and `runs` gives each start its own file: the second call
// writes answers-2.txt. Returns the pid that waitLauncher and waitForExit take.
int Sandbox::startLauncher(const std::vector<std::string> &args, const std::vector<std::string> &answers)
{
    std::string script;
    for (const auto &answer : answers)
        script += answer + "\n";
    const std::string answersFile = rootDir + "/answers-" + std::to_string(++runs) + ".txt";
    writeFile(answersFile, script);
    // Set before the spawn because the child copies the environment then. The variable keeps
    // naming this file afterwards.
    setenv("BRENLOW_DIALOG_ANSWERS", answersFile.c_str(), 1);
    auto *r = new Running{spawn(binDir() + "/brenlow", args)};
    running.push_back(r);
    return r->child.pid;
}

// Removes the child from `running`, collects it and adds the dialogs logged so far. A pid not
// started here gives an empty RunResult.
RunResult Sandbox::waitLauncher(int pid)
{
    for (auto it = running.begin(); it != running.end(); ++it) {
        if ((*it)->child.pid != pid) continue;
        Running *r = *it;
        running.erase(it);
        RunResult result = collect(r->child);
        delete r;
        result.dialogs = dialogs();
        return result;
    }
    return {};
}

// WNOWAIT leaves the child waitable, so waitLauncher can still reap it and read its exit status.
// Returns true once it has exited.
bool Sandbox::waitForExit(int pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0;
}

// The inner scope closes the stream before chmod applies `mode`.
void Sandbox::writeFile(const std::string &path, const std::string &text, int mode) const
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    chmod(path.c_str(), static_cast<mode_t>(mode));
}

bool Sandbox::exists(const std::string &path) const
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}
