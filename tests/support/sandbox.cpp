// What a sandbox installation holds, the same on every system.
#include "tests/support/sandbox.h"

#include <fstream>
#include <sstream>

namespace {

// Joins the parts with kSandboxSeparator, the form the launcher uses; nesting two calls builds a
// two-level path.
std::string in(const std::string &dir, const std::string &name)
{
    return dir + kSandboxSeparator + name;
}

} // namespace

void Sandbox::installMachine()
{
    // Lays out the three programs, then records the installation directory and version 3 in the
    // machine hive through the real reg tool, so the launcher finds them as it would in a real
    // installation.
    copyProgram(in(binDir(), "Orlanix.exe"), in(installDir(), "Orlanix.exe"));
    copyProgram(in(binDir(), "InstallUser.exe"), in(in(installDir(), "user"), "InstallUser.exe"));
    copyProgram(in(binDir(), "Update.exe"), in(in(installDir(), "updates"), "Update.exe"));
    reg({"add", "HKLM\\Software\\Velmora\\Orlanix", "/v", "InstallDir_0", "/t", "REG_SZ", "/d", installDir(), "/f"});
    reg({"add", "HKLM\\Software\\Velmora\\Orlanix", "/v", "Version", "/t", "REG_DWORD", "/d", "3", "/f"});
}

void Sandbox::installUser()
{
    // Uses the same version as the machine installation; LogsDir_0 points at the sandbox's logs
    // directory.
    reg({"add", "HKCU\\Software\\Velmora\\Orlanix", "/v", "Version", "/t", "REG_DWORD", "/d", "3", "/f"});
    reg({"add", "HKCU\\Software\\Velmora\\Orlanix", "/v", "LogsDir_0", "/t", "REG_SZ", "/d", userLogsDir(), "/f"});
}

RunResult Sandbox::runLauncher(const std::vector<std::string> &args, const std::vector<std::string> &answers)
{
    // Empties the dialog log first, so dialogs() afterwards holds only this run's lines.
    writeFile(below("dialogs.jsonl"), "");
    return waitLauncher(startLauncher(args, answers));
}

std::string Sandbox::readFile(const std::string &path) const
{
    // As text: on Windows the line ends CR LF of a text file (the launcher's
    // log) are read as LF.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Sandbox::dialogs() const
{
    std::vector<std::string> lines;
    std::istringstream in(readFile(below("dialogs.jsonl")));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}
