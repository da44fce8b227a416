// The launcher's command line and its parse at start-up.
#include "debug/Debugimpl.h"
#include "launcher/Brenlow.h"
#include "platform/dialogs.h"
#include "platform/stringtable.h"

namespace {
enum StringId { idParserMessage = 5, idUpdate = 6, idUpdateRun = 7, idUpdateDebugMode = 8 };
}

MyCmdLine::~MyCmdLine()
{
    // The parser goes first; the switches it refers to after it.
    delete cmd;
    // Clearing the pointer leaves nothing dangling for any code that runs after this body.
    cmd = nullptr;
    updateDebugModeSwitch.reset();
    updateRunSwitch.reset();
    updateSwitch.reset();
}

void MyCmdLine::defineArguments()
{
    // Arguments are split on spaces, and the parser's version text is "none".
    cmd = new CmdLineParser(LoadStr(idParserMessage), ' ', "none");
    // Each switch has a one-letter name and a long name, and is false unless given.
    updateSwitch = std::make_unique<TCLAP::SwitchArg>("u", "update", LoadStr(idUpdate), false);
    updateRunSwitch = std::make_unique<TCLAP::SwitchArg>("q", "update_run", LoadStr(idUpdateRun), false);
    updateDebugModeSwitch =
        std::make_unique<TCLAP::SwitchArg>("d", "update_debug_mode", LoadStr(idUpdateDebugMode), false);
    // The parser keeps references to these members, which is why the destructor deletes it before
    // resetting them.
    cmd->add(*updateSwitch);
    cmd->add(*updateRunSwitch);
    cmd->add(*updateDebugModeSwitch);
}

RunMode MyCmdLine::runMode() const
{
    // If both -u and -q are given, modeUpdate wins. The null checks make a call before
    // defineArguments return modeRunOnly.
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
    // On failure the user sees the parser's error text followed by its output text, and the caller
    // gets false.
    MessageDlg(commandLine.errorText() + "\n" + commandLine.outputText(), mtWarning, TMsgDlgButtons() << mbOK, 0);
    return false;
}
