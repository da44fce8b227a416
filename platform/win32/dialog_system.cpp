// The system's dialog on Windows: its message box.
#include "platform/dialog_service.h"

#include <cstdio>

#include "platform/process_params.h"
#include "platform/win32/wide.h"
#include "platform/wintypes.h"

namespace {

bool has(const DialogRequest &request, DialogAnswer button)
{
    for (DialogAnswer b : request.buttons)
        if (b == button) return true;
    return false;
}

// The message box's button set that holds the request's buttons.
UINT buttonsOf(const DialogRequest &request)
{
    using A = DialogAnswer;
    if (has(request, A::Abort)) return MB_ABORTRETRYIGNORE;
    // The first matching rule decides: {Yes, No} without Cancel gives MB_YESNO.
    if (has(request, A::Yes) || has(request, A::No)) return has(request, A::Cancel) ? MB_YESNOCANCEL : MB_YESNO;
    if (has(request, A::Retry)) return MB_RETRYCANCEL;
    if (has(request, A::Cancel)) return MB_OKCANCEL;
    return MB_OK;
}

UINT iconOf(DialogType type)
{
    switch (type) {
    case DialogType::Error:
        return MB_ICONERROR;
    case DialogType::Warning:
        return MB_ICONWARNING;
    case DialogType::Confirmation:
        return MB_ICONQUESTION;
    case DialogType::Information:
        break;
    }
    return MB_ICONINFORMATION;
}

} // namespace

DialogAnswer SystemDialog(const DialogRequest &request)
{
    UINT type = buttonsOf(request) | iconOf(request.type) | MB_TASKMODAL | MB_SETFOREGROUND;
    for (std::size_t i = 0; i < request.buttons.size() && i < 3; ++i)
        if (request.buttons[i] == request.defaultButton) type |= static_cast<UINT>(i) << 8; // MB_DEFBUTTON1..3
    // The UTF-8 texts are converted to UTF-16, so characters outside ASCII show correctly.
    const int result = MessageBoxW(nullptr, utf8ToWide(request.text).c_str(), utf8ToWide(request.caption).c_str(), type);
    // IDOK .. IDNO are the modal results; 0 means no box could be shown.
    return result >= IDOK && result <= IDNO ? static_cast<DialogAnswer>(result) : DialogAnswer::Close;
}

void ReportDialogProblem(const std::string &message)
{
    // The program file's name without its directory prefixes the line, e.g. "launcher.exe: ...".
    std::string name = programPath();
    name = name.substr(name.find_last_of("\\/") + 1);
    const std::string line = name + ": " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
