// A sandbox installation for end-to-end runs of the real programs: its own
// hives, HOME, XDG directories, temporary directory and dialog script, all
// below one temporary directory. The environment of the test process itself
// points into it, so that the test and the programs it runs see the same
// registry.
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
    std::string installDir() const { return rootDir + "/install"; }
    std::string userLogsDir() const { return rootDir + "/logs"; }
    std::string documentsDir() const { return rootDir + "/docs"; }
    std::string tempDir() const { return rootDir + "/tmp"; }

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

    // The launcher's log file in a directory, empty when there is none.
    std::string readFile(const std::string &path) const;
    void writeFile(const std::string &path, const std::string &text, int mode = 0644) const;
    bool exists(const std::string &path) const;

    // The dialog log lines written so far.
    std::vector<std::string> dialogs() const;

private:
    std::string rootDir;
    int runs = 0;
    struct Running;
    std::vector<Running *> running;
};

// Runs any program with arguments, capturing its output.
RunResult runProgram(const std::string &program, const std::vector<std::string> &args);

std::string binDir();
