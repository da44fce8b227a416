// Whether an update check runs: the due test against "LastUpdate" and
// "UpdateInterval", and the question to the user.
#include <cmath>
#include <vector>

#include "debug/Debugimpl.h"
#include "launcher/Brenlow.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/exception.h"
#include "platform/stringtable.h"
#include "system/Processrunner.h"

namespace {

enum StringId { idUpdateFailed = 4, idUpdateQuestion = 9, idUnknownDate = 10 };

const char *const updateSettingsKey = "UpdateSettings";
const char *const lastUpdateValue = "LastUpdate";
const char *const updateIntervalValue = "UpdateInterval";
// The interval is in the same units as Date(), so LastUpdate 45000 with interval 14 becomes due
// once Date() reaches 45014.
constexpr int defaultInterval = 14;
// Zero also means "no known date" to askUserIfShouldCheckForUpdate, which then shows the
// idUnknownDate text.
constexpr int defaultLastUpdate = 0;

int today()
{
    // The fraction is dropped so that LastUpdate is stored as a whole day.
    return static_cast<int>(std::floor(Date()));
}

// printf-style formatting of a string-table entry with one text argument.
std::string formatEntry(const std::string &format, const std::string &argument)
{
    // With a null buffer, snprintf only returns the length it needs. For example, "At %s" with "x"
    // gives 4, so the vector holds 5 bytes including the terminator.
    const int size = std::snprintf(nullptr, 0, format.c_str(), argument.c_str());
    if (size < 0) return format;
    std::vector<char> text(static_cast<std::size_t>(size) + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), argument.c_str());
    return std::string(text.data(), static_cast<std::size_t>(size));
}

} // namespace

UpdateOutcome checkForUpdates(bool quiet, bool force)
{
    UpdateOutcome outcome = checkSkipped;
    try {
        sysReg->Access = KEY_READ | KEY_WRITE;
        // GetLastError is read right after the failed open, before any other call can change it.
        // Access denied becomes a settingsDenied result instead of an error.
        if (!sysReg->OpenKey(updateSettingsKey, true)) {
            if (GetLastError() == ERROR_ACCESS_DENIED) return settingsDenied;
            throwSystemError("Can't open update settings key");
        }
        try {
            if (force) {
                outcome = executeCheckForUpdates(quiet);
            } else if (isUpdateDue()) {
                if (askUserIfShouldCheckForUpdate()) {
                    outcome = executeCheckForUpdates(quiet);
                } else {
                    // When the user declines, today is recorded as LastUpdate, so the question
                    // waits a full interval before it is asked again.
                    sysReg->WriteInteger(lastUpdateValue, today());
                    outcome = checkSkipped;
                }
            } else {
                outcome = checkSkipped;
            }
        } catch (...) {
            // The key is closed on any exception before rethrowing. Only an Exception is then
            // logged and replaced by the idUpdateFailed message.
            sysReg->CloseKey();
            throw;
        }
        sysReg->CloseKey();
    } catch (const Exception &e) {
        DEBUG_LOG(Error, e.Message);
        throw Exception(LoadStr(idUpdateFailed));
    }
    DEBUG_LOG(Info, "Update result " << outcome);
    return outcome;
}

bool isUpdateDue()
{
    double lastUpdate = 0;
    double interval = 0;
    try {
        lastUpdate = sysReg->ReadInteger(lastUpdateValue);
        interval = sysReg->ReadInteger(updateIntervalValue);
    } catch (const Exception &) {
        lastUpdate = defaultLastUpdate;
        interval = defaultInterval;
        try {
            sysReg->WriteInteger(lastUpdateValue, defaultLastUpdate);
            sysReg->WriteInteger(updateIntervalValue, defaultInterval);
        } catch (const Exception &) {
            DEBUG_LOG(Error, "Error saving update information.");
        }
    }
    const bool due = Date() >= lastUpdate + interval;
    DEBUG_LOG(Info, "Due for update: " << (due ? 1 : 0));
    return due;
}

bool askUserIfShouldCheckForUpdate()
{
    std::string dateText;
    try {
        const int lastUpdate = sysReg->ReadInteger(lastUpdateValue);
        // A stored zero and a failed read both leave dateText empty.
        if (lastUpdate != 0) dateText = FormatDateTime("dddddd", lastUpdate);
    } catch (const Exception &) {
    }
    if (dateText.empty()) dateText = LoadStr(idUnknownDate);

    const std::string question = formatEntry(LoadStr(idUpdateQuestion), dateText);
    // Only an explicit Yes counts; No or closing the dialog returns false.
    const bool yes = MessageDlg(question, mtConfirmation, TMsgDlgButtons() << mbYes << mbNo, 0) == mrYes;
    DEBUG_LOG(Info, "User wants to update? " << (yes ? 1 : 0));
    return yes;
}
