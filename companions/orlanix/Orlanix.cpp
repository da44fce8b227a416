// A sample Orlanix: prints its arguments, leaves its two log files in its
// current directory, and ends. The current directory is the installation
// directory, which the users of an installed copy may not write: then it says
// so on standard error and goes on without its logs.
//   --exit-code N   end with exit code N (default 0)
//   --sleep-ms N    keep running N milliseconds first
//   --no-logs       leave no log files
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/params.h"

namespace {

// A log file in the current directory; on failure, a closed stream and a
// line on standard error.
std::ofstream openLog(const char *name, const std::string &directory)
{
    std::ofstream log(name);
    if (!log)
        std::cerr << "Orlanix: cannot write " << name << " in " << directory << " (" << std::strerror(errno)
                  << "); going on without it\n";
    return log;
}

} // namespace

int main()
{
    // The arguments in UTF-8 on every system, whatever Windows' code page.
    std::vector<std::string> argv{""};
    for (int i = 1; i <= ParamCount(); ++i)
        argv.push_back(ParamStr(i));
    const int argc = static_cast<int>(argv.size());

    int exitCode = 0;
    long sleepMs = 0;
    bool writeLogs = true;

    std::cout << "Orlanix started with " << (argc - 1) << " argument(s)\n";
    for (int i = 1; i < argc; ++i) {
        std::cout << "  [" << i << "] " << argv[i] << "\n";
        if (argv[i] == "--exit-code" && i + 1 < argc)
            exitCode = std::atoi(argv[i + 1].c_str());
        else if (argv[i] == "--sleep-ms" && i + 1 < argc)
            sleepMs = std::atol(argv[i + 1].c_str());
        else if (argv[i] == "--no-logs")
            writeLogs = false;
    }
    std::cout.flush();

    if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));

    if (writeLogs) {
        std::error_code failed;
        const std::u8string current = std::filesystem::current_path(failed).u8string();
        const std::string cwd(current.begin(), current.end());
        openLog("Orlanix.cgl", cwd) << "Orlanix configuration log\nworking directory: " << cwd << "\n";
        std::ofstream text = openLog("Orlanix.txt", cwd);
        text << "Orlanix session log\n";
        for (int i = 1; i < argc; ++i)
            text << "argument " << i << ": " << argv[i] << "\n";
    }
    std::cout << "Orlanix ended with exit code " << exitCode << "\n";
    return exitCode;
}
