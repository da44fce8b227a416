// The dialog service on Windows: the scripted answers when a file of them is
// named, the system's message box otherwise. The scripted backend, the dialog
// log and the MessageDlg/MessageBoxA front are those of the other platforms.
#include "platform/posix/dialog_service.h"

#include <cstdlib>
#include <cstdio>

#include "platform/wintypes.h"

namespace {

// `name` is the lower-case word that DialogAnswerFromName accepts and DialogAnswerName returns;
// `label` is the button's shown text.
struct AnswerName {
    DialogAnswer answer;
    const char *name;
    const char *label;
};

constexpr AnswerName answerNames[] = {
    {DialogAnswer::Ok, "ok", "OK"},         {DialogAnswer::Cancel, "cancel", "Cancel"},
    {DialogAnswer::Abort, "abort", "Abort"}, {DialogAnswer::Retry, "retry", "Retry"},
    {DialogAnswer::Ignore, "ignore", "Ignore"}, {DialogAnswer::Yes, "yes", "Yes"},
    {DialogAnswer::No, "no", "No"},         {DialogAnswer::Close, "close", "Close"},
};

const char *environment(const char *name)
{
    const char *value = std::getenv(name);
    // A set but empty variable counts as unset.
    return value && *value ? value : nullptr;
}

bool has(const DialogRequest &request, DialogAnswer button)
{
    for (DialogAnswer b : request.buttons)
        if (b == button)
            return true;
    return false;
}

// The message box's button set that holds the request's buttons.
UINT buttonsOf(const DialogRequest &request)
{
    using A = DialogAnswer;
    // The first matching rule decides: {Yes, No, Cancel} gives MB_YESNOCANCEL, {Retry, Cancel}
    // gives MB_RETRYCANCEL, {Ok} gives MB_OK.
    if (has(request, A::Abort))
        return MB_ABORTRETRYIGNORE;
    if (has(request, A::Yes) || has(request, A::No))
        return has(request, A::Cancel) ? MB_YESNOCANCEL : MB_YESNO;
    if (has(request, A::Retry))
        return MB_RETRYCANCEL;
    if (has(request, A::Cancel))
        return MB_OKCANCEL;
    return MB_OK;
}

UINT iconOf(DialogType type)
{
    // Information, and any value not listed, get the information icon.
    switch (type) {
    case DialogType::Error: return MB_ICONERROR;
    case DialogType::Warning: return MB_ICONWARNING;
    case DialogType::Confirmation: return MB_ICONQUESTION;
    case DialogType::Information: break;
    }
    return MB_ICONINFORMATION;
}

DialogAnswer systemMessageBox(const DialogRequest &request)
{
    UINT type = buttonsOf(request) | iconOf(request.type) | MB_TASKMODAL | MB_SETFOREGROUND;
    // The default button's position shifted left by 8: the second button gives 0x100. Only the
    // first three positions are checked.
    for (std::size_t i = 0; i < request.buttons.size() && i < 3; ++i)
        if (request.buttons[i] == request.defaultButton)
            type |= static_cast<UINT>(i) << 8; // MB_DEFBUTTON1..3
    // The narrow call passes the texts to the system as they are. The result number is cast
    // straight to DialogAnswer; 0 or any other number outside IDOK..IDNO becomes Close.
    const int result = MessageBoxA(nullptr, request.text.c_str(), request.caption.c_str(), type);
    // IDOK .. IDNO are the modal results; 0 means no box could be shown.
    return result >= IDOK && result <= IDNO ? static_cast<DialogAnswer>(result) : DialogAnswer::Close;
}

} // namespace

DialogAnswer ShowDialog(const DialogRequest &request)
{
    // When an answers file is named, no box is shown and the script answers.
    const char *answers = environment("BRENLOW_DIALOG_ANSWERS");
    const DialogAnswer answer = answers ? ScriptedDialog(request, answers) : systemMessageBox(request);
    // Scripted and shown dialogs alike are logged with the answer they got.
    if (const char *log = environment("BRENLOW_DIALOG_LOG"))
        AppendDialogLog(log, request, answer);
    return answer;
}

const char *DialogAnswerName(DialogAnswer answer)
{
    for (const AnswerName &entry : answerNames)
        if (entry.answer == answer)
            return entry.name;
    // An answer missing from the table is named "close".
    return "close";
}

const char *DialogButtonLabel(DialogAnswer answer)
{
    for (const AnswerName &entry : answerNames)
        if (entry.answer == answer)
            return entry.label;
    return "Close";
}

bool DialogAnswerFromName(const std::string &name, DialogAnswer &answer)
{
    std::string lower;
    // Only ASCII letters are lowered, so "YES" matches "yes".
    for (char c : name)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const AnswerName &entry : answerNames)
        if (lower == entry.name) {
            answer = entry.answer;
            return true;
        }
    return false;
}

const char *DialogTypeName(DialogType type)
{
    switch (type) {
    case DialogType::Error: return "error";
    case DialogType::Warning: return "warning";
    case DialogType::Confirmation: return "confirmation";
    case DialogType::Information: break;
    }
    return "information";
}

void ReportDialogProblem(const std::string &message)
{
    char program[MAX_PATH] = "";
    // If the call fails the buffer stays empty and the line starts with ": ".
    GetModuleFileNameA(nullptr, program, sizeof program);
    std::string name = program;
    // When there is no separator, npos + 1 is 0 and the whole name stays; "C:\x\launcher.exe"
    // gives "launcher.exe".
    name = name.substr(name.find_last_of("\\/") + 1);
    const std::string line = name + ": " + message + "\n";
    // Written and flushed at once, so the line is out even if the program ends right after.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
