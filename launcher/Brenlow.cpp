// The launcher unit: its process-wide state and its one sequence of steps,
// from the command line through the installation state and the per-user
// installation to the update check and the launch of Orlanix.
#include "launcher/Brenlow.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "debug/Debugimpl.h"
#include "debug/Loggenerations.h"
#include "dravel/dravel.h"
#include "launcher/install/Installreg.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/running_programs.h"
#include "platform/stringtable.h"
#include "platform/temp_dir.h"
#include "system/Directoryops.h"
#include "system/Processrunner.h"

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

// Entries of the program's string table.
enum StringId {
    idAnotherInstance = 1,
    idInitFailed = 2,
    idRunFailed = 3,
    idUpdateFailed = 4,
    idParserMessage = 5,
    idUpdate = 6,
    idUpdateRun = 7,
    idUpdateDebugMode = 8,
    idUpdateQuestion = 9,
    idUnknownDate = 10,
    idNotInstalled = 11,
    idFirstRun = 12,
};

const char *const updatesDirName = "updates";
const char *const tempDirName = "Orlanix.Update";
const char *const userInstallerPath = "user\\InstallUser.exe";
const char *const updateSettingsKey = "UpdateSettings";
const char *const lastUpdateValue = "LastUpdate";
const char *const updateIntervalValue = "UpdateInterval";
constexpr int defaultInterval = 14;
constexpr int defaultLastUpdate = 0;
const char *const tempKey = "Temp";
const char *const updateInProgressValue = "UpdateInProgress";
const char *const updaterName = "Update";
const char *const executableExtension = ".exe";
constexpr DWORD pollInterval = 250; // milliseconds
constexpr int nothingSaved = -1;

// Why there is no temporary directory, when findPrivateTempDir found none.
DWORD tempDirError = ERROR_SUCCESS;

// Every failure of an installation step is logged with its detail and told to
// the user as one message.
template <class Step> void runInstallationStep(Step step)
{
    try {
        step();
    } catch (const Exception &e) {
        DEBUG_LOG(Error, e.Message);
        throw Exception(LoadStr(idInitFailed), e.Code);
    }
}

// A registry call below `root` failed with the thread's last error: the
// failure travels as the system-error exception with that code, its text
// naming the hive file and the reason when the hive had a problem.
[[noreturn]] void throwRegistryError(const char *message, HKEY root)
{
    const DWORD code = GetLastError();
    const std::string text = withHiveProblem(message, root);
    SetLastError(code);
    throwSystemError(text);
}

// The installation registry answers with codes.
void failOnCode(LONG code, const char *message, HKEY root)
{
    if (code == 0) return;
    SetLastError(static_cast<DWORD>(code));
    throwRegistryError(message, root);
}

int today()
{
    return static_cast<int>(std::floor(Date()));
}

// printf-style formatting of a string-table entry with one text argument.
std::string formatEntry(const std::string &format, const std::string &argument)
{
    const int size = std::snprintf(nullptr, 0, format.c_str(), argument.c_str());
    if (size < 0) return format;
    std::vector<char> text(static_cast<std::size_t>(size) + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), argument.c_str());
    return std::string(text.data(), static_cast<std::size_t>(size));
}

// One value of the update settings, or its default, which is then written in
// its place; a failed write is logged and the default used all the same.
int readUpdateSetting(const char *name, int defaultValue)
{
    try {
        return sysReg->ReadInteger(name);
    } catch (const Exception &) {
    }
    try {
        sysReg->WriteInteger(name, defaultValue);
    } catch (const Exception &e) {
        DEBUG_LOG(Error, "Error saving update information. " << e.Message);
    }
    return defaultValue;
}

// Deletes the files of the temporary copy; a failure is logged with the file
// and the reason, and the run goes on.
void emptyTemporaryCopy()
{
    try {
        obliterateDirectory(tempDir);
    } catch (const Exception &e) {
        DEBUG_LOG(Error, "Error removing temporary directory. " << e.Message);
    }
}

// What an update check changed and puts back however the check ends, with
// its result, a failure or an exception: the current key (the settings key,
// left for "Temp"), the temporary copy of the update directory, then
// "LastUpdate". Failures here are logged and never replace the outcome or the
// failure that is travelling.
class UpdateCheckRestorer {
public:
    explicit UpdateCheckRestorer(std::string settingsPath) : settingsPath(std::move(settingsPath)) {}
    ~UpdateCheckRestorer()
    {
        if (keyLeft) restoreKey();
        if (copyMade) emptyTemporaryCopy();
        if (savedLastUpdate != nothingSaved) restoreLastUpdate();
    }
    UpdateCheckRestorer(const UpdateCheckRestorer &) = delete;
    UpdateCheckRestorer &operator=(const UpdateCheckRestorer &) = delete;

    // The date of the last check before this one, put back unless the
    // updater ran.
    void saveLastUpdate(int value) { savedLastUpdate = value; }
    void leftSettingsKey() { keyLeft = true; }
    // Noted before the copy is made, so that a copy that fails half-way is
    // emptied too.
    void copyStarted() { copyMade = true; }
    // The updater ran: the check counts, its date stays.
    void updaterRan() { savedLastUpdate = nothingSaved; }
    // The updater runs on from the copy, which stays for it.
    void copyHandedOver() { copyMade = false; }

private:
    void restoreKey()
    {
        sysReg->CloseKey();
        if (!sysReg->OpenKey(settingsPath, false))
            DEBUG_LOG(Error, withHiveProblem("Error restoring saved path.", sysReg->RootKey));
    }
    void restoreLastUpdate()
    {
        try {
            sysReg->WriteInteger(lastUpdateValue, savedLastUpdate);
        } catch (const Exception &e) {
            DEBUG_LOG(Error, "Error restoring saved last update attempt. " << e.Message);
        }
    }

    const std::string settingsPath;
    bool keyLeft = false;
    bool copyMade = false;
    int savedLastUpdate = nothingSaved;
};

// Empties a copy that an earlier check left behind (killed, or failed in its
// own clean-up) before the new copy is made; one that an updater of this user
// still runs from stays.
void removeLeftoverCopy()
{
    if (!holdsPlainFiles(tempDir)) return;
    if (isProgramRunningFrom(tempDir)) {
        DEBUG_LOG(Info, "An updater still runs from " << tempDir << ", its copy stays.");
        return;
    }
    DEBUG_LOG(Info, "Removing the copy left by an earlier check in " << tempDir);
    emptyTemporaryCopy();
}

// Runs the updater from the temporary copy until it ends or signals
// (the waiting part of executeCheckForUpdates).
UpdateOutcome runUpdater(bool quiet, UpdateCheckRestorer &restorer)
{
    if (tempDir.empty()) {
        SetLastError(tempDirError);
        throwSystemError("Can't get temporary directory.");
    }
    sysReg->WriteBool(updateInProgressValue, false);
    removeLeftoverCopy();
    restorer.copyStarted();
    copyDir(updateDir, tempDir);

    std::string arguments = quiet ? "/S:124 " : "/S:255 ";
    if (commandLine.isUpdateDebugMode()) arguments += "/DEBUG ";
    const std::string program = tempDir + updaterName + executableExtension;
    DEBUG_LOG(Info, "Running " << program << " " << arguments);

    const HANDLE process = startProcess(program, arguments);
    if (process == invalidProcess) throw Exception("Executing updater failed.", GetLastError());
    // The launcher never stops the updater; its handle is released when the
    // wait is over, however the wait ends.
    struct HandleCloser {
        HANDLE handle;
        ~HandleCloser() { CloseHandle(handle); }
    } closer{process};

    // A signal that cannot be read is no signal yet: the updater may have
    // removed its value, and its copy must stay as long as it runs. Only the
    // first of a row of failed reads is logged.
    bool inProgress = false;
    bool readFailed = false;
    DWORD waitResult;
    do {
        waitResult = WaitForSingleObject(process, pollInterval);
        try {
            inProgress = sysReg->ReadBool(updateInProgressValue);
            readFailed = false;
        } catch (const Exception &e) {
            if (!readFailed) DEBUG_LOG(Error, "Can't read update progress, waiting on. " << e.Message);
            readFailed = true;
            inProgress = false;
        }
    } while (waitResult == WAIT_TIMEOUT && !inProgress);

    restorer.updaterRan();
    if (inProgress) {
        restorer.copyHandedOver();
        return updateUnderway;
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process, &exitCode);
    DEBUG_LOG(Info, "Updater result " << exitCode);
    return updaterFinished;
}

} // namespace

// ---- The entry function, its start-up checks and the dispatch on the run mode.

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLineText, int)
{
    // The log file goes to the user's logs directory.
    Debug::setLogsDirFinder(getLogsDir);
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
        // The user reads the message in their language, the log in English.
        DEBUG_LOG(Error, EnglishText(e.Message) << " " << e.Code);
        showErrorDialog(e.Message, e.Code);
        return 1;
    }
}

void checkSingleInstance()
{
    const unsigned int count = getInstanceCount();
    if (count == DRAVEL_NO_COUNT)
        DEBUG_LOG(Error, "Running instances can not be counted: no private place for the count.");
    if (count > 1) throw Exception(LoadStr(idAnotherInstance));
}

void checkInstallation()
{
    bool installed = false;
    DWORD version = 0;
    const LONG code = checkSystemInstallation(installed, version);
    // A missing piece is no error of the check, but it is why the run ends.
    if (code != 0 || !installed)
        throw Exception(LoadStr(idNotInstalled), code != 0 ? static_cast<DWORD>(code) : ERROR_FILE_NOT_FOUND);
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

void showErrorDialog(const std::string &message, DWORD code)
{
    std::string codeText;
    if (code != 0) {
        char text[32];
        std::snprintf(text, sizeof text, "Error code: %lu", static_cast<unsigned long>(code));
        codeText = text;
    }
    MessageDlg(message + "\n" + codeText, mtError, TMsgDlgButtons() << mbOK, 0);
}

// ---- The command line and its parse at start-up.

MyCmdLine::~MyCmdLine()
{
    // The parser goes first; the switches it refers to after it.
    delete cmd;
    cmd = nullptr;
    updateDebugModeSwitch.reset();
    updateRunSwitch.reset();
    updateSwitch.reset();
}

void MyCmdLine::defineArguments()
{
    cmd = new CmdLineParser(LoadStr(idParserMessage), ' ', "none");
    updateSwitch = std::make_unique<TCLAP::SwitchArg>("u", "update", LoadStr(idUpdate), false);
    updateRunSwitch = std::make_unique<TCLAP::SwitchArg>("q", "update_run", LoadStr(idUpdateRun), false);
    updateDebugModeSwitch =
        std::make_unique<TCLAP::SwitchArg>("d", "update_debug_mode", LoadStr(idUpdateDebugMode), false);
    cmd->add(*updateSwitch);
    cmd->add(*updateRunSwitch);
    cmd->add(*updateDebugModeSwitch);
}

RunMode MyCmdLine::runMode() const
{
    if (updateSwitch && updateSwitch->getValue()) return modeUpdate;
    if (updateRunSwitch && updateRunSwitch->getValue()) return modeUpdateAndRun;
    return modeRunOnly;
}

bool MyCmdLine::isUpdateDebugMode() const
{
    return updateDebugModeSwitch && updateDebugModeSwitch->getValue();
}

bool parseCommandLine()
{
    if (commandLine.parse()) return true;
    DEBUG_LOG(Error, "Command line parsing failed. " << commandLine.errorText());
    MessageDlg(commandLine.errorText() + "\n" + commandLine.outputText(), mtWarning, TMsgDlgButtons() << mbOK, 0);
    return false;
}

// ---- The installation state: the machine and user keys and the four directories.

void initSysRegAndDirs()
{
    runInstallationStep([] {
        sysReg = std::make_unique<TRegistry>();
        sysReg->RootKey = HKEY_LOCAL_MACHINE;
        sysReg->Access = KEY_READ;
        if (!sysReg->OpenKey(productKeyPath, false))
            throwRegistryError("Failed to open root registry key.", HKEY_LOCAL_MACHINE);

        char buffer[MAX_PATH] = {};
        failOnCode(readInstallDir(buffer), "Can't get install path.", HKEY_LOCAL_MACHINE);
        // Made absolute once: the launcher changes into it before it starts
        // Orlanix, and every path below it must still name the same file.
        installDir = ensureTrailingBackslash(ExpandFileName(buffer));
        DEBUG_LOG(Info, "Install dir: " << installDir);

        updateDir = ensureTrailingBackslash(installDir + updatesDirName);
        DEBUG_LOG(Info, "Update dir: " << updateDir);

        failOnCode(getLogsDir(buffer), "Can't get logs path.", HKEY_CURRENT_USER);
        logsDir = ensureTrailingBackslash(buffer);
        DEBUG_LOG(Info, "Logs dir: " << logsDir);

        // Only an update check needs the temporary directory: without one the
        // check fails, and every other run goes on.
        const PrivateTempDir temp = findPrivateTempDir();
        for (const std::string &candidate : temp.passedOver)
            DEBUG_LOG(Info, "Temporary directory passed over: " << candidate);
        if (temp.path.empty()) {
            tempDirError = temp.error;
            DEBUG_LOG(Error, "No private temporary directory: update checks cannot run.");
        } else {
            tempDir = ensureTrailingBackslash(ensureTrailingBackslash(temp.path) + tempDirName);
            DEBUG_LOG(Info, "Temp dir: " << tempDir);
        }
    });
}

bool isInstalledForCurrentUser()
{
    bool installed = false;
    DWORD version = 0;
    const LONG code = checkUserInstallation(installed, version);
    if (code != 0) {
        DEBUG_LOG(Error, "Checking for current user installation failed, code: " << code);
        throw Exception(LoadStr(idInitFailed), static_cast<DWORD>(code));
    }
    return installed;
}

void initUserRegAndDirs()
{
    runInstallationStep([] {
        userReg = std::make_unique<TRegistry>();
        userReg->RootKey = HKEY_CURRENT_USER;
        userReg->Access = KEY_READ | KEY_WRITE;
        if (!userReg->OpenKey(productKeyPath, false))
            throwRegistryError("Failed to open user registry key.", HKEY_CURRENT_USER);

        char buffer[MAX_PATH] = {};
        failOnCode(getLogsDir(buffer), "Can't get logs path.", HKEY_CURRENT_USER);
        logsDir = ensureTrailingBackslash(buffer);
        DEBUG_LOG(Info, "Logs dir: " << logsDir);
    });
}

// ---- A user's first run: the question, then the per-user installer.

bool installUser()
{
    const int answer = MessageDlg(LoadStr(idFirstRun), mtConfirmation, TMsgDlgButtons() << mbOK << mbCancel, 0);
    if (answer == mrCancel) return false;

    const std::string installer = installDir + userInstallerPath;
    DEBUG_LOG(Info, "Running " << installer);
    DWORD exitCode = 0;
    if (!runProcessAndWait(installer, "", &exitCode))
        throw Exception("Error executing User Installer.", GetLastError());
    return exitCode == 0;
}

// ---- The launch of Orlanix and the move of its log files afterwards.

void runOrlanix()
{
    try {
        // Each failure names the path it failed on.
        if (!SetCurrentDir(installDir)) throwSystemError("Can't go to installation directory. " + installDir);

        const std::string executable = std::string(productName) + ".exe";
        if (!FileExists(executable))
            throw Exception("Orlanix executable not found. " + installDir + executable, ERROR_FILE_NOT_FOUND);

        if (!DirectoryExists(logsDir) && !CreateDir(logsDir))
            throwSystemError("Error creating logs directory. " + logsDir);

        const std::string arguments = commandLine.passThroughArgs();
        DEBUG_LOG(Info, "Running " << executable << " " << arguments);
        // The file that was checked is the one that runs: named by its path in
        // the installation directory, never looked up elsewhere.
        if (!runProcessAndWait(installDir + executable, arguments, nullptr))
            throw Exception("Error executing Orlanix.", GetLastError());

        // The newest logs go into the logs directory under their own names;
        // the ones there before are kept as earlier generations.
        for (const char *extension : {".cgl", ".txt"}) {
            const std::string name = std::string(productName) + extension;
            const std::string source = ".\\" + name;
            const std::string target = logsDir + name;
            if (!FileExists(source)) continue;
            if (FileExists(target)) {
                shiftLogGenerations(target);
                RenameFile(target, logGenerationName(target, 1));
            }
            RenameFile(source, target);
        }
    } catch (const Exception &e) {
        DEBUG_LOG(Error, e.Message);
        throw Exception(LoadStr(idRunFailed), e.Code);
    }
}

// ---- Whether an update check runs: the due test and the question to the user.

UpdateOutcome checkForUpdates(bool quiet, bool force)
{
    UpdateOutcome outcome = checkSkipped;
    try {
        sysReg->Access = KEY_READ | KEY_WRITE;
        if (!sysReg->OpenKey(updateSettingsKey, true)) {
            // A quiet check passes over what it may not write; a check the
            // user asked for says why it cannot run.
            if (GetLastError() == ERROR_ACCESS_DENIED) {
                if (!force) return settingsDenied;
                throw Exception(withHiveProblem("Update settings can't be written.", sysReg->RootKey),
                                ERROR_ACCESS_DENIED);
            }
            throwRegistryError("Can't open update settings key", sysReg->RootKey);
        }
        try {
            if (force) {
                outcome = executeCheckForUpdates(quiet);
            } else if (isUpdateDue()) {
                if (askUserIfShouldCheckForUpdate()) {
                    outcome = executeCheckForUpdates(quiet);
                } else {
                    sysReg->WriteInteger(lastUpdateValue, today());
                    outcome = checkSkipped;
                }
            } else {
                outcome = checkSkipped;
            }
        } catch (...) {
            sysReg->CloseKey();
            throw;
        }
        sysReg->CloseKey();
    } catch (const Exception &e) {
        DEBUG_LOG(Error, e.Message);
        throw Exception(LoadStr(idUpdateFailed), e.Code);
    }
    DEBUG_LOG(Info, "Update result " << outcome);
    return outcome;
}

bool isUpdateDue()
{
    // Each value on its own: a missing interval never costs the date of the
    // last check.
    const double lastUpdate = readUpdateSetting(lastUpdateValue, defaultLastUpdate);
    const double interval = readUpdateSetting(updateIntervalValue, defaultInterval);
    const bool due = Date() >= lastUpdate + interval;
    DEBUG_LOG(Info, "Due for update: " << (due ? 1 : 0));
    return due;
}

bool askUserIfShouldCheckForUpdate()
{
    std::string dateText;
    try {
        const int lastUpdate = sysReg->ReadInteger(lastUpdateValue);
        if (lastUpdate != 0) dateText = FormatDateTime("dddddd", lastUpdate);
    } catch (const Exception &) {
    }
    if (dateText.empty()) dateText = LoadStr(idUnknownDate);

    const std::string question = formatEntry(LoadStr(idUpdateQuestion), dateText);
    const bool yes = MessageDlg(question, mtConfirmation, TMsgDlgButtons() << mbYes << mbNo, 0) == mrYes;
    DEBUG_LOG(Info, "User wants to update? " << (yes ? 1 : 0));
    return yes;
}

// ---- One update check: the updater runs from a copy of the update directory
// until it ends or signals; then what the check changed is put back.

UpdateOutcome executeCheckForUpdates(bool quiet)
{
    UpdateCheckRestorer restorer(sysReg->CurrentPath());
    if (sysReg->ValueExists(lastUpdateValue)) {
        DEBUG_LOG(Info, "Last update value exists, saving.");
        // A value that is no number counts as none saved: the check runs
        // and leaves a valid date in its place.
        try {
            restorer.saveLastUpdate(sysReg->ReadInteger(lastUpdateValue));
        } catch (const Exception &e) {
            DEBUG_LOG(Error, "Saved last update can't be read. " << e.Message);
        }
    }
    sysReg->WriteInteger(lastUpdateValue, static_cast<int>(std::floor(Date())));
    if (!sysReg->OpenKey(tempKey, true)) throwRegistryError("Can't open update temp key.", sysReg->RootKey);
    restorer.leftSettingsKey();
    return runUpdater(quiet, restorer);
}
