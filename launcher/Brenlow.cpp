// The entry function, its start-up checks and the dispatch on the run mode.
#include "launcher/Brenlow.h"

#include <cstdio>

#include "debug/Debugimpl.h"
#include "dravel/dravel.h"
#include "launcher/install/Installreg.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/exception.h"
#include "platform/stringtable.h"

// Declared in this order: destroyed at exit as sysReg, userReg, commandLine,
// then the strings.
std::string installDir;
std::string updateDir;
std::string logsDir;
std::string tempDir;
MyCmdLine commandLine;
std::unique_ptr<TRegistry> userReg;
std::unique_ptr<TRegistry> sysReg;

namespace {
enum StringId { idAnotherInstance = 1, idNotInstalled = 11 };
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLineText, int)
{
    DEBUG_LOG(Info, "Command line: " << (commandLineText ? commandLineText : ""));
    try {
        if (!parseCommandLine()) return 1;
        checkSingleInstance();
        checkInstallation();
        initSysRegAndDirs();
        if (isInstalledForCurrentUser()) {
            executeCmdLine();
        } else if (installUser()) {
            initUserRegAndDirs();
            executeCmdLine();
        }
        return 0;
    } catch (const Exception &e) {
        const DWORD code = GetLastError();
        DEBUG_LOG(Error, e.Message << " " << code);
        showErrorDialog(e.Message);
        return 1;
    }
}

void checkSingleInstance()
{
    if (getInstanceCount() > 1) throw Exception(LoadStr(idAnotherInstance));
}

void checkInstallation()
{
    bool installed = false;
    DWORD version = 0;
    if (checkSystemInstallation(installed, version) != 0 || !installed) throw Exception(LoadStr(idNotInstalled));
}

void executeCmdLine()
{
    switch (commandLine.runMode()) {
    case modeUpdate:
        DEBUG_LOG(Info, "Update");
        checkForUpdates(false, true);
        break;
    case modeUpdateAndRun: {
        DEBUG_LOG(Info, "Update & run");
        UpdateOutcome outcome;
        try {
            outcome = checkForUpdates(true, false);
        } catch (const Exception &) {
            // The check has logged why; Orlanix starts all the same.
            outcome = updaterFinished;
        }
        if (outcome == updateUnderway) {
            DEBUG_LOG(Info, "Update available, quitting...");
            return;
        }
        runOrlanix();
        break;
    }
    case modeRunOnly:
        DEBUG_LOG(Info, "Run only");
        runOrlanix();
        break;
    }
}

void showErrorDialog(const std::string &message)
{
    const DWORD code = GetLastError();
    std::string codeText;
    if (code != 0) {
        char text[32];
        std::snprintf(text, sizeof text, "Error code: %lu", static_cast<unsigned long>(code));
        codeText = text;
    }
    MessageDlg(message + "\n" + codeText, mtError, TMsgDlgButtons() << mbOK, 0);
}
