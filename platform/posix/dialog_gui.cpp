// The graphical backend: the GTK module beside the running program, loaded
// at the first dialog that wants a window.
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/dialog_service.h"
#include "platform/posix/module_path.h"
#include "platform/process_params.h"
#include "platform/posix/gtk/dialog_module.h"

namespace {

// The module's entry point; null when it cannot be loaded, `problem` says why.
brenlow_show_dialog_fn loadModule(std::string &problem)
{
    // A function-local static, so the module is looked up only on the first call, and every later
    // call gets the same entry point and the same problem text without trying again.
    static ModuleEntry module(BRENLOW_DIALOG_MODULE_FILE, BRENLOW_DIALOG_MODULE_ENTRY);
    problem = module.problem();
    return reinterpret_cast<brenlow_show_dialog_fn>(module.get());
}

// Information, and any value that matches no listed case, falls through to the information kind.
int kindOf(DialogType type)
{
    switch (type) {
    case DialogType::Error:
        return BRENLOW_DIALOG_ERROR;
    case DialogType::Warning:
        return BRENLOW_DIALOG_WARNING;
    case DialogType::Confirmation:
        return BRENLOW_DIALOG_CONFIRMATION;
    case DialogType::Information:
        break;
    }
    return BRENLOW_DIALOG_INFORMATION;
}

} // namespace

bool GraphicalDialog(const DialogRequest &request, DialogAnswer &answer)
{
    std::string problem;
    brenlow_show_dialog_fn show = loadModule(problem);
    if (!show) {
        ReportDialogProblem("no graphical dialogs (" + problem + "); using the terminal or standard error");
        return false;
    }
    // The module takes the buttons as a plain int array, so they are widened here into a vector
    // that lives until `show` returns.
    std::vector<int> buttons;
    for (DialogAnswer button : request.buttons)
        buttons.push_back(static_cast<int>(button));
    brenlow_dialog dialog{};
    dialog.kind = kindOf(request.type);
    dialog.caption = request.caption.c_str();
    dialog.text = request.text.c_str();
    dialog.buttons = buttons.data();
    dialog.button_count = static_cast<int>(buttons.size());
    dialog.default_button = static_cast<int>(request.defaultButton);
    // Kept in a named local so that the pointer handed to the module stays valid during `show`; a
    // temporary would be gone at the end of this statement.
    const std::string program = programPath();
    dialog.program = program.c_str();
    int result = show(&dialog);
    // The module can also fail after loading; it may leave `failure` null, and then "unknown
    // failure" is reported.
    if (result == BRENLOW_DIALOG_UNAVAILABLE) {
        ReportDialogProblem(std::string("no graphical dialogs (") +
                            (dialog.failure ? dialog.failure : "unknown failure") +
                            "); using the terminal or standard error");
        return false;
    }
    // Every other result is taken to be an answer in the same numbering as the ints sent at the
    // button copy.
    answer = static_cast<DialogAnswer>(result);
    return true;
}
