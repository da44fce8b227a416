// The launcher unit: its process-wide state and every step of its one
// sequence, from the command line to the launch of Orlanix.
#pragma once

#include <memory>
#include <string>

#include "cmdline/Cmdlinebase.h"
#include "platform/tregistry.h"
#include "platform/wintypes.h"

enum RunMode { modeUpdate = 0, modeUpdateAndRun = 1, modeRunOnly = 2 };

// The result of an update check.
using UpdateOutcome = int;
constexpr UpdateOutcome updaterFinished = 1;
constexpr UpdateOutcome updateUnderway = 2;
constexpr UpdateOutcome checkSkipped = 3;
constexpr UpdateOutcome settingsDenied = 4;

// The launcher's command line: its three switches and the arguments for
// Orlanix after "--".
class MyCmdLine : public CmdLineBase {
public:
    ~MyCmdLine() override;
    RunMode runMode() const;
    bool isUpdateDebugMode() const;
    std::string passThroughArgs() const { return restCommandLine(); }

protected:
    void defineArguments() override;

private:
    std::unique_ptr<TCLAP::SwitchArg> updateSwitch;
    std::unique_ptr<TCLAP::SwitchArg> updateRunSwitch;
    std::unique_ptr<TCLAP::SwitchArg> updateDebugModeSwitch;
};

// Process-wide state, created empty before WinMain and destroyed after it
// returns in reverse order of declaration.
extern std::string installDir;
extern std::string updateDir;
extern std::string logsDir;
extern std::string tempDir;
extern MyCmdLine commandLine;
extern std::unique_ptr<TRegistry> userReg;
extern std::unique_ptr<TRegistry> sysReg;

// The entry function; returns the exit code, 0 or 1.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLineText, int showCommand);

bool parseCommandLine();
void checkSingleInstance();
void checkInstallation();
void executeCmdLine();
// The message, a line feed, and "Error code: <code>" unless the code is 0.
void showErrorDialog(const std::string &message, DWORD code);

void initSysRegAndDirs();
bool isInstalledForCurrentUser();
void initUserRegAndDirs();

bool installUser();
void runOrlanix();

UpdateOutcome checkForUpdates(bool quiet, bool force);
bool isUpdateDue();
bool askUserIfShouldCheckForUpdate();
UpdateOutcome executeCheckForUpdates(bool quiet);
