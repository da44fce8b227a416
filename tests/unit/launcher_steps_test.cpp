// Launcher steps whose failures cannot be brought about from outside the
// program: the error dialog's code line, and a logs directory that vanished.
#include <gtest/gtest.h>

#include "debug/Debugimpl.h"
#include "launcher/Brenlow.h"
#include "platform/errors.h"
#include "platform/exception.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"

// A last error of 0 adds no code line, and the largest DWORD is printed unsigned. The "\\n" in the
// expected texts is the JSON escape of the line break, as it appears in the log.
TEST(LauncherSteps, ErrorDialogAddsTheLastErrorCodeWhenThereIsOne)
{
    Sandbox box;
    struct Case {
        DWORD code;
        std::string text;
    } cases[] = {
        {0, "Error running Orlanix.\\n"},
        {5, "Error running Orlanix.\\nError code: 5"},
        {4294967295u, "Error running Orlanix.\\nError code: 4294967295"},
    };
    for (const Case &c : cases) {
        const std::string logPath = box.root() + "/dialogs.jsonl";
        // Emptied before each case, so box.dialogs() holds only this case's dialog.
        box.writeFile(logPath, "");
        runInChild([&c] {
            // Set immediately before showErrorDialog, so the dialog reads c.code and not an error
            // left by setup.
            SetLastError(c.code);
            showErrorDialog("Error running Orlanix.");
            return std::string();
        });
        const auto dialogs = box.dialogs();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_NE(dialogs[0].find("\"text\": \"" + c.text + "\""), std::string::npos) << dialogs[0];
        EXPECT_NE(dialogs[0].find("\"type\": \"error\""), std::string::npos);
    }
}

// The logs directory's parent does not exist, so creating it fails. The caller receives only the
// generic message. The log receives the detail: the step, the system text and code 3, each line
// ending in "\n\r". No "Running " line shows the run stopped before starting the program.
TEST(LauncherSteps, LogsDirectoryThatCannotBeCreatedIsARunError)
{
    Sandbox box;
    box.installMachine();
    box.installUser();
    const std::string root = box.root();
    const ChildResult child = runInChild([&root] {
        installDir = root + "/install\\";
        logsDir = root + "/missing/parent\\logs\\";
        try {
            runOrlanix();
        } catch (const Exception &e) {
            return e.Message;
        }
        return std::string("no exception");
    });
    EXPECT_EQ(child.output, "Error running Orlanix.");
    // The detail is in the log: the message, the system's text and its code.
    const std::string log = box.readFile(box.userLogsDir() + "/Brenlow.txt");
    EXPECT_NE(log.find("Error creating logs directory.\n\rThe system cannot find the path specified.\n\r(code: 3)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Running "), std::string::npos);
}
