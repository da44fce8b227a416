// One update check: the update directory is copied to the temporary
// directory, the updater runs from the copy, and the launcher waits until it
// ends or signals that an update is under way; then what the check changed is
// put back.
#include <cmath>

#include "debug/Debugimpl.h"
#include "launcher/Brenlow.h"
#include "platform/datetime.h"
#include "platform/errors.h"
#include "platform/exception.h"
#include "platform/processes.h"
#include "system/Directoryops.h"
#include "system/Processrunner.h"

namespace {

const char *const lastUpdateValue = "LastUpdate";
const char *const tempKey = "Temp";
const char *const updateInProgressValue = "UpdateInProgress";
const char *const updaterName = "Update";
const char *const executableExtension = ".exe";
constexpr DWORD pollInterval = 250; // milliseconds
constexpr int nothingSaved = -1;

// Puts the settings key back and empties the temporary copy, on every way out
// of the updater's run. Failures here are logged and never replace the
// outcome or the failure that is travelling.
void restoreTemporaryState(const std::string &savedPath, bool copyMade)
{
    sysReg->CloseKey();
    if (!sysReg->OpenKey(savedPath, false)) DEBUG_LOG(Error, "Error restoring saved path.");
    if (copyMade) {
        try {
            obliterateDirectory(tempDir);
        } catch (const Exception &) {
            DEBUG_LOG(Error, "Error removing temporary directory.");
        }
    }
}

void restoreLastUpdate(int savedLastUpdate)
{
    if (savedLastUpdate == nothingSaved) return;
    try {
        sysReg->WriteInteger(lastUpdateValue, savedLastUpdate);
    } catch (const Exception &) {
        DEBUG_LOG(Error, "Error restoring saved last update attempt.");
    }
}

// Runs the updater from the temporary copy until it ends or signals.
UpdateOutcome runUpdater(bool quiet, bool &copyMade, int &savedLastUpdate)
{
    sysReg->WriteBool(updateInProgressValue, false);
    copyDir(updateDir, tempDir);
    copyMade = true;

    std::string arguments = quiet ? "/S:124 " : "/S:255 ";
    if (commandLine.isUpdateDebugMode()) arguments += "/DEBUG ";
    const std::string program = tempDir + updaterName + executableExtension;
    DEBUG_LOG(Info, "Running " << program << " " << arguments);

    const HANDLE process = startProcess(program, arguments);
    if (process == invalidProcess) throw Exception("Executing updater failed.");
    // The launcher never stops the updater; its handle is released when the
    // wait is over, however the wait ends.
    struct HandleCloser {
        HANDLE handle;
        ~HandleCloser() { CloseHandle(handle); }
    } closer{process};

    bool inProgress = false;
    DWORD waitResult;
    do {
        waitResult = WaitForSingleObject(process, pollInterval);
        inProgress = sysReg->ReadBool(updateInProgressValue);
    } while (waitResult == WAIT_TIMEOUT && !inProgress);

    savedLastUpdate = nothingSaved;
    if (inProgress) {
        copyMade = false; // the copy stays for the updater
        return updateUnderway;
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process, &exitCode);
    DEBUG_LOG(Info, "Updater result " << exitCode);
    return updaterFinished;
}

} // namespace

UpdateOutcome executeCheckForUpdates(bool quiet)
{
    const std::string savedPath = sysReg->CurrentPath();
    int savedLastUpdate = nothingSaved;
    try {
        if (sysReg->ValueExists(lastUpdateValue)) {
            DEBUG_LOG(Info, "Last update value exists, saving.");
            savedLastUpdate = sysReg->ReadInteger(lastUpdateValue);
        }
        sysReg->WriteInteger(lastUpdateValue, static_cast<int>(std::floor(Date())));
        if (!sysReg->OpenKey(tempKey, true)) throwSystemError("Can't open update temp key.");

        bool copyMade = false;
        UpdateOutcome result;
        try {
            result = runUpdater(quiet, copyMade, savedLastUpdate);
        } catch (...) {
            restoreTemporaryState(savedPath, copyMade);
            throw;
        }
        restoreTemporaryState(savedPath, copyMade);
        restoreLastUpdate(savedLastUpdate);
        return result;
    } catch (...) {
        restoreLastUpdate(savedLastUpdate);
        throw;
    }
}
