// The dialog service's front: the scripted answers or the system's dialog,
// then the dialog log; and the names the backends share.
#include "platform/dialog_service.h"

#include <cstdlib>

namespace {

// Each row holds an answer, its lowercase name for answers files, the log and the terminal, and
// the label a person sees on its button.
struct AnswerName {
    DialogAnswer answer;
    const char *name;
    const char *label;
};

// Every lookup below scans this table from the top, so each answer needs exactly one row here.
constexpr AnswerName answerNames[] = {
    {DialogAnswer::Ok, "ok", "OK"},
    {DialogAnswer::Cancel, "cancel", "Cancel"},
    {DialogAnswer::Abort, "abort", "Abort"},
    {DialogAnswer::Retry, "retry", "Retry"},
    {DialogAnswer::Ignore, "ignore", "Ignore"},
    {DialogAnswer::Yes, "yes", "Yes"},
    {DialogAnswer::No, "no", "No"},
    {DialogAnswer::Close, "close", "Close"},
};

} // namespace

DialogAnswer ShowDialog(const DialogRequest &request)
{
    // The settings are read again for every dialog, so a change to the environment between dialogs
    // changes the backend and the log file.
    const char *answers = DialogSetting("BRENLOW_DIALOG_ANSWERS");
    const DialogAnswer answer = answers ? ScriptedDialog(request, answers) : SystemDialog(request);
    // The log records the answer from whichever backend gave it, whether scripted or shown.
    if (const char *log = DialogSetting("BRENLOW_DIALOG_LOG")) AppendDialogLog(log, request, answer);
    return answer;
}

const char *DialogSetting(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value ? value : nullptr;
}

const char *DialogAnswerName(DialogAnswer answer)
{
    for (const AnswerName &entry : answerNames)
        if (entry.answer == answer) return entry.name;
    return "close";
}

const char *DialogButtonLabel(DialogAnswer answer)
{
    for (const AnswerName &entry : answerNames)
        if (entry.answer == answer) return entry.label;
    return "Close";
}

bool DialogAnswerFromName(const std::string &name, DialogAnswer &answer)
{
    // Only ASCII letters are lowered, so "OK", "Ok" and "ok" all give Ok and no locale is
    // consulted.
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const AnswerName &entry : answerNames)
        if (lower == entry.name) {
            answer = entry.answer;
            return true;
        }
    return false;
}

std::string TrimmedAnswer(const std::string &text)
{
    const char *blanks = " \t\r";
    std::size_t first = text.find_first_not_of(blanks);
    // A line of blanks alone gives the empty string, which names no answer.
    if (first == std::string::npos) return "";
    // For example, " yes\r" has its first non-blank at 1 and its last at 3, so 3 - 1 + 1 = 3
    // characters give "yes".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

const char *DialogTypeName(DialogType type)
{
    switch (type) {
    case DialogType::Error:
        return "error";
    case DialogType::Warning:
        return "warning";
    case DialogType::Confirmation:
        return "confirmation";
    case DialogType::Information:
        // Information falls through to the shared return below, which also catches any value
        // outside the enumerators.
        break;
    }
    return "information";
}
