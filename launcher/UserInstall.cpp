// A user's first run: the question, then the per-user installer.
#include "debug/Debugimpl.h"
#include "launcher/Brenlow.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/stringtable.h"
#include "system/Processrunner.h"

namespace {
// The string table id of the first-run question.
enum StringId { idFirstRun = 12 };
const char *const userInstallerPath = "user\\InstallUser.exe";
} // namespace

bool installUser()
{
    // A dialog closed without pressing a button also comes back as mrCancel, so closing counts as
    // declining.
    const int answer = MessageDlg(LoadStr(idFirstRun), mtConfirmation, TMsgDlgButtons() << mbOK << mbCancel, 0);
    if (answer == mrCancel) return false;

    const std::string installer = installDir + userInstallerPath;
    DEBUG_LOG(Info, "Running " << installer);
    DWORD exitCode = 0;
    // Failing to start the installer throws; a started installer counts as success only when it
    // exits with code 0.
    if (!runProcessAndWait(installer, "", &exitCode)) throw Exception("Error executing User Installer.");
    return exitCode == 0;
}
