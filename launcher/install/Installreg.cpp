#include "launcher/install/Installreg.h"

#include <string>
#include <vector>

#include "debug/Debugimpl.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"

const char *const productName = "Orlanix";
const char *const productKeyPath = "Software\\Velmora\\Orlanix";
const char *const installDirValue = "InstallDir_0";
const char *const logsDirValue = "LogsDir_0";
const char *const versionValue = "Version";

namespace {

// Windows' code for a key or value that is missing.
constexpr LONG kNotFound = 2;

// Maps the code of a check to its outcome: a missing piece is no installation
// and no error.
LONG installationResult(LONG code, bool &installed)
{
    installed = code == 0;
    return code == kNotFound ? 0 : code;
}

// Records which hive file failed and why; the dialogs only show a code.
void logHiveProblem(HKEY root)
{
    const std::string problem = describeHiveProblem(root);
    if (!problem.empty()) DEBUG_LOG(Error, problem);
}

// Names a path value that does not fit its MAX_PATH buffer in the log, with
// its whole text: the code alone does not tell which path was too long. Not
// while the log itself is being set up (it reads "LogsDir_0" for its place):
// the later reads of the same value write the record.
void logPathTooLong(HKEY key, const char *name)
{
    if (!Debug::exists()) return;
    DWORD size = 0;
    DWORD type = 0;
    std::string text = "(not a string)";
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == 0 && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::vector<char> data(size + 1, '\0');
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size) == 0)
            text = data.data();
    }
    DEBUG_LOG(Error, "Path \"" << name << "\" longer than " << MAX_PATH - 1 << " bytes: " << text);
}

// A path value of `key` into the caller's MAX_PATH buffer, always terminated
// inside it: 13 when the value is not a string, 234 when it does not fit.
LONG readPathValue(HKEY key, const char *name, char *buffer)
{
    DWORD size = MAX_PATH;
    DWORD type = 0;
    LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    // A string stored without its terminating zero may fill the whole buffer;
    // then the terminator has no room left.
    if (result == 0 && (type == REG_SZ || type == REG_EXPAND_SZ) && size == MAX_PATH && buffer[MAX_PATH - 1] != '\0')
        result = ERROR_MORE_DATA;
    if (result == ERROR_MORE_DATA) logPathTooLong(key, name);
    if (result != 0) {
        buffer[0] = '\0';
        return result;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        buffer[0] = '\0';
        return ERROR_INVALID_DATA;
    }
    buffer[size < MAX_PATH ? size : MAX_PATH - 1] = '\0';
    return 0;
}

} // namespace

LONG readVersion(HKEY root, DWORD &version)
{
    HKEY key = nullptr;
    LONG result = RegOpenKeyExA(root, productKeyPath, 0, KEY_READ, &key);
    if (result != 0) return result;
    BYTE data[MAX_PATH] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    result = RegQueryValueExA(key, versionValue, nullptr, &type, data, &size);
    if (result == 0) {
        if (type == REG_DWORD)
            version = static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 |
                      static_cast<DWORD>(data[2]) << 16 | static_cast<DWORD>(data[3]) << 24;
        else
            result = ERROR_INVALID_DATA;
    }
    RegCloseKey(key);
    return result;
}

LONG readInstallDir(char *buffer)
{
    HKEY key = nullptr;
    LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, productKeyPath, 0, KEY_READ, &key);
    if (result != 0) return result;
    result = readPathValue(key, installDirValue, buffer);
    RegCloseKey(key);
    return result;
}

LONG checkSystemInstallation(bool &installed, DWORD &version)
{
    char buffer[MAX_PATH] = {};
    LONG result = readInstallDir(buffer);
    if (result == 0) result = readVersion(HKEY_LOCAL_MACHINE, version);
    if (result == 0) result = static_cast<LONG>(probeDirectory(buffer));
    if (result != 0) logHiveProblem(HKEY_LOCAL_MACHINE);
    return installationResult(result, installed);
}

LONG checkUserInstallation(bool &installed, DWORD &version)
{
    const LONG result = readVersion(HKEY_CURRENT_USER, version);
    // A user without a hive yet is simply not installed.
    if (result != 0 && result != kNotFound) logHiveProblem(HKEY_CURRENT_USER);
    return installationResult(result, installed);
}

LONG getLogsDir(char *buffer)
{
    HKEY key = nullptr;
    LONG result = RegOpenKeyExA(HKEY_CURRENT_USER, productKeyPath, 0, KEY_READ, &key);
    if (result == 0) {
        result = readPathValue(key, logsDirValue, buffer);
        if (result == 0) result = static_cast<LONG>(probeDirectory(buffer));
        RegCloseKey(key);
    }
    if (result != 0) {
        if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, buffer) >= 0)
            result = static_cast<LONG>(probeDirectory(buffer));
    }
    return result;
}
