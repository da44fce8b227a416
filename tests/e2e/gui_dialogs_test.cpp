// Graphical dialogs in a real window: an X server of their own (Xvfb), the
// real programs showing their dialogs through the GTK module, and a person
// played by xdotool pressing keys and clicking. Screenshots of every kind of
// dialog are kept in the build directory, under screenshots/.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/desktop_process.h"
#include "tests/support/files.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

// Screenshots go into a directory beside the programs' directory, not inside it.
const fs::path binDir = BRENLOW_BIN_DIR;
const fs::path screenshotDir = binDir.parent_path() / "screenshots";

// One Xvfb server serves the whole suite through the static serverPid and display; each test gets
// a fresh temporary directory holding the X tools' output, the dialog log and the children's
// errors.
class GuiDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Missing tools leave display empty and no server started; SetUp then skips every test
        // instead of failing it.
        if (!onPath("Xvfb") || !onPath("xdotool")) return;
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        Spawn server;
        // With -displayfd the server picks a free display itself and writes its number to the
        // pipe; the 1024x768 screen is what DialogIsCentredModalAndAbove measures against.
        server.argv = {"Xvfb",      "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1024x768x24",
                       "-nolisten", "tcp"};
        server.errors = (fs::temp_directory_path() / ("brenlow-xvfb-" + std::to_string(getpid()))).string();
        serverPid = start(server);
        // Closing this copy of the write end lets read see end of file if Xvfb exits without
        // writing a number, instead of waiting for the poll timeout.
        close(pipeFds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd fd{pipeFds[0], POLLIN, 0};
        char c;
        // Each byte may take up to 10 s; the loop stops at the newline, a timeout or end of file.
        // Output "99\n" gives the display ":99".
        while (poll(&fd, 1, 10000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeFds[0]);
        fs::remove(server.errors);
        if (!number.empty()) display = ":" + number;
    }

    static void TearDownTestSuite()
    {
        // serverPid stays -1 when SetUpTestSuite returned before starting a server.
        if (serverPid > 0) {
            kill(serverPid, SIGTERM);
            waitFor(serverPid, std::chrono::seconds(5));
        }
    }

    void SetUp() override
    {
        if (!onPath("Xvfb") || !onPath("xdotool"))
            GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps.sh installs them)";
        // Reached only when both tools exist, so an empty display here means the server gave no
        // number.
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        char pattern[] = "/tmp/brenlow-gui-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the new directory's path.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(screenshotDir);
    }

    void TearDown() override
    {
        // dir is still empty when SetUp skipped or stopped before mkdtemp.
        if (!dir.empty()) fs::remove_all(dir);
    }

    // Runs an X client of the test's display; its standard output.
    std::string tool(std::vector<std::string> argv, int *exitCode = nullptr)
    {
        fs::path out = dir / "tool.out";
        // Every call truncates the same file, so only the output of this call is read back.
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        Spawn spawn{std::move(argv), {{"DISPLAY", display}}, {}, fd, {}};
        // Each tool gets at most 10 s; its result is passed back through exitCode when asked for.
        int code = waitFor(start(spawn), std::chrono::seconds(10));
        close(fd);
        if (exitCode) *exitCode = code;
        return readTextFile(out);
    }

    // Starts `argv` with the test's display, no answers file and the dialog
    // log of this test.
    pid_t startShowing(std::vector<std::string> argv, std::map<std::string, std::string> set = {})
    {
        // try_emplace keeps a DISPLAY the caller set, as the unreachable-display test does with
        // ":1999"; the dialog log path is always overwritten.
        set.try_emplace("DISPLAY", display);
        set["BRENLOW_DIALOG_LOG"] = (dir / "dialogs.jsonl").string();
        Spawn spawn{std::move(argv),
                    std::move(set),
                    {"BRENLOW_DIALOG_ANSWERS", "BRENLOW_DIALOG", "WAYLAND_DISPLAY"},
                    -1,
                    (dir / "errors").string()};
        return start(spawn);
    }

    // The window whose title is exactly `caption`, once it is on the screen.
    std::string findWindow(const std::string &caption)
    {
        int code;
        // --sync waits until a matching visible window appears; the caption is a pattern anchored
        // at both ends, so "Confirm" does not match a longer title that contains it.
        std::string found =
            tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + caption + "$"}, &code);
        // Only the first line is kept when several windows match; empty output gives an empty id,
        // which callers treat as no window.
        std::string window = found.substr(0, found.find('\n'));
        EXPECT_EQ(code, 0) << "no window \"" << caption << "\"";
        return window;
    }

    std::map<std::string, int> geometry(const std::string &window)
    {
        std::map<std::string, int> values;
        // --shell prints lines such as "WIDTH=400"; each is split at its first '=' and the value
        // parsed with atoi.
        std::stringstream lines(tool({"xdotool", "getwindowgeometry", "--shell", window}));
        for (std::string line; std::getline(lines, line);) {
            auto eq = line.find('=');
            if (eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
        }
        return values;
    }

    void screenshot(const std::string &window, const std::string &name)
    {
        // Without the import tool no screenshot is taken and the test goes on unchanged.
        if (onPath("import")) tool({"import", "-window", window, (screenshotDir / (name + ".png")).string()});
    }

    void press(const std::string &window, const std::vector<std::string> &keys)
    {
        // Focusing synchronously first makes sure the keys reach the dialog; --clearmodifiers
        // keeps any held modifier from changing them.
        tool({"xdotool", "windowfocus", "--sync", window});
        for (const std::string &key : keys)
            tool({"xdotool", "key", "--clearmodifiers", key});
    }

    // The close box at the right end of the dialog's title bar.
    void clickCloseBox(const std::string &window)
    {
        int width = geometry(window)["WIDTH"];
        // The click lands 24 pixels left of the right edge and 18 down, relative to the window: a
        // width of 400 clicks at (376, 18).
        tool({"xdotool", "mousemove", "--window", window, std::to_string(width - 24), "18", "click", "1"});
    }

    std::string logged() { return readTextFile(dir / "dialogs.jsonl"); }
    std::string errors() { return readTextFile(dir / "errors"); }

    // Static so that every test of the suite shares the one server started in SetUpTestSuite.
    static inline pid_t serverPid = -1;
    static inline std::string display;
    fs::path dir;
};

const std::string probe = (binDir / "dialog_probe").string();

// Every kind of dialog, answered with the keyboard or the close box.
TEST_F(GuiDialogsTest, EachKindOfDialogIsAnsweredInItsWindow)
{
    struct Case {
        const char *screenshot;
        std::vector<std::string> argv;
        const char *caption;
        std::vector<std::string> keys; // empty: click the close box
        // In the table below, OK answers exit with 1, Yes with 6, No with 7, and Cancel, Escape or
        // the close box with 2.
        int exitCode;
        // A substring that must appear in the dialog log, either a whole JSON record or just the
        // fields the case decides.
        const char *logged;
    };
    // The escapes pass a backslash and an n to the probe, not a line break; the log-file-warning
    // record expects the \n JSON escape, a real line break in the logged text.
    const std::string firstRun = "It appears you are running Orlanix for the first time.\\nThe "
                                 "program will create your personal settings.\\nClick OK to proceed.";
    const Case cases[] = {
        {"error",
         {probe, "msgdlg", "error", "ok", "Orlanix has not been properly installed."},
         "Error",
         {"Return"},
         1,
         R"({"type": "error", "caption": "Error", "text": "Orlanix has not been properly installed.", "buttons": ["ok"], "answer": "ok"})"},
        {"warning",
         {probe, "msgdlg", "warning", "ok", "Couldn't find switch for: /x"},
         "Warning",
         {"Escape"},
         2,
         R"({"type": "warning", "caption": "Warning", "text": "Couldn't find switch for: /x", "buttons": ["ok"], "answer": "close"})"},
        {"first-run-ok",
         {probe, "msgdlg", "confirmation", "ok,cancel", firstRun},
         "Confirm",
         {"Return"},
         1,
         "\"buttons\": [\"ok\", \"cancel\"], \"answer\": \"ok\"}"},
        {"first-run-cancel",
         {probe, "msgdlg", "confirmation", "ok,cancel", firstRun},
         "Confirm",
         {"shift+Tab", "Return"},
         2,
         "\"buttons\": [\"ok\", \"cancel\"], \"answer\": \"cancel\"}"},
        {"first-run-closed",
         {probe, "msgdlg", "confirmation", "ok,cancel", firstRun},
         "Confirm",
         {},
         2,
         "\"buttons\": [\"ok\", \"cancel\"], \"answer\": \"close\"}"},
        {"update-yes",
         {probe, "msgdlg", "confirmation", "yes,no", "Check for updates?"},
         "Confirm",
         {"Return"},
         6,
         "\"buttons\": [\"yes\", \"no\"], \"answer\": \"yes\"}"},
        {"update-no",
         {probe, "msgdlg", "confirmation", "yes,no", "Check for updates?"},
         "Confirm",
         {"alt+n"},
         7,
         "\"buttons\": [\"yes\", \"no\"], \"answer\": \"no\"}"},
        {"update-escape",
         {probe, "msgdlg", "confirmation", "yes,no", "Check for updates?"},
         "Confirm",
         {"Escape"},
         2,
         "\"buttons\": [\"yes\", \"no\"], \"answer\": \"close\"}"},
        {"log-file-warning",
         {probe, "msgbox", "0x30", "WARNING",
          "The log file Brenlow.txt will not be created.\\nReason: Access is denied."},
         "WARNING",
         {"Return"},
         1,
         R"({"type": "warning", "caption": "WARNING", "text": "The log file Brenlow.txt will not be created.\nReason: Access is denied.", "buttons": ["ok"], "answer": "ok"})"},
        {"defect",
         {probe, "msgbox", "0x10", "Program defect", "A defect was detected."},
         "Program defect",
         {},
         2,
         "\"type\": \"error\", \"caption\": \"Program defect\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screenshot);
        // Removing the log first keeps records of earlier cases from satisfying this case's
        // search.
        fs::remove(dir / "dialogs.jsonl");
        pid_t pid = startShowing(c.argv);
        std::string window = findWindow(c.caption);
        // findWindow has already recorded the failure; the process is reaped and the next case
        // tried.
        if (window.empty()) {
            waitFor(pid, std::chrono::milliseconds(0));
            continue;
        }
        screenshot(window, c.screenshot);
        if (c.keys.empty())
            clickCloseBox(window);
        else
            press(window, c.keys);
        // The children's error output is printed on a mismatch to show why the run ended
        // otherwise.
        EXPECT_EQ(waitFor(pid, std::chrono::seconds(10)), c.exitCode) << errors();
        EXPECT_NE(logged().find(c.logged), std::string::npos) << logged();
    }
}

// Centred on the screen, modal, above other windows; the caption is the title.
TEST_F(GuiDialogsTest, DialogIsCentredModalAndAbove)
{
    pid_t pid = startShowing({probe, "msgdlg", "confirmation", "ok,cancel", "Centred?"});
    std::string window = findWindow("Confirm");
    ASSERT_FALSE(window.empty());
    auto where = geometry(window);
    // The window's centre must lie within 2 pixels of the screen's: a width of 400 at X 312 gives
    // 512.
    EXPECT_NEAR(where["X"] + where["WIDTH"] / 2, 1024 / 2, 2);
    EXPECT_NEAR(where["Y"] + where["HEIGHT"] / 2, 768 / 2, 2);
    // Without xprop the modal and above states go unchecked; the position is still tested.
    if (onPath("xprop")) {
        std::string state = tool({"xprop", "-id", window, "_NET_WM_STATE"});
        EXPECT_NE(state.find("_NET_WM_STATE_MODAL"), std::string::npos) << state;
        EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
    }
    press(window, {"Escape"});
    // Escape closes the dialog, which exits with 2 as in the table of
    // EachKindOfDialogIsAnsweredInItsWindow.
    EXPECT_EQ(waitFor(pid, std::chrono::seconds(10)), 2);
}

// A display that cannot be opened hands the dialog to the next backend: with
// no terminal either, the text goes to standard error and the dialog closes.
TEST_F(GuiDialogsTest, UnreachableDisplayFallsBackToStandardError)
{
    // No server answers on ":1999", so only the fallback can show the dialog.
    pid_t pid = startShowing({probe, "msgdlg", "error", "ok", "Error running Orlanix."}, {{"DISPLAY", ":1999"}});
    EXPECT_EQ(waitFor(pid, std::chrono::seconds(10)), 2);
    // The fallback writes the caption, a colon and the text, then a newline.
    EXPECT_NE(errors().find("Error: Error running Orlanix.\n"), std::string::npos) << errors();
    EXPECT_NE(logged().find("\"answer\": \"close\""), std::string::npos) << logged();
}

// The launcher itself, in a sandbox installation: its dialogs come up in
// their windows and the run ends as the answer says. The screenshots of these
// are the ones for the documentation.
TEST_F(GuiDialogsTest, LauncherDialogsComeUpInTheirWindows)
{
    struct Case {
        const char *screenshot;
        std::function<void(Sandbox &)> prepare;
        std::vector<std::string> args;
        const char *caption;
        const char *key;
        int exitCode;
        const char *logged;
    };
    const Case cases[] = {
        {"error-dialog",
         [](Sandbox &) {},
         {},
         "Error",
         "Return",
         1,
         R"("type": "error", "caption": "Error", "text": "Orlanix has not been properly installed.\n)"},
        {"command-line-warning",
         [](Sandbox &) {},
         {"/x"},
         "Warning",
         "Return",
         1,
         R"("type": "warning", "caption": "Warning", "text": "PARSE ERROR)"},
        // Closing the first-run question counts as Cancel: nothing is
        // installed and the run ends without an error.
        {"first-run-question",
         [](Sandbox &sandbox) { sandbox.installMachine(); },
         {},
         "Confirm",
         "Escape",
         0,
         R"({"type": "confirmation", "caption": "Confirm", "text": "It appears you are running Orlanix for the first time.\nThe program will create your personal settings.\nClick OK to proceed.", "buttons": ["ok", "cancel"], "answer": "close"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screenshot);
        Sandbox sandbox;
        // An empty prepare leaves the sandbox uninstalled, which produces the not-installed error;
        // installMachine leads to the first-run question instead.
        c.prepare(sandbox);
        fs::remove(dir / "dialogs.jsonl");
        std::vector<std::string> argv = {(binDir / "brenlow").string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        pid_t pid = startShowing(argv);
        std::string window = findWindow(c.caption);
        if (window.empty()) {
            waitFor(pid, std::chrono::milliseconds(0));
            // Unlike the probe loop, the launcher's errors are attached as a failure of their own.
            ADD_FAILURE() << errors();
            continue;
        }
        screenshot(window, c.screenshot);
        press(window, {c.key});
        EXPECT_EQ(waitFor(pid, std::chrono::seconds(10)), c.exitCode) << errors();
        std::vector<std::string> lines;
        std::stringstream log(logged());
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        // Exactly one record shows that the launcher raised only this one dialog during the run.
        ASSERT_EQ(lines.size(), 1u) << logged();
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
    }
}

// GTK comes in only with the first dialog to show: the programs themselves
// are not linked with it, so a run without dialogs never loads it.
TEST(GuiDialogsModule, ProgramsAreNotLinkedWithGtk)
{
    // The module must be built, or absent GTK libraries would prove nothing about dialogs loading
    // it later.
    ASSERT_TRUE(fs::exists(binDir / "libbrenlow_gtk_dialogs.so"));
    for (const char *program : {"brenlow", "dialog_probe"}) {
        fs::path out = fs::temp_directory_path() / ("brenlow-ldd-" + std::to_string(getpid()));
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        Spawn spawn{{"ldd", (binDir / program).string()}, {}, {}, fd, {}};
        EXPECT_EQ(waitFor(start(spawn), std::chrono::seconds(10)), 0) << program;
        close(fd);
        std::string libraries = readTextFile(out);
        fs::remove(out);
        // Finding libc shows that ldd really listed the libraries, so the absence of libgtk and
        // libX11 below means something.
        EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
        EXPECT_EQ(libraries.find("libgtk"), std::string::npos) << program << ":\n" << libraries;
        EXPECT_EQ(libraries.find("libX11"), std::string::npos) << program << ":\n" << libraries;
    }
}

} // namespace
