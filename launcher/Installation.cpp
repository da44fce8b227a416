// The installation state: the machine and user keys and the four directories.
#include "debug/Debugimpl.h"
#include "launcher/Brenlow.h"
#include "launcher/install/Installreg.h"
#include "platform/errors.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/stringtable.h"
#include "system/Directoryops.h"
#include "system/Processrunner.h"

namespace {

// The one string-table entry shown to the user for every failure in this file; the detailed cause
// goes only to the log.
enum StringId { idInitFailed = 2 };

// Appended to installDir to form updateDir.
const char *const updatesDirName = "updates";
// Appended to the system temporary path to form tempDir.
const char *const tempDirName = "Orlanix.Update";

// Every failure of an installation step is logged with its detail and told to
// the user as one message.
template <class Step> void runInstallationStep(Step step)
{
    // Only Exception is caught and replaced; any other exception type leaves the step unchanged.
    try {
        step();
    } catch (const Exception &e) {
        DEBUG_LOG(Error, e.Message);
        throw Exception(LoadStr(idInitFailed));
    }
}

} // namespace

// Sets sysReg and all four directories; runOrlanix reads installDir and logsDir, and
// checkForUpdates reads sysReg.
void initSysRegAndDirs()
{
    runInstallationStep([] {
        sysReg = std::make_unique<TRegistry>();
        sysReg->RootKey = HKEY_LOCAL_MACHINE;
        sysReg->Access = KEY_READ;
        if (!sysReg->OpenKey(productKeyPath, false)) throwSystemError("Failed to open root registry key.");

        // The buffer starts zeroed and is reused for the install, logs and temporary paths in
        // turn.
        char buffer[MAX_PATH] = {};
        if (readInstallDir(buffer) != 0) throwSystemError("Can't get install path.");
        installDir = ensureTrailingBackslash(buffer);
        DEBUG_LOG(Info, "Install dir: " << installDir);

        updateDir = ensureTrailingBackslash(installDir + updatesDirName);
        DEBUG_LOG(Info, "Update dir: " << updateDir);

        if (getLogsDir(buffer) != 0) throwSystemError("Can't get logs path.");
        logsDir = ensureTrailingBackslash(buffer);
        DEBUG_LOG(Info, "Logs dir: " << logsDir);

        const DWORD length = GetTempPathA(MAX_PATH, buffer);
        if (length >= MAX_PATH) SetLastError(ERROR_INSUFFICIENT_BUFFER); // the buffer was not filled
        // A return of zero means GetTempPathA failed and set the last error itself, so both cases
        // reach the same throw with a last error set.
        if (length == 0 || length >= MAX_PATH) throwSystemError("Can't get temporary directory.");
        // The inner call covers a path without a final backslash. For example, "C:\Temp" gives
        // "C:\Temp\Orlanix.Update\".
        tempDir = ensureTrailingBackslash(ensureTrailingBackslash(buffer) + tempDirName);
        DEBUG_LOG(Info, "Temp dir: " << tempDir);
    });
}

bool isInstalledForCurrentUser()
{
    bool installed = false;
    DWORD version = 0;
    // This check returns an error code rather than throwing. A nonzero code is therefore logged
    // here and turned into the same user message that runInstallationStep gives.
    const LONG code = checkUserInstallation(installed, version);
    if (code != 0) {
        DEBUG_LOG(Error, "Checking for current user installation failed, code: " << code);
        throw Exception(LoadStr(idInitFailed));
    }
    return installed;
}

void initUserRegAndDirs()
{
    runInstallationStep([] {
        userReg = std::make_unique<TRegistry>();
        userReg->RootKey = HKEY_CURRENT_USER;
        // Unlike sysReg, this key is opened with write access as well as read access.
        userReg->Access = KEY_READ | KEY_WRITE;
        if (!userReg->OpenKey(productKeyPath, false)) throwSystemError("Failed to open user registry key.");

        char buffer[MAX_PATH] = {};
        if (getLogsDir(buffer) != 0) throwSystemError("Can't get logs path.");
        // Assigns logsDir again, so if initSysRegAndDirs also ran, the value read here is the one
        // that stays.
        logsDir = ensureTrailingBackslash(buffer);
        DEBUG_LOG(Info, "Logs dir: " << logsDir);
    });
}
