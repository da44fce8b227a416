// The launcher end to end on Windows: Brenlow.exe with the real registry of
// the Wine prefix, the real companions, scripted dialogs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/datetime.h"
#include "platform/tregistry.h"
#include "tests/win32/win32_support.h"

namespace {

const char *const kProductKey = "Software\\Velmora\\Orlanix";

class WinSandbox {
public:
    WinSandbox()
    {
        for (const char *sub : {"install", "install\\user", "install\\updates", "logs", "tmp", "appdata"})
            CreateDirectoryA((root / sub).c_str(), nullptr);
        // The children inherit the environment of this process.
        _putenv_s("TEMP", (root / "tmp").c_str());
        _putenv_s("TMP", (root / "tmp").c_str());
        _putenv_s("LOCALAPPDATA", (root / "appdata").c_str());
        _putenv_s("BRENLOW_DIALOG_LOG", (root / "dialogs.jsonl").c_str());
    }

    std::string dir(const std::string &sub) const { return root / sub; }

    void installMachine()
    {
        copyFileOrThrow(binDir() + "\\Orlanix.exe", dir("install\\Orlanix.exe"));
        copyFileOrThrow(binDir() + "\\InstallUser.exe", dir("install\\user\\InstallUser.exe"));
        copyFileOrThrow(binDir() + "\\Update.exe", dir("install\\updates\\Update.exe"));
        TRegistry machine;
        machine.RootKey = HKEY_LOCAL_MACHINE;
        ASSERT_TRUE(machine.OpenKey(kProductKey, true));
        machine.WriteString("InstallDir_0", dir("install"));
        machine.WriteInteger("Version", 3);
    }

    void installUser()
    {
        TRegistry user;
        user.RootKey = HKEY_CURRENT_USER;
        ASSERT_TRUE(user.OpenKey(kProductKey, true));
        user.WriteInteger("Version", 3);
        user.WriteString("LogsDir_0", dir("logs"));
    }

    // Starts Brenlow.exe; each dialog of the run takes the next answer.
    std::unique_ptr<Child> start(const std::vector<std::string> &args, const std::vector<std::string> &answers = {})
    {
        std::string script;
        for (const std::string &answer : answers)
            script += answer + "\n";
        const std::string file = root / ("answers-" + std::to_string(++runs) + ".txt");
        writeFileText(file, script);
        _putenv_s("BRENLOW_DIALOG_ANSWERS", file.c_str());
        return std::make_unique<Child>(binDir() + "\\Brenlow.exe", args);
    }

    DWORD run(const std::vector<std::string> &args, const std::vector<std::string> &answers = {})
    {
        writeFileText(root / "dialogs.jsonl", "");
        return start(args, answers)->wait();
    }

    std::string dialogs() const { return readFileText(root / "dialogs.jsonl"); }

private:
    CleanProductKeys keys;
    WinScratchDir root;
    int runs = 0;
};

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(Win32Launcher, WithoutAnInstallationItEndsWithTheErrorDialog)
{
    WinSandbox box;
    EXPECT_EQ(box.run({}), 1u);
    EXPECT_TRUE(contains(box.dialogs(), "\"type\": \"error\"")) << box.dialogs();
    EXPECT_TRUE(contains(box.dialogs(), "Orlanix has not been properly installed.")) << box.dialogs();
}

TEST(Win32Launcher, PlainRunStartsOrlanixWithItsArgumentsAndMovesItsLogs)
{
    WinSandbox box;
    box.installMachine();
    box.installUser();
    EXPECT_EQ(box.run({"--", "alpha", "two words"}), 0u);
    EXPECT_EQ(box.dialogs(), "");
    const std::string orlanixLog = readFileText(box.dir("logs\\Orlanix.txt"));
    EXPECT_TRUE(contains(orlanixLog, "argument 1: alpha")) << orlanixLog;
    EXPECT_TRUE(contains(orlanixLog, "argument 2: two words")) << orlanixLog;
    EXPECT_TRUE(fileExists(box.dir("logs\\Orlanix.cgl")));
    EXPECT_FALSE(fileExists(box.dir("install\\Orlanix.txt")));
    const std::string log = readFileText(box.dir("logs\\Brenlow.txt"));
    EXPECT_TRUE(contains(log, "Run only")) << log;
    EXPECT_TRUE(contains(log, "Install dir: " + box.dir("install") + "\\")) << log;
    EXPECT_TRUE(contains(log, "Temp dir: " + box.dir("tmp") + "\\Orlanix.Update\\")) << log;
}

TEST(Win32Launcher, FirstRunAskedAndAnsweredRunsThePerUserInstaller)
{
    WinSandbox box;
    box.installMachine();
    EXPECT_EQ(box.run({}, {"ok"}), 0u);
    EXPECT_TRUE(contains(box.dialogs(), "running Orlanix for the first time")) << box.dialogs();
    TRegistry user;
    user.RootKey = HKEY_CURRENT_USER;
    ASSERT_TRUE(user.OpenKey(kProductKey, false));
    EXPECT_EQ(user.ReadInteger("Version"), 3);
    const std::string logs = box.dir("appdata") + "\\Orlanix\\Logs";
    EXPECT_EQ(user.ReadString("LogsDir_0"), logs);
    EXPECT_TRUE(fileExists(logs + "\\Orlanix.txt")) << "Orlanix ran and its log was moved";
}

TEST(Win32Launcher, FirstRunCancelledLeavesTheUserUninstalledAndRunsNothing)
{
    WinSandbox box;
    box.installMachine();
    EXPECT_EQ(box.run({}, {"cancel"}), 0u);
    TRegistry user;
    user.RootKey = HKEY_CURRENT_USER;
    EXPECT_FALSE(user.OpenKey(kProductKey, false));
    EXPECT_FALSE(fileExists(box.dir("install\\Orlanix.txt")));
}

TEST(Win32Launcher, UpdateRunsTheUpdaterFromATemporaryCopyAndRecordsTheAttempt)
{
    WinSandbox box;
    box.installMachine();
    box.installUser();
    writeFileText(box.dir("install\\updates\\notes.txt"), "release notes");
    EXPECT_EQ(box.run({"-u"}), 0u);
    EXPECT_EQ(box.dialogs(), "");
    TRegistry settings;
    settings.RootKey = HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(settings.OpenKey(std::string(kProductKey) + "\\UpdateSettings", false));
    EXPECT_EQ(settings.ReadInteger("LastUpdate"), static_cast<int>(Date()));
    const std::string log = readFileText(box.dir("logs\\Brenlow.txt"));
    EXPECT_TRUE(contains(log, "Running " + box.dir("tmp") + "\\Orlanix.Update\\Update.exe")) << log;
    EXPECT_FALSE(fileExists(box.dir("tmp\\Orlanix.Update\\notes.txt"))) << "the copy is emptied";
    EXPECT_FALSE(fileExists(box.dir("logs\\Orlanix.txt"))) << "update alone does not run Orlanix";
}

TEST(Win32Launcher, ASecondInstanceIsTurnedAwayWhileTheFirstRuns)
{
    WinSandbox box;
    box.installMachine();
    box.installUser();
    auto first = box.start({"--", "--sleep-ms", "3000"});
    // The first instance has counted itself once it runs Orlanix.
    const std::string logPath = box.dir("logs\\Brenlow.txt");
    for (int i = 0; i < 100 && !contains(readFileText(logPath), "Running "); ++i)
        Sleep(50);
    ASSERT_TRUE(contains(readFileText(logPath), "Running "));
    EXPECT_EQ(box.run({}), 1u);
    EXPECT_TRUE(contains(box.dialogs(), "Another instance of the application is running.")) << box.dialogs();
    EXPECT_EQ(first->wait(), 0u);
}
