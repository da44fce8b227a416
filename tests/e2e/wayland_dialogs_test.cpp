// Graphical dialogs on Wayland: a real compositor (sway, headless), the real
// programs showing their dialogs through the GTK module, keys typed by wtype
// and the screen taken by grim. Each dialog must come up, take the keyboard,
// answer, and use no processor time while it waits for the person.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/desktop_process.h"
#include "tests/support/files.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path binDir = BRENLOW_BIN_DIR;
const fs::path screenshotDir = binDir.parent_path() / "screenshots";

// A private runtime directory (0700), as a session manager makes one.
fs::path makeRuntimeDir(const char *name)
{
    std::string pattern = (fs::temp_directory_path() / (std::string("brenlow-") + name + "-XXXXXX")).string();
    return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

class WaylandDialogsTest : public ::testing::Test {
protected:
    // One compositor for the tests of this program. sway refuses to run as
    // root; there it runs as nobody, and the programs under test reach its
    // socket by its full path.
    static void SetUpTestSuite()
    {
        for (const char *program : {"sway", "swaymsg", "wtype"})
            if (!onPath(program)) {
                missing = std::string(program) + " is needed (scripts/install-deps.sh installs it)";
                return;
            }
        compositorDir = makeRuntimeDir("sway");
        clientDir = makeRuntimeDir("wayland-client");
        std::ofstream(compositorDir / "config") << "output HEADLESS-1 resolution 1024x768\n"
                                                   "xwayland disable\n";
        Spawn sway{{"sway", "-c", (compositorDir / "config").string()},
                   {{"XDG_RUNTIME_DIR", compositorDir.string()},
                    {"HOME", compositorDir.string()},
                    {"WLR_BACKENDS", "headless"},
                    {"WLR_LIBINPUT_NO_DEVICES", "1"},
                    {"WLR_RENDERER", "pixman"}},
                   {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK"},
                   -1,
                   (compositorDir / "sway.log").string()};
        if (geteuid() == 0) {
            const passwd *nobody = getpwnam("nobody");
            if (!nobody) {
                missing = "sway does not run as root and there is no user nobody";
                return;
            }
            sway.uid = nobody->pw_uid;
            sway.gid = nobody->pw_gid;
            chown(compositorDir.c_str(), sway.uid, sway.gid);
            chown((compositorDir / "config").c_str(), sway.uid, sway.gid);
        }
        compositorPid = start(sway);
        // The compositor is ready once it has made its Wayland and IPC sockets.
        auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline && (socket.empty() || ipcSocket.empty())) {
            std::this_thread::sleep_for(50ms);
            for (const auto &entry : fs::directory_iterator(compositorDir)) {
                std::string name = entry.path().filename().string();
                if (!entry.is_socket()) continue;
                if (name.rfind("wayland-", 0) == 0) socket = entry.path().string();
                if (name.rfind("sway-ipc.", 0) == 0) ipcSocket = entry.path().string();
            }
            if (kill(compositorPid, 0) != 0) break;
        }
        if (socket.empty() || ipcSocket.empty())
            missing = "the Wayland compositor did not start:\n" + readTextFile(compositorDir / "sway.log");
    }

    static void TearDownTestSuite()
    {
        if (compositorPid > 0) {
            kill(compositorPid, SIGTERM);
            waitFor(compositorPid, 5s);
        }
        if (!compositorDir.empty()) fs::remove_all(compositorDir);
        if (!clientDir.empty()) fs::remove_all(clientDir);
    }

    void SetUp() override
    {
        if (!missing.empty()) GTEST_SKIP() << missing;
        char pattern[] = "/tmp/brenlow-wayland-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(screenshotDir);
    }

    void TearDown() override
    {
        if (!dir.empty()) fs::remove_all(dir);
    }

    std::map<std::string, std::string> session() const
    {
        return {{"XDG_RUNTIME_DIR", clientDir.string()}, {"WAYLAND_DISPLAY", socket}, {"SWAYSOCK", ipcSocket}};
    }

    // Runs a client of the compositor; its standard output.
    std::string tool(std::vector<std::string> argv, int *exitCode = nullptr)
    {
        fs::path out = dir / "tool.out";
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        Spawn spawn{std::move(argv), session(), {"DISPLAY"}, fd, {}};
        int code = waitFor(start(spawn), 10s);
        close(fd);
        if (exitCode) *exitCode = code;
        return readTextFile(out);
    }

    // Starts `argv` on the compositor with the dialog log of this test and
    // no answers file; `set` adds to the environment (DISPLAY, for a desktop
    // that offers X11 as well).
    pid_t startShowing(std::vector<std::string> argv, const std::map<std::string, std::string> &set = {})
    {
        std::map<std::string, std::string> environment = session();
        environment.insert(set.begin(), set.end());
        environment["BRENLOW_DIALOG_LOG"] = (dir / "dialogs.jsonl").string();
        std::vector<std::string> unset = {"BRENLOW_DIALOG_ANSWERS", "BRENLOW_DIALOG", "GDK_BACKEND"};
        if (!set.count("DISPLAY")) unset.push_back("DISPLAY");
        return start({std::move(argv), environment, unset, -1, (dir / "errors").string()});
    }

    // Whether a window titled exactly `caption` comes up within ten seconds;
    // `tree` is the compositor's description of its windows then.
    bool windowComesUp(const std::string &caption, std::string &tree)
    {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            tree = tool({"swaymsg", "-t", "get_tree"});
            if (tree.find("\"name\": \"" + caption + "\"") != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    void screenshot(const std::string &name)
    {
        if (onPath("grim")) tool({"grim", (screenshotDir / ("wayland-" + name + ".png")).string()});
    }

    // Types `keys` (wtype's arguments) into the focused window. The pause
    // lets the client bind the keyboard that wtype adds before the first
    // key. The trailing release of F24 keeps the last key typed off the
    // highest key code of wtype's key map, which GTK 3 never looks up.
    void type(const std::vector<std::string> &keys)
    {
        std::vector<std::string> argv = {"wtype", "-s", "200"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        argv.insert(argv.end(), {"-s", "100", "-p", "F24"});
        int code;
        tool(argv, &code);
        EXPECT_EQ(code, 0) << "wtype failed";
    }

    // Shows a dialog and checks that it comes up and waits without using the
    // processor, then answers it with `keys`; the exit code.
    int showAndAnswer(std::vector<std::string> argv, const std::string &caption, const std::string &screenshotName,
                      const std::vector<std::string> &keys, const std::map<std::string, std::string> &set = {})
    {
        const std::string program = fs::path(argv[0]).filename().string();
        pid_t pid = startShowing(std::move(argv), set);
        std::string tree;
        bool shown = windowComesUp(caption, tree);
        // The window is the program's, by the name of its file.
        if (shown) EXPECT_NE(tree.find("\"app_id\": \"" + program + "\""), std::string::npos) << tree;
        // What a waiting dialog costs: the processor time the program uses
        // over two seconds in which nobody touches it.
        auto before = cpuTime(pid);
        std::this_thread::sleep_for(2s);
        auto used = cpuTime(pid) - before;
        EXPECT_LT(used, 100ms) << "the program used " << used.count() << " ms of processor time in 2 s while "
                               << (shown ? "its dialog waited" : "no dialog came up");
        if (!shown) {
            ADD_FAILURE() << "no window \"" << caption << "\" came up\n" << readTextFile(dir / "errors");
            waitFor(pid, 0ms);
            return -1;
        }
        screenshot(screenshotName);
        type(keys);
        return waitFor(pid, 10s);
    }

    std::string logged() { return readTextFile(dir / "dialogs.jsonl"); }

    static inline std::string missing;
    static inline fs::path compositorDir, clientDir;
    static inline pid_t compositorPid = -1;
    static inline std::string socket, ipcSocket;
    fs::path dir;
};

const std::string probe = (binDir / "dialog_probe").string();

// Every kind of dialog, answered with the keyboard, on a Wayland desktop and
// on one that offers X11 too (GTK takes Wayland there).
TEST_F(WaylandDialogsTest, EachKindOfDialogIsAnsweredWithTheKeyboard)
{
    struct Case {
        const char *screenshot;
        std::vector<std::string> argv;
        const char *caption;
        std::vector<std::string> keys;
        int exitCode;
        const char *logged;
        std::map<std::string, std::string> set;
    };
    const std::map<std::string, std::string> withX11 = {{"DISPLAY", ":1999"}};
    const Case cases[] = {
        {"error",
         {probe, "msgdlg", "error", "ok", "Orlanix has not been properly installed."},
         "Error",
         {"-k", "Return"},
         1,
         R"({"type": "error", "caption": "Error", "text": "Orlanix has not been properly installed.", "buttons": ["ok"], "answer": "ok"})",
         {}},
        {"warning",
         {probe, "msgdlg", "warning", "ok", "Couldn't find switch for: /x"},
         "Warning",
         {"-k", "Escape"},
         2,
         R"({"type": "warning", "caption": "Warning", "text": "Couldn't find switch for: /x", "buttons": ["ok"], "answer": "close"})",
         {}},
        {"information",
         {probe, "msgbox", "0x40", "Information", "Orlanix is up to date."},
         "Information",
         {"-k", "Return"},
         1,
         R"({"type": "information", "caption": "Information", "text": "Orlanix is up to date.", "buttons": ["ok"], "answer": "ok"})",
         {}},
        {"first-run-ok",
         {probe, "msgdlg", "confirmation", "ok,cancel", "Proceed?"},
         "Confirm",
         {"-k", "Return"},
         1,
         R"("buttons": ["ok", "cancel"], "answer": "ok"})",
         {}},
        // Cancel stands left of OK, which has the focus.
        {"first-run-cancel",
         {probe, "msgdlg", "confirmation", "ok,cancel", "Proceed?"},
         "Confirm",
         {"-k", "Left", "-k", "Return"},
         2,
         R"("buttons": ["ok", "cancel"], "answer": "cancel"})",
         {}},
        {"update-yes-with-x11",
         {probe, "msgdlg", "confirmation", "yes,no", "Check for updates?"},
         "Confirm",
         {"-k", "Return"},
         6,
         R"("buttons": ["yes", "no"], "answer": "yes"})",
         withX11},
        {"update-no",
         {probe, "msgdlg", "confirmation", "yes,no", "Check for updates?"},
         "Confirm",
         {"-M", "alt", "-k", "n", "-m", "alt"},
         7,
         R"("buttons": ["yes", "no"], "answer": "no"})",
         {}},
        {"update-escape-with-x11",
         {probe, "msgdlg", "confirmation", "yes,no", "Check for updates?"},
         "Confirm",
         {"-k", "Escape"},
         2,
         R"("buttons": ["yes", "no"], "answer": "close"})",
         withX11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screenshot);
        fs::remove(dir / "dialogs.jsonl");
        EXPECT_EQ(showAndAnswer(c.argv, c.caption, c.screenshot, c.keys, c.set), c.exitCode)
            << readTextFile(dir / "errors");
        EXPECT_NE(logged().find(c.logged), std::string::npos) << logged();
    }
}

// The launcher itself, in a sandbox installation: its dialogs come up on the
// compositor, it waits for the answer without using the processor, and the
// run ends as the answer says.
TEST_F(WaylandDialogsTest, LauncherWaitsQuietlyForTheAnswer)
{
    struct Case {
        const char *screenshot;
        std::function<void(Sandbox &)> prepare;
        const char *caption;
        std::vector<std::string> keys;
        int exitCode;
        const char *logged;
        std::map<std::string, std::string> set;
    };
    const Case cases[] = {
        {"launcher-error",
         [](Sandbox &) {},
         "Error",
         {"-k", "Return"},
         1,
         R"("type": "error", "caption": "Error", "text": "Orlanix has not been properly installed.\n)"},
        // Closing the first-run question counts as Cancel: nothing is
        // installed and the run ends without an error.
        {"launcher-first-run",
         [](Sandbox &sandbox) { sandbox.installMachine(); },
         "Confirm",
         {"-k", "Escape"},
         0,
         R"({"type": "confirmation", "caption": "Confirm", "text": "It appears you are running Orlanix for the first time.\nThe program will create your personal settings.\nClick OK to proceed.", "buttons": ["ok", "cancel"], "answer": "close"})"},
        // In German, with GTK's German buttons: Abbrechen left of OK.
        {"launcher-first-run-de",
         [](Sandbox &sandbox) { sandbox.installMachine(); },
         "Bestätigen",
         {"-k", "Left", "-k", "Return"},
         0,
         R"({"type": "confirmation", "caption": "Bestätigen", "text": "Sie starten Orlanix anscheinend zum ersten Mal.\nDas Programm legt jetzt Ihre persönlichen Einstellungen an.\nKlicken Sie auf OK, um fortzufahren.", "buttons": ["ok", "cancel"], "answer": "cancel"})",
         {{"LANG", "de_DE.UTF-8"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screenshot);
        Sandbox sandbox;
        c.prepare(sandbox);
        fs::remove(dir / "dialogs.jsonl");
        EXPECT_EQ(showAndAnswer({(binDir / "brenlow").string()}, c.caption, c.screenshot, c.keys, c.set), c.exitCode)
            << readTextFile(dir / "errors");
        EXPECT_NE(logged().find(c.logged), std::string::npos) << logged();
    }
}

} // namespace
