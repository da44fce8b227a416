// Dialogs on Windows: MessageDlg and the message box take scripted answers
// and are written to the dialog log, as on the other platforms.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dialogs.h"
#include "tests/win32/win32_support.h"

namespace {

// Each test runs in a process of its own: the script is read once per run.
struct ScriptedDialogs {
    WinScratchDir dir;
    explicit ScriptedDialogs(const std::string &answers)
    {
        writeFileText(dir / "answers.txt", answers);
        _putenv_s("BRENLOW_DIALOG_ANSWERS", (dir / "answers.txt").c_str());
        _putenv_s("BRENLOW_DIALOG_LOG", (dir / "dialogs.jsonl").c_str());
    }
    std::string log() const { return readFileText(dir / "dialogs.jsonl"); }
};

} // namespace

TEST(Win32Dialogs, MessageDlgTakesTheScriptedAnswersInOrderAndLogsThem)
{
    ScriptedDialogs dialogs("yes\ncancel\nno\n");
    EXPECT_EQ(MessageDlg("Check?", mtConfirmation, TMsgDlgButtons() << mbYes << mbNo, 0), mrYes);
    EXPECT_EQ(MessageDlg("Proceed?", mtConfirmation, TMsgDlgButtons() << mbOK << mbCancel, 0), mrCancel);
    // "no" is no button of this dialog: it is closed, which counts as Cancel.
    EXPECT_EQ(MessageDlg("Broken", mtError, TMsgDlgButtons() << mbOK, 0), mrCancel);
    // The script is used up: closed again.
    EXPECT_EQ(MessageDlg("More", mtWarning, TMsgDlgButtons() << mbOK, 0), mrCancel);
    EXPECT_EQ(dialogs.log(),
              "{\"type\": \"confirmation\", \"caption\": \"Confirm\", \"text\": \"Check?\", \"buttons\": [\"yes\", "
              "\"no\"], \"answer\": \"yes\"}\n"
              "{\"type\": \"confirmation\", \"caption\": \"Confirm\", \"text\": \"Proceed?\", \"buttons\": [\"ok\", "
              "\"cancel\"], \"answer\": \"cancel\"}\n"
              "{\"type\": \"error\", \"caption\": \"Error\", \"text\": \"Broken\", \"buttons\": [\"ok\"], "
              "\"answer\": \"close\"}\n"
              "{\"type\": \"warning\", \"caption\": \"Warning\", \"text\": \"More\", \"buttons\": [\"ok\"], "
              "\"answer\": \"close\"}\n");
}

TEST(Win32Dialogs, MessageBoxGoesThroughTheScriptWithTheSystemsConstants)
{
    ScriptedDialogs dialogs("retry\nok\n");
    EXPECT_EQ(MessageBoxA(nullptr, "Disk busy", "Copy", MB_ABORTRETRYIGNORE | MB_ICONWARNING), IDRETRY);
    EXPECT_EQ(MessageBoxA(nullptr, "Line one\nline two", nullptr, MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(dialogs.log(),
              "{\"type\": \"warning\", \"caption\": \"Copy\", \"text\": \"Disk busy\", \"buttons\": [\"abort\", "
              "\"retry\", \"ignore\"], \"answer\": \"retry\"}\n"
              "{\"type\": \"error\", \"caption\": \"\", \"text\": \"Line one\\nline two\", \"buttons\": [\"ok\"], "
              "\"answer\": \"ok\"}\n");
}
