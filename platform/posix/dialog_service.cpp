// The choice of backend for each dialog, and the names shared by the backends.
#include "platform/posix/dialog_service.h"

#include <errno.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace {

// One row for each answer: `name` is the lowercase word that DialogAnswerFromName accepts and
// DialogAnswerName returns, and `label` is the text for its button.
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

// An empty value counts as unset, so an empty BRENLOW_DIALOG means Auto and an empty DISPLAY does
// not ask for a window.
const char *environment(const char *name) {
    const char *value = std::getenv(name);
    return value && *value ? value : nullptr;
}

enum class Backend { Auto, Gui, Tty, None };

// BRENLOW_DIALOG, when it names a backend; an unknown name is told once.
Backend forcedBackend() {
    const char *forced = environment("BRENLOW_DIALOG");
    if (!forced)
        return Backend::Auto;
    std::string_view name = forced;
    if (name == "gui")
        return Backend::Gui;
    if (name == "tty")
        return Backend::Tty;
    if (name == "none")
        return Backend::None;
    // Static, so the warning about an unknown name is written once per process however many
    // dialogs follow.
    static bool told = false;
    if (!told) {
        told = true;
        ReportDialogProblem("BRENLOW_DIALOG=" + std::string(name) +
                            " names no dialog backend (gui, tty, none); choosing one by the session");
    }
    return Backend::Auto;
}

// Once the graphical backend has failed, later dialogs of the run skip it.
bool guiFailed = false;

// Scripted answers come before everything else, even BRENLOW_DIALOG=none; then comes a forced
// backend; only then the session.
DialogAnswer showOnBackend(const DialogRequest &request) {
    if (const char *answers = environment("BRENLOW_DIALOG_ANSWERS"))
        return ScriptedDialog(request, answers);

    Backend backend = forcedBackend();
    if (backend == Backend::None)
        return SilentDialog(request);
    if (backend == Backend::Tty)
        return TerminalDialog(request, STDIN_FILENO, STDERR_FILENO);

    // Even a forced gui is not final: if the window fails, this falls on to the terminal or
    // standard error below.
    bool wantGui = backend == Backend::Gui || environment("DISPLAY") ||
                   environment("WAYLAND_DISPLAY");
    if (wantGui && !guiFailed) {
        DialogAnswer answer;
        if (GraphicalDialog(request, answer))
            return answer;
        // GraphicalDialog has already reported why, so later dialogs skip it and the report is not
        // repeated.
        guiFailed = true;
    }
    // The terminal is used only when both the input and the error output are terminals; otherwise
    // the dialog is written out and counts as closed.
    if (isatty(STDIN_FILENO) && isatty(STDERR_FILENO))
        return TerminalDialog(request, STDIN_FILENO, STDERR_FILENO);
    return SilentDialog(request);
}

} // namespace

// The log records answers from every backend, scripted ones included.
DialogAnswer ShowDialog(const DialogRequest &request) {
    DialogAnswer answer = showOnBackend(request);
    if (const char *log = environment("BRENLOW_DIALOG_LOG"))
        AppendDialogLog(log, request, answer);
    return answer;
}

const char *DialogAnswerName(DialogAnswer answer) {
    for (const AnswerName &entry : answerNames)
        if (entry.answer == answer)
            return entry.name;
    // An answer with no row gets "close", matching the fallback label "Close" below.
    return "close";
}

const char *DialogButtonLabel(DialogAnswer answer) {
    for (const AnswerName &entry : answerNames)
        if (entry.answer == answer)
            return entry.label;
    return "Close";
}

// Only ASCII A to Z is folded, so "YES" finds Yes; on false, `answer` is left as it was.
bool DialogAnswerFromName(const std::string &name, DialogAnswer &answer) {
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

const char *DialogTypeName(DialogType type) {
    switch (type) {
    case DialogType::Error: return "error";
    case DialogType::Warning: return "warning";
    case DialogType::Confirmation: return "confirmation";
    case DialogType::Information: break;
    }
    return "information";
}

void ReportDialogProblem(const std::string &message) {
    // The short program name as a prefix gives a line such as "prog: message".
    std::string line = std::string(program_invocation_short_name) + ": " + message + "\n";
    // One write, so that the line is not torn by other writers.
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}
