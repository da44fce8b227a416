// The system's dialog away from Windows: a graphical window, the terminal or
// standard error alone, chosen for every dialog.
#include "platform/dialog_service.h"

#include <errno.h>
#include <unistd.h>

#include <string_view>

namespace {

enum class Backend { Auto, Gui, Tty, None };

// BRENLOW_DIALOG, when it names a backend; an unknown name is told once.
Backend forcedBackend()
{
    const char *forced = DialogSetting("BRENLOW_DIALOG");
    if (!forced) return Backend::Auto;
    std::string_view name = forced;
    if (name == "gui") return Backend::Gui;
    if (name == "tty") return Backend::Tty;
    if (name == "none") return Backend::None;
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

} // namespace

DialogAnswer SystemDialog(const DialogRequest &request)
{
    Backend backend = forcedBackend();
    if (backend == Backend::None) return SilentDialog(request);
    if (backend == Backend::Tty) return TerminalDialog(request, STDIN_FILENO, STDERR_FILENO);

    bool wantGui = backend == Backend::Gui || DialogSetting("DISPLAY") || DialogSetting("WAYLAND_DISPLAY");
    if (wantGui && !guiFailed) {
        DialogAnswer answer;
        if (GraphicalDialog(request, answer)) return answer;
        guiFailed = true;
    }
    if (isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) return TerminalDialog(request, STDIN_FILENO, STDERR_FILENO);
    return SilentDialog(request);
}

void ReportDialogProblem(const std::string &message)
{
    std::string line = std::string(program_invocation_short_name) + ": " + message + "\n";
    // One write, so that the line is not torn by other writers.
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}
