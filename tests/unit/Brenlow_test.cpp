// Launcher steps whose failures cannot be brought about from outside the
// program: the error dialog's code line and a logs directory that vanished.
#include <gtest/gtest.h>

#include <string>

#include "debug/Debugimpl.h"
#include "launcher/Brenlow.h"
#include "launcher/install/Installreg.h"
#include "platform/errors.h"
#include "platform/exception.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"

struct ErrorDialogCase {
    DWORD code;
    std::string text;
};

void PrintTo(const ErrorDialogCase &c, std::ostream *os)
{
    *os << "last error " << c.code;
}

class ErrorDialog : public ::testing::TestWithParam<ErrorDialogCase> {};

// The code comes with the failure; whatever the thread's last error is by
// then plays no part.
TEST_P(ErrorDialog, AddsTheFailuresCodeWhenThereIsOne)
{
    const ErrorDialogCase &c = GetParam();
    Sandbox box;
    runInChild([&c] {
        SetLastError(ERROR_SHARING_VIOLATION);
        showErrorDialog("Error running Orlanix.", c.code);
        return std::string();
    });
    const auto dialogs = box.dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0].find("\"text\": \"" + c.text + "\""), std::string::npos) << dialogs[0];
    EXPECT_NE(dialogs[0].find("\"type\": \"error\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(LauncherSteps, ErrorDialog,
                         ::testing::Values(ErrorDialogCase{0, "Error running Orlanix.\\n"},
                                           ErrorDialogCase{5, "Error running Orlanix.\\nError code: 5"},
                                           ErrorDialogCase{4294967295u,
                                                           "Error running Orlanix.\\nError code: 4294967295"}));

TEST(LauncherSteps, LogsDirectoryThatCannotBeCreatedIsARunError)
{
    Sandbox box;
    box.installMachine();
    box.installUser();
    const std::string root = box.root();
    const ChildResult child = runInChild([&root] {
        // The log in the user's logs directory, as the program puts it.
        Debug::setLogsDirFinder(getLogsDir);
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
    // The detail is in the log: the message with the directory, the system's
    // text and its code.
    const std::string log = box.readFile(box.userLogsDir() + "/Brenlow.txt");
    EXPECT_NE(log.find("Error creating logs directory. " + root + "/missing/parent\\logs\\\n\r" +
                       SysErrorMessage(ERROR_PATH_NOT_FOUND) + "\n\r(code: 3)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Running "), std::string::npos);
}
