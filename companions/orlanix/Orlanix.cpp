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
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

// A log file in the current directory; on failure, a closed stream and a
// line on standard error.
std::ofstream openLog(const char *name, const char *directory)
{
    std::ofstream log(name);
    if (!log)
        std::cerr << "Orlanix: cannot write " << name << " in " << directory << " (" << std::strerror(errno)
                  << "); going on without it\n";
    return log;
}

} // namespace

int main(int argc, char **argv)
{
    int exitCode = 0;
    long sleepMs = 0;
    bool writeLogs = true;

    std::cout << "Orlanix started with " << (argc - 1) << " argument(s)\n";
    for (int i = 1; i < argc; ++i) {
        std::cout << "  [" << i << "] " << argv[i] << "\n";
        if (std::strcmp(argv[i], "--exit-code") == 0 && i + 1 < argc)
            exitCode = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--sleep-ms") == 0 && i + 1 < argc)
            sleepMs = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--no-logs") == 0)
            writeLogs = false;
    }
    std::cout.flush();

    if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));

    if (writeLogs) {
        char cwd[4096] = {};
        if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
        openLog("Orlanix.cgl", cwd) << "Orlanix configuration log\nworking directory: " << cwd << "\n";
        std::ofstream text = openLog("Orlanix.txt", cwd);
        text << "Orlanix session log\n";
        for (int i = 1; i < argc; ++i)
            text << "argument " << i << ": " << argv[i] << "\n";
    }
    std::cout << "Orlanix ended with exit code " << exitCode << "\n";
    return exitCode;
}
