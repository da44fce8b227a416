// The launch of Orlanix and the move of its log files afterwards.
#include "debug/Debugimpl.h"
#include "launcher/Brenlow.h"
#include "launcher/install/Installreg.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/stringtable.h"
#include "system/Processrunner.h"

namespace {
enum StringId { idRunFailed = 3 };
}

void runOrlanix()
{
    try {
        if (!SetCurrentDir(installDir)) throwSystemError("Can't go to installation directory.");

        const std::string executable = std::string(productName) + ".exe";
        if (!FileExists(executable)) throw Exception("Orlanix executable not found.");

        if (!DirectoryExists(logsDir) && !CreateDir(logsDir)) throwSystemError("Error creating logs directory.");

        const std::string arguments = commandLine.passThroughArgs();
        DEBUG_LOG(Info, "Running " << executable << " " << arguments);
        // The file that was checked is the one that runs: named by its path in
        // the installation directory, never looked up elsewhere.
        if (!runProcessAndWait(installDir + executable, arguments, nullptr))
            throw Exception("Error executing Orlanix.");

        for (const char *extension : {".cgl", ".txt"}) {
            const std::string name = std::string(productName) + extension;
            RenameFile(".\\" + name, logsDir + name);
        }
    } catch (const Exception &e) {
        DEBUG_LOG(Error, e.Message);
        throw Exception(LoadStr(idRunFailed));
    }
}
