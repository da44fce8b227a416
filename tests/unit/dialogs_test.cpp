// The dialog service: scripted answers, the dialog log, the terminal and the
// fallbacks, through MessageDlg and MessageBoxA. The service keeps per-run
// state (answers already taken, problems already told), so every case runs
// its dialogs in a child process of its own.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dialogs.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Splits at each '\n' with getline, so a trailing newline adds no empty last entry: "a\nb\n" gives
// {"a", "b"}, and a log of N JSON lines gives N entries. Empty text gives an empty vector.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// Each search restarts one character past the last match, so overlapping matches are counted:
// "aaa" holds "aa" twice.
int occurrences(const std::string &text, const std::string &part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Leaves only the settings a case makes itself.
void clearDialogEnvironment()
{
    // Only ever called in a child after fork, so the test runner's own environment is left alone.
    // Leaving both display variables unset means no case has a display unless it sets one.
    for (const char *name :
         {"BRENLOW_DIALOG_ANSWERS", "BRENLOW_DIALOG_LOG", "BRENLOW_DIALOG", "DISPLAY", "WAYLAND_DISPLAY"})
        unsetenv(name);
}

// Carries the outcome of one child back to the parent. The child's memory is gone after it exits,
// so results and errors travel through files.
struct ChildRun {
    std::string results; // what the body returned
    std::string errors;  // what the child wrote to standard error
    // Raw status from waitpid; stays -1 only if waitpid never fills it.
    int status = -1;
};

class DialogsTest : public ::testing::Test {
protected:
    // Each test gets its own scratch directory, so answers, log, results and errors never leak
    // between cases. The answers file is not created here: each case writes it, or points
    // elsewhere, itself.
    void SetUp() override
    {
        dir = scratch.path();
        answers = dir / "answers";
        log = dir / "dialogs.jsonl";
    }

    // Runs `body` in a child with no input, standard error captured, and the
    // dialog environment cleared but for the answers file and log of this
    // case (when `scripted`).
    ChildRun inChild(const std::function<std::string()> &body, bool scripted = true,
                     const std::function<void()> &environment = {})
    {
        // The parent reads these files only after waitpid, so the child has finished writing them.
        fs::path results = dir / "results", errors = dir / "errors";
        // The parent never shows a dialog itself, so each child starts with the service state as
        // it was before any dialog. Answers taken and problems told in one case cannot reach
        // another.
        pid_t pid = fork();
        if (pid == 0) {
            // Order matters here: clear, then set this case's paths, then run `environment`. That
            // lets a case's callback override the answers or log path, as the unreadable-answers
            // and unwritable-log cases do.
            clearDialogEnvironment();
            if (scripted) {
                setenv("BRENLOW_DIALOG_ANSWERS", answers.c_str(), 1);
                setenv("BRENLOW_DIALOG_LOG", log.c_str(), 1);
            }
            if (environment) environment();
            // Standard input from /dev/null means a terminal backend finds no terminal to read.
            // The service therefore falls back instead of waiting on the runner's input.
            int in = open("/dev/null", O_RDONLY);
            int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, STDIN_FILENO);
            dup2(err, STDERR_FILENO);
            // The body runs only after the redirects, so anything the service writes to standard
            // error lands in the errors file.
            writeTextFile(results, body());
            // _exit skips exit handlers and static destructors. The copied test framework state in
            // the child is not torn down, and buffers are not flushed a second time.
            _exit(0);
        }
        ChildRun run;
        waitpid(pid, &run.status, 0);
        run.results = readTextFile(results);
        run.errors = readTextFile(errors);
        return run;
    }

    ScratchDir scratch;
    fs::path dir, answers, log;
};

// Appends each value followed by a space, so {1, 2} gives "1 2 ". Expected and actual are built
// the same way, so modal results and message-box codes compare as exact strings.
std::string results(std::initializer_list<int> values)
{
    std::string text;
    for (int value : values)
        text += std::to_string(value) + " ";
    return text;
}

// Button sets are built by streaming buttons onto an empty set; the order they are written in does
// not change the set.
const TMsgDlgButtons okCancel = TMsgDlgButtons() << mbOK << mbCancel;
const TMsgDlgButtons yesNo = TMsgDlgButtons() << mbYes << mbNo;
const TMsgDlgButtons okOnly = TMsgDlgButtons() << mbOK;

TEST_F(DialogsTest, ScriptedAnswersAreTakenInOrderAndClosedWhenTheyRunOut)
{
    // Case and surrounding blanks do not matter; Windows line ends neither.
    writeTextFile(answers, "yes\n  OK \r\ncancel\n");
    // Five dialogs share three answers, so the fourth and fifth find the script used up and count
    // as closed.
    ChildRun run = inChild([] {
        return results(
            {MessageDlg("Update?", mtConfirmation, yesNo, 0), MessageDlg("First run", mtConfirmation, okCancel, 0),
             MessageDlg("First run", mtConfirmation, okCancel, 0), MessageDlg("Update?", mtConfirmation, yesNo, 0),
             MessageBoxA(nullptr, "Defect", "Bug", MB_OK | MB_ICONERROR)});
    });
    // A closed MessageDlg gives mrCancel and a closed MessageBoxA gives IDCANCEL.
    EXPECT_EQ(run.results, results({mrYes, mrOk, mrCancel, mrCancel, IDCANCEL}));
    EXPECT_EQ(run.errors, "");
    std::vector<std::string> logged = lines(readTextFile(log));
    ASSERT_EQ(logged.size(), 5u);
    // Each logged answer is the normalised form, e.g. "  OK \r" is logged as "ok". Once the script
    // runs out, the answer is logged as "close".
    const char *taken[] = {"\"yes\"}", "\"ok\"}", "\"cancel\"}", "\"close\"}", "\"close\"}"};
    for (std::size_t i = 0; i < logged.size(); ++i)
        EXPECT_NE(logged[i].find(std::string("\"answer\": ") + taken[i]), std::string::npos) << logged[i];
}

TEST_F(DialogsTest, ClosingWithoutAButtonIsCancelWhateverTheButtons)
{
    // Six closes for six dialogs, including ones with no Cancel button: the result is the cancel
    // value all the same.
    writeTextFile(answers, "close\nclose\nclose\nclose\nclose\nclose\n");
    ChildRun run = inChild([] {
        return results({MessageDlg("a", mtError, okOnly, 0), MessageDlg("b", mtConfirmation, okCancel, 0),
                        MessageDlg("c", mtConfirmation, yesNo, 0),
                        MessageBoxA(nullptr, "d", "D", MB_OK | MB_ICONWARNING),
                        MessageBoxA(nullptr, "e", "E", MB_YESNO | MB_ICONQUESTION),
                        MessageBoxA(nullptr, "f", "F", MB_ABORTRETRYIGNORE)});
    });
    EXPECT_EQ(run.results, results({mrCancel, mrCancel, mrCancel, IDCANCEL, IDCANCEL, IDCANCEL}));
}

TEST_F(DialogsTest, EveryButtonGivesItsModalResult)
{
    // Each answer is matched against the buttons of the dialog it falls to. "retry" is taken both
    // from abort/retry/ignore and from retry/cancel.
    writeTextFile(answers, "no\nabort\nretry\nignore\nretry\nyes\n");
    ChildRun run = inChild([] {
        return results({MessageDlg("", mtConfirmation, yesNo, 0), MessageBoxA(nullptr, "", "", MB_ABORTRETRYIGNORE),
                        MessageBoxA(nullptr, "", "", MB_ABORTRETRYIGNORE),
                        MessageBoxA(nullptr, "", "", MB_ABORTRETRYIGNORE), MessageBoxA(nullptr, "", "", MB_RETRYCANCEL),
                        MessageBoxA(nullptr, "", "", MB_YESNOCANCEL)});
    });
    EXPECT_EQ(run.results, results({mrNo, IDABORT, IDRETRY, IDIGNORE, IDRETRY, IDYES}));
}

TEST_F(DialogsTest, LogLineHoldsTheExactTextWithJsonEscapes)
{
    writeTextFile(answers, "ok\nok\n");
    ChildRun run = inChild([] {
        // Line breaks, quotes, backslashes, tabs, a control character, a
        // Windows-1252 byte (0xE9) and valid UTF-8.
        MessageDlg("Line one\nsaid \"hi\" in C:\\dir\tnow\r\x01 caf\xe9 caf\xc3\xa9", mtWarning, okOnly, 0);
        MessageBoxA(nullptr, "The log file Brenlow.txt will not be created.\nReason: denied", "WARNING",
                    MB_OK | MB_ICONWARNING);
        return std::string();
    });
    std::vector<std::string> logged = lines(readTextFile(log));
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], "{\"type\": \"warning\", \"caption\": \"Warning\", \"text\": \"Line "
                         "one\\nsaid \\\"hi\\\" in C:\\\\dir\\tnow\\r\\u0001 caf\\u00e9 "
                         "caf\xc3\xa9\", \"buttons\": [\"ok\"], \"answer\": \"ok\"}");
    // For MessageBoxA the caption is the one passed in, kept as written ("WARNING"), and the icon
    // flag gives the type.
    EXPECT_EQ(logged[1], "{\"type\": \"warning\", \"caption\": \"WARNING\", \"text\": \"The log "
                         "file Brenlow.txt will not be created.\\nReason: denied\", \"buttons\": "
                         "[\"ok\"], \"answer\": \"ok\"}");
}

TEST_F(DialogsTest, TypesCaptionsAndButtonsAsLogged)
{
    // Each case shows one dialog and gives the exact JSON line it must log.
    struct Case {
        std::function<void()> show;
        const char *logged;
    };
    const Case cases[] = {
        {[] { MessageDlg("t", mtWarning, okOnly, 0); },
         R"({"type": "warning", "caption": "Warning", "text": "t", "buttons": ["ok"], "answer": "close"})"},
        {[] { MessageDlg("t", mtError, okOnly, 0); },
         R"({"type": "error", "caption": "Error", "text": "t", "buttons": ["ok"], "answer": "close"})"},
        {[] { MessageDlg("t", mtInformation, okOnly, 0); },
         R"({"type": "information", "caption": "Information", "text": "t", "buttons": ["ok"], "answer": "close"})"},
        // Buttons are shown in their fixed order, whatever the order written.
        {[] { MessageDlg("t", mtConfirmation, TMsgDlgButtons() << mbCancel << mbOK, 0); },
         R"({"type": "confirmation", "caption": "Confirm", "text": "t", "buttons": ["ok", "cancel"], "answer": "close"})"},
        {[] { MessageDlg("t", mtConfirmation, TMsgDlgButtons() << mbNo << mbYes, 0); },
         R"({"type": "confirmation", "caption": "Confirm", "text": "t", "buttons": ["yes", "no"], "answer": "close"})"},
        // No buttons at all would leave nothing to press: OK is shown.
        {[] { MessageDlg("t", mtCustom, TMsgDlgButtons(), 0); },
         R"({"type": "information", "caption": "", "text": "t", "buttons": ["ok"], "answer": "close"})"},
        {[] { MessageBoxA(nullptr, "t", "Bug", MB_OK | MB_ICONERROR); },
         R"({"type": "error", "caption": "Bug", "text": "t", "buttons": ["ok"], "answer": "close"})"},
        {[] { MessageBoxA(nullptr, "t", "Q", MB_YESNO | MB_ICONQUESTION); },
         R"({"type": "confirmation", "caption": "Q", "text": "t", "buttons": ["yes", "no"], "answer": "close"})"},
        {[] { MessageBoxA(nullptr, "t", "I", MB_OKCANCEL | MB_ICONINFORMATION); },
         R"({"type": "information", "caption": "I", "text": "t", "buttons": ["ok", "cancel"], "answer": "close"})"},
        {[] { MessageBoxA(nullptr, "t", nullptr, MB_YESNOCANCEL); },
         R"({"type": "information", "caption": "", "text": "t", "buttons": ["yes", "no", "cancel"], "answer": "close"})"},
    };
    // An empty but existing answers file is not a problem to report; every dialog simply closes,
    // so each expected line ends with "close".
    writeTextFile(answers, "");
    // Capturing by reference is fine because the cases are read in the child's copy of this frame
    // before it exits.
    ChildRun run = inChild([&] {
        for (const Case &c : cases)
            c.show();
        return std::string();
    });
    std::vector<std::string> logged = lines(readTextFile(log));
    // One line per case, in order, so line i is compared with case i.
    ASSERT_EQ(logged.size(), std::size(cases));
    for (std::size_t i = 0; i < logged.size(); ++i)
        EXPECT_EQ(logged[i], cases[i].logged);
}

TEST_F(DialogsTest, UnreadableAnswersFileIsToldOnceAndEveryDialogCloses)
{
    // Nothing is ever written at this path, so reading the answers fails.
    fs::path missing = dir / "no-such-answers";
    ChildRun run = inChild(
        [] {
            return results({MessageDlg("a", mtConfirmation, okCancel, 0), MessageDlg("b", mtConfirmation, yesNo, 0)});
        },
        true, [&] { setenv("BRENLOW_DIALOG_ANSWERS", missing.c_str(), 1); });
    EXPECT_EQ(run.results, results({mrCancel, mrCancel}));
    // The path shows up exactly once in standard error across both dialogs, which proves the
    // problem is reported once per run, not per dialog.
    EXPECT_EQ(occurrences(run.errors, missing.string()), 1) << run.errors;
    // Logging goes on despite the answers problem: one line per dialog.
    EXPECT_EQ(lines(readTextFile(log)).size(), 2u);
}

TEST_F(DialogsTest, UnwritableLogIsToldOnceAndTheAnswersStillCount)
{
    writeTextFile(answers, "ok\nyes\n");
    // The directory does not exist, so the log can never be opened.
    fs::path unwritable = dir / "no-such-dir" / "dialogs.jsonl";
    ChildRun run = inChild(
        [] {
            return results({MessageDlg("a", mtConfirmation, okCancel, 0), MessageDlg("b", mtConfirmation, yesNo, 0)});
        },
        true, [&] { setenv("BRENLOW_DIALOG_LOG", unwritable.c_str(), 1); });
    // The scripted answers still decide the results even though nothing can be logged.
    EXPECT_EQ(run.results, results({mrOk, mrYes}));
    EXPECT_EQ(occurrences(run.errors, unwritable.string()), 1) << run.errors;
}

TEST_F(DialogsTest, AnswerThatIsNoButtonOfTheDialogIsToldAndCloses)
{
    writeTextFile(answers, "maybe\nyes\nok\n");
    ChildRun run = inChild([] {
        return results({MessageDlg("a", mtConfirmation, okCancel, 0), MessageDlg("b", mtConfirmation, okCancel, 0),
                        MessageDlg("c", mtConfirmation, okCancel, 0)});
    });
    EXPECT_EQ(run.results, results({mrCancel, mrCancel, mrOk}));
    // The report names the answer's line number and quotes the rejected text.
    EXPECT_NE(run.errors.find("line 1: \"maybe\""), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("line 2"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("line 3"), std::string::npos) << run.errors;
}

// With no answers file and no one to ask, the text goes to standard error and
// the dialog counts as closed: forced, or because there is no terminal and no
// display, or because the graphical module cannot be had (the tests have none
// beside them).
TEST_F(DialogsTest, WithNoOneToAskTheTextGoesToStandardErrorAndTheDialogCloses)
{
    // Every setting runs with `scripted` false, so there is neither an answers file nor a log. "no
    // terminal, no display" relies only on the cleared environment and /dev/null input.
    const std::pair<const char *, std::function<void()>> settings[] = {
        {"forced", [] { setenv("BRENLOW_DIALOG", "none", 1); }},
        {"no terminal, no display", [] {}},
        {"display without module", [] { setenv("DISPLAY", ":1999", 1); }},
        {"forced gui without module", [] { setenv("BRENLOW_DIALOG", "gui", 1); }},
    };
    for (const auto &[name, environment] : settings) {
        ChildRun run = inChild(
            [] {
                return results(
                    {MessageDlg("It appears you are running Orlanix for the first time.", mtConfirmation, okCancel, 0),
                     MessageBoxA(nullptr, "Line\nbreak", "WARNING", MB_OK | MB_ICONWARNING)});
            },
            false, environment);
        // Both kinds of dialog fall back to their cancel value.
        EXPECT_EQ(run.results, results({mrCancel, IDCANCEL})) << name;
        // The fallback prints "caption: text" and a newline. For mtConfirmation the caption is
        // "Confirm".
        EXPECT_NE(run.errors.find("Confirm: It appears you are running Orlanix for the first time.\n"),
                  std::string::npos)
            << name << ": " << run.errors;
        // Line breaks in the text are printed as they are.
        EXPECT_NE(run.errors.find("WARNING: Line\nbreak\n"), std::string::npos) << name;
    }
}

// The terminal backend, on a pseudo-terminal as a person would see it.
class TerminalDialogTest : public ::testing::Test {
protected:
    // Shows the dialog in a child whose terminal is a pseudo-terminal, types
    // each reply after the prompt, and returns the child's result.
    int answer(const std::function<int()> &show, const std::vector<std::string> &replies)
    {
        // forkpty makes the slave side the child's controlling terminal and its standard streams;
        // the parent reads and writes through `master`.
        int master;
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid < 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return -1;
        }
        if (pid == 0) {
            clearDialogEnvironment();
            // The dialog's result becomes the exit status. Only its low eight bits survive, which
            // is enough for the small result values these cases use.
            _exit(show());
        }
        // Each reply is typed only after one more prompt has appeared. A reply meant for a
        // re-asked prompt is therefore sent after the previous one was handled, and `screen` holds
        // what came before it.
        for (const std::string &reply : replies) {
            waitForPrompt(master);
            ssize_t written = write(master, reply.data(), reply.size());
            EXPECT_EQ(written, static_cast<ssize_t>(reply.size()));
        }
        // Collects what the child prints after the last reply. It stops after two quiet seconds or
        // when a read fails once the child's side has closed.
        drain(master, 2000);
        int status;
        waitpid(pid, &status, 0);
        close(master);
        // A child killed by a signal gives -1, which matches no expected result.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reads the terminal until a prompt not yet answered has appeared.
    void waitForPrompt(int master)
    {
        // Prompts are counted by their ", Enter for " ending; `wanted` is the total count that
        // must be on screen before typing the next reply.
        int wanted = ++prompts;
        while (occurrences(screen, ", Enter for ") < wanted)
            if (!readSome(master, 2000)) FAIL() << "no prompt " << wanted << " in: " << screen;
    }

    void drain(int master, int timeoutMs)
    {
        while (readSome(master, timeoutMs)) {
        }
    }

    bool readSome(int master, int timeoutMs)
    {
        // A timeout or poll error ends the wait as false, and so does a read returning zero or an
        // error. That is how drain stops once the child has gone.
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0) return false;
        char buffer[512];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return false;
        screen.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    // Everything read from the terminal so far, across all prompts of the current dialog.
    std::string screen;
    // Prompts already waited for, so the next wait needs one more.
    int prompts = 0;
};

TEST_F(TerminalDialogTest, ShowsCaptionTypeTextAndButtonsWithTheirKeys)
{
    // "c" is the key letter of Cancel.
    EXPECT_EQ(answer([] { return MessageDlg("Proceed?\nReally.", mtConfirmation, okCancel, 0); }, {"c\n"}), mrCancel);
    EXPECT_NE(screen.find("Confirm (confirmation)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Proceed?"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Really."), std::string::npos) << screen;
    // Key letters are bracketed, buttons are joined by " / ", and the default button is named
    // after "Enter for".
    EXPECT_NE(screen.find("[O]K / [C]ancel, Enter for OK: "), std::string::npos) << screen;
}

TEST_F(TerminalDialogTest, RepliesChooseButtons)
{
    struct Case {
        const char *name;
        std::function<int()> show;
        std::vector<std::string> replies;
        int expected;
    };
    auto okCancelDialog = [] { return MessageDlg("t", mtConfirmation, okCancel, 0); };
    auto yesNoDialog = [] { return MessageDlg("t", mtConfirmation, yesNo, 0); };
    // Ctrl-D (\x04) is end of input on a terminal with default settings. MB_DEFBUTTON2 makes the
    // second button, No, the default. Replies match by key letter in either case, or by the whole
    // label with blanks around it.
    const Case cases[] = {
        {"Enter takes OK", okCancelDialog, {"\n"}, mrOk},
        {"Enter takes Yes", yesNoDialog, {"\n"}, mrYes},
        {"Enter takes the MB_DEFBUTTON2 button",
         [] { return MessageBoxA(nullptr, "t", "Q", MB_YESNO | MB_DEFBUTTON2); },
         {"\n"},
         IDNO},
        {"key letter", yesNoDialog, {"n\n"}, mrNo},
        {"upper-case key letter", okCancelDialog, {"C\n"}, mrCancel},
        {"whole label", yesNoDialog, {"  No \n"}, mrNo},
        {"a key of no button asks again", okCancelDialog, {"y\n", "x\n", "o\n"}, mrOk},
        {"end of input closes", yesNoDialog, {"\x04"}, mrCancel},
        {"end of input after a bad key closes", okCancelDialog, {"q\n", "\x04"}, mrCancel},
    };
    for (const Case &c : cases) {
        // One fixture serves every case in this loop, so the screen and prompt count must start
        // fresh each time.
        screen.clear();
        prompts = 0;
        EXPECT_EQ(answer(c.show, c.replies), c.expected) << c.name << "\n" << screen;
    }
}

TEST_F(TerminalDialogTest, BadKeyIsNamedBeforeAskingAgain)
{
    // "x" is rejected and the prompt repeats; Enter then takes the default OK.
    EXPECT_EQ(answer([] { return MessageDlg("t", mtConfirmation, okCancel, 0); }, {"x\n", "\n"}), mrOk);
    EXPECT_NE(screen.find("\"x\" is not one of the buttons."), std::string::npos) << screen;
    // The prompt appears once before the bad key and once after it.
    EXPECT_EQ(occurrences(screen, "[O]K / [C]ancel, Enter for OK: "), 2) << screen;
}

} // namespace
