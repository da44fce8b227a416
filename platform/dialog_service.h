// The dialog service behind MessageDlg and MessageBoxA: one description of a
// dialog, one answer, and the backends that can show it.
//
// Backend choice, made for every dialog:
//   1. BRENLOW_DIALOG_ANSWERS=<file>: each dialog takes the next line of the
//      file as its answer; nothing is shown.
//   2. Otherwise the system's dialog (SystemDialog). On Windows that is the
//      message box. Elsewhere BRENLOW_DIALOG=gui|tty|none forces a backend;
//      without it the dialog is graphical when DISPLAY or WAYLAND_DISPLAY is
//      set, on the terminal when standard input and standard error are
//      terminals, and on standard error alone (the dialog counts as closed)
//      when neither. A graphical backend that cannot be had hands over to the
//      terminal or to standard error alone.
// With BRENLOW_DIALOG_LOG=<file> every dialog is appended to that file as one
// line of JSON.
#pragma once

#include <string>
#include <vector>

enum class DialogType { Error, Warning, Confirmation, Information };

// The answer a dialog ends with: a button, or Close when it was closed
// without one. The values are the modal results of the buttons.
enum class DialogAnswer { Close = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct DialogRequest {
    DialogType type = DialogType::Information;
    std::string caption;
    std::string text;
    std::vector<DialogAnswer> buttons; // in the order shown; never Close
    DialogAnswer defaultButton = DialogAnswer::Ok;
};

// Shows the dialog on the backend chosen as above, records it in the dialog
// log, and returns the answer taken.
DialogAnswer ShowDialog(const DialogRequest &request);

// The names used in answers files, the dialog log and the terminal:
// "ok", "cancel", "abort", "retry", "ignore", "yes", "no", "close".
const char *DialogAnswerName(DialogAnswer answer);
// The answer a name stands for, ignoring case; false when it names none.
bool DialogAnswerFromName(const std::string &name, DialogAnswer &answer);
// An answer as typed or scripted, without the blanks, tabs and carriage
// returns around it.
std::string TrimmedAnswer(const std::string &text);
// "error", "warning", "confirmation", "information".
const char *DialogTypeName(DialogType type);
// The label of a button as a person reads it: "OK", "Cancel", "Yes" ...
const char *DialogButtonLabel(DialogAnswer answer);

// The value of the environment variable `name`; null when it is unset or
// empty, so that an empty setting counts as none.
const char *DialogSetting(const char *name);

// Writes a problem of the dialog service itself (an unreadable answers file,
// an unwritable log) to standard error.
void ReportDialogProblem(const std::string &message);

// The backends. Each returns the answer taken.

// The system's own way of showing a dialog, chosen as above (point 2).
DialogAnswer SystemDialog(const DialogRequest &request);

// The next line of the answers file at `path`, read once per process.
DialogAnswer ScriptedDialog(const DialogRequest &request, const std::string &path);
// Caption, type and text on `outFd`, then a prompt for the button, read from
// `inFd` one line at a time; end of input closes the dialog.
DialogAnswer TerminalDialog(const DialogRequest &request, int inFd, int outFd);
// The text on standard error; the dialog counts as closed.
DialogAnswer SilentDialog(const DialogRequest &request);
// A graphical window through the GTK module beside the program. False when no
// window can be shown (no module, no GTK, no display); `answer` is then unset.
bool GraphicalDialog(const DialogRequest &request, DialogAnswer &answer);

// The dialog log's line for a dialog, without the line feed.
std::string DialogLogLine(const DialogRequest &request, DialogAnswer answer);
// Appends that line to the file at `path`.
void AppendDialogLog(const std::string &path, const DialogRequest &request, DialogAnswer answer);
