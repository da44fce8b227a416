// A sandbox installation for end-to-end runs of the real programs: its own
// hives, HOME, XDG directories, temporary directory and dialog script, all
// below one temporary directory. The environment of the test process itself
// points into it, so that the test and the programs it runs see the same
// registry.
//
// On Windows the registry is the system's: the product's keys under
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are removed when the sandbox is
// made and when it goes; %TEMP% and %LOCALAPPDATA% point into the sandbox;
// the documents folder is the user's own, cleared of the launcher's log.
//
// The directories are given in the form the launcher itself uses and logs
// (backslashes on Windows); a test may add "/name" to any of them.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int exitCode = -1; // -1 when the program did not exit normally
    std::string out;
    std::string err;
    std::vector<std::string> dialogs; // one JSON line per dialog shown
};

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    const std::string &root() const { return rootDir; }
    std::string installDir() const { return below("install"); }
    std::string userLogsDir() const { return below("logs"); }
    std::string documentsDir() const;
    // The directory the launcher takes for its temporary copy: %TEMP% on
    // Windows, the runtime directory elsewhere.
    std::string tempDir() const;
    // Where the per-user installer puts the user's logs.
    std::string installerLogsDir() const;

    // The machine installation: "InstallDir_0" and "Version", Orlanix.exe,
    // user\InstallUser.exe and updates\Update.exe in the installation directory.
    void installMachine();
    // The per-user installation: "Version" and "LogsDir_0" (the logs directory).
    void installUser();

    // A registry change through the real reg tool, e.g. {"add", "HKCU\\...", ...}.
    void reg(const std::vector<std::string> &args);

    // Runs build/bin/brenlow; each dialog takes the next answer.
    RunResult runLauncher(const std::vector<std::string> &args, const std::vector<std::string> &answers = {});
    // Starts the launcher without waiting; wait with waitLauncher.
    int startLauncher(const std::vector<std::string> &args, const std::vector<std::string> &answers = {});
    RunResult waitLauncher(int pid);
    // Waits until the launcher has ended, leaving its output to waitLauncher
    // (programs it started may still hold that open).
    bool waitForExit(int pid);

    // A file's contents read as text (CR LF as LF on Windows), empty when
    // there is none.
    std::string readFile(const std::string &path) const;
    // On Windows a mode without 0200 makes the file read-only; the other
    // mode bits have no meaning there.
    void writeFile(const std::string &path, const std::string &text, int mode = 0644) const;
    bool exists(const std::string &path) const;

    // The dialog log lines written so far.
    std::vector<std::string> dialogs() const;

private:
    std::string below(const std::string &name) const;

    std::string rootDir;
    bool adopted = false; // the parent's sandbox, in a child run again
    int runs = 0;
    struct Running;
    std::vector<Running *> running;
};

// The parts of a sandbox that differ by system: the directory separator of
// the paths the launcher sees, and copying a program so that it can run.
extern const char kSandboxSeparator;
void copyProgram(const std::string &from, const std::string &to);

// Runs any program with arguments, capturing its output.
RunResult runProgram(const std::string &program, const std::vector<std::string> &args);

std::string binDir();
