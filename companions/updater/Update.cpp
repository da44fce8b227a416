// The updater's stand-in. It takes "/S:124" (quiet) or "/S:255" and an
// optional "/DEBUG", and looks at the files that lie beside it:
//   pending-update  an update is under way: it sets "UpdateInProgress" in the
//                   machine's update settings, keeps running for the number of
//                   milliseconds the file holds (2000 when it holds none), and
//                   ends;
//   exit-code       without a pending update, the exit code to end with (0
//                   when there is no such file);
//   busy-ms         without a pending update, how many milliseconds it keeps
//                   running before it ends, as a long check does;
//   garbled-signal  without a pending update: it makes "UpdateInProgress"
//                   unreadable (a string), keeps running for the number of
//                   milliseconds the file holds (1000 when it holds none),
//                   then tells whether its own files are still beside it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "platform/params.h"
#include "platform/paths.h"
#include "platform/tregistry.h"

namespace {

const char *const tempKeyPath = "Software\\Velmora\\Orlanix\\UpdateSettings\\Temp";

std::string ownDirectory()
{
    const std::string self = ParamStr(0);
    return self.empty() ? std::string(".") : hostParentDirectory(toHostPath(self));
}

// The number a file beside the updater holds; `fallback` when it holds none,
// nothing when the file is missing.
bool readNumberBeside(const std::string &name, long fallback, long &value)
{
    // A UTF-8 path, whatever Windows' code page.
    const std::string path = ownDirectory() + "/" + name;
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())));
    if (!in) return false;
    if (!(in >> value)) value = fallback;
    return true;
}

} // namespace

int main()
{
    bool quiet = false;
    bool debug = false;
    for (int i = 1; i <= ParamCount(); ++i) {
        const std::string argument = ParamStr(i);
        if (argument == "/S:124")
            quiet = true;
        else if (argument == "/S:255")
            quiet = false;
        else if (argument == "/DEBUG")
            debug = true;
        else
            std::cerr << "Update: unknown argument " << argument << "\n";
    }
    std::cout << "Update: checking for updates (" << (quiet ? "quiet" : "interactive") << (debug ? ", debug" : "")
              << ")\n";

    long lingerMs = 0;
    if (readNumberBeside("pending-update", 2000, lingerMs)) {
        try {
            TRegistry settings;
            settings.RootKey = HKEY_LOCAL_MACHINE;
            settings.Access = KEY_READ | KEY_WRITE;
            if (!settings.OpenKey(tempKeyPath, true)) {
                std::cerr << "Update: cannot open the update settings\n";
                return 2;
            }
            settings.WriteInteger("UpdateInProgress", 1);
        } catch (const Exception &e) {
            std::cerr << "Update: " << e.Message << "\n";
            return 2;
        }
        std::cout << "Update: an update is under way\n" << std::flush;
        std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs));
        std::cout << "Update: update installed\n";
        return 0;
    }

    if (readNumberBeside("garbled-signal", 1000, lingerMs)) {
        try {
            TRegistry settings;
            settings.RootKey = HKEY_LOCAL_MACHINE;
            settings.Access = KEY_READ | KEY_WRITE;
            if (!settings.OpenKey(tempKeyPath, false)) return 2;
            settings.WriteString("UpdateInProgress", "busy");
        } catch (const Exception &e) {
            std::cerr << "Update: " << e.Message << "\n";
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs));
        long unused = 0;
        const bool filesKept = readNumberBeside("garbled-signal", 0, unused);
        std::cout << "Update: own files " << (filesKept ? "still there" : "gone") << "\n";
    }

    long busyMs = 0;
    if (readNumberBeside("busy-ms", 0, busyMs)) std::this_thread::sleep_for(std::chrono::milliseconds(busyMs));
    long exitCode = 0;
    readNumberBeside("exit-code", 0, exitCode);
    std::cout << "Update: no update available\n";
    return static_cast<int>(exitCode);
}
