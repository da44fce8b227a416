// The per-user installer: gives the current user the product key with the
// machine's "Version" and a logs directory of the user's own.
#include <iostream>
#include <string>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/tregistry.h"

namespace {

// The same path is opened under the machine hive and under the current user's hive.
const char *const productKeyPath = "Software\\Velmora\\Orlanix";

// %LOCALAPPDATA%\Orlanix\Logs on Windows, else
// ${XDG_STATE_HOME:-$HOME/.local/state}/Orlanix/Logs
std::string userLogsDir()
{
    // LOCALAPPDATA is tried first, so wherever it is set the backslash form wins; otherwise
    // XDG_STATE_HOME, then HOME.
    const std::string localAppData = environmentValue("LOCALAPPDATA");
    if (!localAppData.empty()) return localAppData + "\\Orlanix\\Logs";
    const std::string state = environmentValue("XDG_STATE_HOME");
    if (!state.empty()) return state + "/Orlanix/Logs";
    const std::string home = environmentValue("HOME");
    // With none of the three set, the empty result makes main stop with exit code 3.
    if (home.empty()) return {};
    return home + "/.local/state/Orlanix/Logs";
}

} // namespace

int main()
{
    try {
        TRegistry machine;
        machine.RootKey = HKEY_LOCAL_MACHINE;
        machine.Access = KEY_READ;
        // The second argument is false here, unlike the user key below, which is opened with true;
        // exit code 2 when the machine key cannot be opened.
        if (!machine.OpenKey(productKeyPath, false)) {
            std::cerr << "InstallUser: Orlanix is not installed on this machine.\n";
            return 2;
        }
        const int version = machine.ReadInteger("Version");

        const std::string logs = userLogsDir();
        // The directory is made before the user's key is opened, so exit code 3 leaves the user's
        // hive as it was.
        if (logs.empty() || !ForceDirectories(logs)) {
            std::cerr << "InstallUser: cannot create the logs directory " << logs << ".\n";
            return 3;
        }

        TRegistry user;
        user.RootKey = HKEY_CURRENT_USER;
        user.Access = KEY_READ | KEY_WRITE;
        if (!user.OpenKey(productKeyPath, true)) {
            std::cerr << "InstallUser: cannot create the user's settings.\n";
            return 4;
        }
        user.WriteString("LogsDir_0", logs);
        user.WriteInteger("Version", version);
        std::cout << "InstallUser: personal settings created, logs in " << logs << "\n";
        return 0;
    } catch (const Exception &e) {
        std::cerr << "InstallUser: " << e.Message << "\n";
        return 1;
    }
}
