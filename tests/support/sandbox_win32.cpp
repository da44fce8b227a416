// The sandbox on Windows: the system's registry and folders, programs started
// with CreateProcessA and their output read from pipes.
#include "tests/support/sandbox.h"
#include "tests/support/cleanup_win32.h"

#include <windows.h>
#include <shlobj.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/cmdline_quote.h"
#include "tests/support/child_process.h"
#include "tests/support/environment.h"

namespace {

// An existing directory counts as success.
void makeDir(const std::string &path)
{
    if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw std::runtime_error("cannot create " + path);
}

// A started program whose output two threads collect.
struct Child {
    // Owned process handle, closed by the destructor.
    HANDLE process = nullptr;
    DWORD pid = 0;
    std::string out;
    std::string err;
    // Each thread appends to `out` or `err` of this same object, so the object must stay at one
    // address while they run.
    std::thread outReader;
    std::thread errReader;

    // Joins the readers first, since they write into `out` and `err`.
    ~Child()
    {
        if (outReader.joinable()) outReader.join();
        if (errReader.joinable()) errReader.join();
        if (process) CloseHandle(process);
    }
};

// Reads until ReadFile fails or returns no bytes, which happens once every write end is closed,
// then closes the read end. It runs on a thread of its own, so the two pipes drain at the same
// time.
void readAll(HANDLE pipe, std::string *text)
{
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
        text->append(buffer, n);
    CloseHandle(pipe);
}

std::unique_ptr<Child> spawn(const std::string &program, const std::vector<std::string> &args)
{
    // The handles are inheritable so the child can get the write ends and NUL. The read ends lose
    // that flag below, because a child holding them would keep them open.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&outRead, &outWrite, &inheritable, 0) || !CreatePipe(&errRead, &errWrite, &inheritable, 0))
        throw std::runtime_error("CreatePipe");
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    const HANDLE input =
        CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);

    // The program path is the first quoted word, followed by each quoted argument.
    std::string line = quoteArgument(program);
    for (const std::string &arg : args)
        line += " " + quoteArgument(arg);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION info{};
    // bInheritHandles is TRUE, which the STARTF_USESTDHANDLES handles need in order to reach the
    // child.
    const BOOL started =
        CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
    // Read at once, before CloseHandle can change the thread's last error.
    const DWORD error = GetLastError();
    // Afterwards the child holds the only write ends, so the readers reach the end when it exits.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    CloseHandle(input);
    auto child = std::make_unique<Child>();
    // Readers start before the check, so a failed start still closes the read ends: with no write
    // end left, ReadFile fails and the Child destructor's joins return.
    child->outReader = std::thread(readAll, outRead, &child->out);
    child->errReader = std::thread(readAll, errRead, &child->err);
    if (!started) {
        child.reset(); // the readers see the pipes closed
        throw std::runtime_error("cannot start " + program + ": error " + std::to_string(error));
    }
    CloseHandle(info.hThread);
    child->process = info.hProcess;
    child->pid = info.dwProcessId;
    return child;
}

// Waits for exit, takes the exit code, then joins the readers so `out` and `err` are complete
// before they are copied.
RunResult collect(std::unique_ptr<Child> child)
{
    WaitForSingleObject(child->process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child->process, &code);
    child->outReader.join();
    child->errReader.join();
    RunResult result;
    result.exitCode = static_cast<int>(code);
    result.out = child->out;
    result.err = child->err;
    return result;
}

std::string systemDir()
{
    char dir[MAX_PATH + 1] = {};
    GetSystemDirectoryA(dir, sizeof dir);
    return dir;
}

} // namespace

// Held through unique_ptr, so the Child that the reader threads write into never moves.
struct Sandbox::Running {
    std::unique_ptr<Child> child;
};

const char kSandboxSeparator = '\\';

// An existing target is overwritten.
void copyProgram(const std::string &from, const std::string &to)
{
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) throw std::runtime_error("cannot copy " + from + " to " + to);
}

std::string binDir()
{
    // Slashes become backslashes: "/build/bin" turns into "Z:\build\bin", while "C:/x" becomes
    // "C:\x" and keeps its drive.
    std::string dir = BRENLOW_BIN_DIR;
    for (char &c : dir)
        if (c == '/') c = '\\';
    // A Unix path of the build machine is reached through Wine's drive Z:.
    return dir.size() > 1 && dir[1] == ':' ? dir : "Z:" + dir;
}

RunResult runProgram(const std::string &program, const std::vector<std::string> &args)
{
    return collect(spawn(program, args));
}

namespace {

// What the sandbox changes in the environment, to be put back when it goes.
const char *const kChangedVars[] = {"TEMP", "TMP", "LOCALAPPDATA", "BRENLOW_DIALOG_LOG", "BRENLOW_DIALOG_ANSWERS"};

// Captures each variable in kChangedVars on construction. restore sets back those that had a value
// and unsets the rest.
struct SavedEnvironment {
    std::vector<std::pair<std::string, std::optional<std::string>>> values;
    SavedEnvironment()
    {
        for (const char *name : kChangedVars)
            values.emplace_back(name, getEnv(name));
    }
    void restore() const
    {
        for (const auto &[name, value] : values) {
            if (value)
                setEnv(name, *value);
            else
                unsetEnv(name);
        }
    }
};

// Made once by the first Sandbox and never deleted, so every restore goes back to the environment
// from before any sandbox.
SavedEnvironment *savedEnvironment = nullptr;

// Clears the read-only attribute that writeFile may set, so DeleteFileA can remove the log. When
// the name is a directory, as a test can make it, RemoveDirectoryA removes it if it is empty.
void removeLauncherLog(const std::string &documents)
{
    const std::string log = documents + "\\Brenlow.txt";
    SetFileAttributesA(log.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileA(log.c_str())) RemoveDirectoryA(log.c_str());
}

} // namespace

Sandbox::Sandbox()
{
    // When inRerunChild reports true, only the directories and environment are set up. The product
    // keys, launcher log and answers file here, and the cleanup in the destructor, are skipped.
    adopted = inRerunChild();
    if (!savedEnvironment) savedEnvironment = new SavedEnvironment;
    rootDir = makeTestDirectory("brenlow-e2e");
    for (const char *dir : {"install", "install\\user", "install\\updates", "logs", "tmp", "state"})
        makeDir(below(dir));

    setEnv("TEMP", tempDir());
    setEnv("TMP", tempDir());
    setEnv("LOCALAPPDATA", below("state"));
    setEnv("BRENLOW_DIALOG_LOG", below("dialogs.jsonl"));
    setEnv("BRENLOW_DIALOG_ANSWERS", below("answers.txt"));
    if (adopted) return;
    // The product keys and the log in the real Documents folder lie outside rootDir, so they are
    // cleared here and again in the destructor.
    deleteProductKeys();
    removeLauncherLog(documentsDir());
    writeFile(below("answers.txt"), "");
}

Sandbox::~Sandbox()
{
    for (Running *r : running) {
        // Ends each launcher still running with exit code 99, then collects it so its reader
        // threads finish.
        TerminateProcess(r->child->process, 99);
        collect(std::move(r->child));
        delete r;
    }
    if (adopted) return;
    deleteProductKeys();
    removeLauncherLog(documentsDir());
    removeTree(rootDir);
    // Each sandbox that is not adopted puts the saved variables back on destruction.
    savedEnvironment->restore();
}

std::string Sandbox::below(const std::string &name) const
{
    return rootDir + "\\" + name;
}

std::string Sandbox::tempDir() const
{
    return below("tmp");
}

// This is the user's real Documents folder, not a path below rootDir. It throws when the folder
// cannot be found.
std::string Sandbox::documentsDir() const
{
    char path[MAX_PATH + 1] = {};
    if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        throw std::runtime_error("no documents folder");
    return path;
}

std::string Sandbox::installerLogsDir() const
{
    return below("state\\Orlanix\\Logs");
}

void Sandbox::reg(const std::vector<std::string> &args)
{
    // The system's reg.exe, with both streams in the error message.
    const RunResult result = runProgram(systemDir() + "\\reg.exe", args);
    if (result.exitCode != 0) throw std::runtime_error("reg failed: " + result.err + result.out);
}

int Sandbox::startLauncher(const std::vector<std::string> &args, const std::vector<std::string> &answers)
{
    std::string script;
    for (const auto &answer : answers)
        script += answer + "\n";
    // Each start gets its own answers file, as on POSIX.
    const std::string answersFile = below("answers-" + std::to_string(++runs) + ".txt");
    writeFile(answersFile, script);
    setEnv("BRENLOW_DIALOG_ANSWERS", answersFile);
    auto *r = new Running{spawn(binDir() + "\\Brenlow.exe", args)};
    running.push_back(r);
    return static_cast<int>(r->child->pid);
}

// Waits without collecting, so waitLauncher can still read the output and exit code. A pid not in
// `running` gives false.
bool Sandbox::waitForExit(int pid)
{
    for (Running *r : running)
        if (static_cast<int>(r->child->pid) == pid)
            return WaitForSingleObject(r->child->process, INFINITE) == WAIT_OBJECT_0;
    return false;
}

RunResult Sandbox::waitLauncher(int pid)
{
    for (auto it = running.begin(); it != running.end(); ++it) {
        if (static_cast<int>((*it)->child->pid) != pid) continue;
        Running *r = *it;
        running.erase(it);
        RunResult result = collect(std::move(r->child));
        delete r;
        result.dialogs = dialogs();
        return result;
    }
    return {};
}

// The read-only attribute is cleared first so the truncating open works. Only the owner-write bit
// of `mode` counts: 0444 makes the file read-only, 0644 leaves it writable.
void Sandbox::writeFile(const std::string &path, const std::string &text, int mode) const
{
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    if (!(mode & 0200)) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
}

bool Sandbox::exists(const std::string &path) const
{
    // Any file or directory counts.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
