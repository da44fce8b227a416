// The launcher end to end on Windows: Brenlow.exe with the real registry of
// the Wine prefix, the real companions, scripted dialogs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/tregistry.h"
#include "tests/win32/win32_support.h"

namespace {

const char *const kProductKey = "Software\\Velmora\\Orlanix";

// Moves the user's documents folder (the shell folder "Personal") for as long
// as it lives, as a user profile of that name would have it.
class DocumentsFolder {
public:
    explicit DocumentsFolder(const std::string &path)
    {
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return;
        char value[MAX_PATH * 2] = {};
        DWORD size = sizeof value - 1;
        if (RegQueryValueExA(key, "Personal", nullptr, &type, reinterpret_cast<BYTE *>(value), &size) == ERROR_SUCCESS)
            saved = value;
        RegSetValueExA(key, "Personal", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>(path.c_str()),
                       static_cast<DWORD>(path.size() + 1));
    }
    ~DocumentsFolder()
    {
        if (!key) return;
        RegSetValueExA(key, "Personal", 0, type, reinterpret_cast<const BYTE *>(saved.c_str()),
                       static_cast<DWORD>(saved.size() + 1));
        RegCloseKey(key);
    }
    DocumentsFolder(const DocumentsFolder &) = delete;
    DocumentsFolder &operator=(const DocumentsFolder &) = delete;

private:
    static constexpr const char *kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    HKEY key = nullptr;
    DWORD type = REG_EXPAND_SZ;
    std::string saved = "%USERPROFILE%\\Documents";
};

class WinSandbox {
public:
    // Everything lives in the folder `home` below a scratch directory (the
    // scratch directory itself when empty); `home` is then also the user's
    // profile, with the documents folder in it. The installation is in the
    // folder `install` of it.
    // With `ansiCodePage`, the launcher and its companions run as copies
    // whose manifest does not ask for UTF-8: under the system's ANSI code page.
    explicit WinSandbox(const std::string &home = "", const std::string &install = "install",
                        bool ansiCodePage = false)
        : base(home.empty() ? root.path() : root / home), installName(install), programs(binDir())
    {
        if (ansiCodePage) {
            programs = root / "programs";
            ForceDirectories(programs);
            for (const char *program : {"Brenlow.exe", "Orlanix.exe", "InstallUser.exe", "Update.exe"})
                copyWithoutUtf8CodePage(binDir() + "\\" + program, programs + "\\" + program);
            copyFileOrThrow(binDir() + "\\dravel.dll", programs + "\\dravel.dll");
        }
        for (const std::string &sub : {install + "\\user", install + "\\updates", std::string("logs"),
                                       std::string("tmp"), std::string("appdata"), std::string("Documents")})
            ForceDirectories(dir(sub));
        // The children inherit the environment of this process.
        _putenv_s("TEMP", dir("tmp").c_str());
        _putenv_s("TMP", dir("tmp").c_str());
        _putenv_s("LOCALAPPDATA", dir("appdata").c_str());
        if (!home.empty()) _putenv_s("USERPROFILE", base.c_str());
        _putenv_s("BRENLOW_DIALOG_LOG", (root / "dialogs.jsonl").c_str());
    }

    std::string dir(const std::string &sub) const { return base + "\\" + sub; }
    std::string installDir() const { return dir(installName); }

    void installMachine()
    {
        copyFileOrThrow(programs + "\\Orlanix.exe", installDir() + "\\Orlanix.exe");
        copyFileOrThrow(programs + "\\InstallUser.exe", installDir() + "\\user\\InstallUser.exe");
        copyFileOrThrow(programs + "\\Update.exe", installDir() + "\\updates\\Update.exe");
        TRegistry machine;
        machine.RootKey = HKEY_LOCAL_MACHINE;
        ASSERT_TRUE(machine.OpenKey(kProductKey, true));
        machine.WriteString("InstallDir_0", installDir());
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
        return std::make_unique<Child>(programs + "\\Brenlow.exe", args);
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
    std::string base;
    std::string installName;
    std::string programs;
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

TEST(Win32Launcher, TemporaryPathLongerThanItsBufferIsNamedInTheLog)
{
    WinSandbox box;
    box.installMachine();
    box.installUser();
    // The system's temporary path, as %TMP% names it, is read into a MAX_PATH
    // buffer of UTF-8: these 150 letters take 150 units of UTF-16, within the
    // system's own limit, but 300 bytes.
    std::string letters;
    for (int i = 0; i < 150; ++i)
        letters += "Д";
    const std::string temp = box.dir(letters);
    _putenv_s("TMP", temp.c_str());
    _putenv_s("TEMP", temp.c_str());
    EXPECT_EQ(box.run({}), 0u) << box.dialogs();
    const std::string log = readFileText(box.dir("logs\\Brenlow.txt"));
    EXPECT_TRUE(contains(log, "Temporary directory passed over: " + temp + "\\: too long")) << log;
    EXPECT_TRUE(contains(log, "No private temporary directory: update checks cannot run.")) << log;
    EXPECT_EQ(box.run({"-u"}), 1u);
    EXPECT_TRUE(contains(box.dialogs(), "Update failed.")) << box.dialogs();
    _putenv_s("TMP", box.dir("tmp").c_str());
    _putenv_s("TEMP", box.dir("tmp").c_str());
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

// Names outside any Western code page, in every place the launcher takes one
// from the system: the user's profile (and so the temporary, documents and
// local application data folders), the installation directory and an
// argument for Orlanix. Each with the UTF-8 code page the manifest asks for,
// and under the ANSI code page of a system that does not honour it (Windows
// before 10 version 1903): the same runs must pass both ways.
struct ForeignNames {
    const char *name;
    const char *user;
    const char *programs;
    const char *argument;
    bool ansiCodePage;
};

class Win32LauncherNames : public testing::TestWithParam<ForeignNames> {};

TEST_P(Win32LauncherNames, FirstPlainUpdateAndQuietRunsKeepEveryName)
{
    const ForeignNames &names = GetParam();
    WinSandbox box(names.user, std::string(names.programs) + "\\Orlanix", names.ansiCodePage);
    DocumentsFolder documents(box.dir("Documents"));
    char shown[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, shown), S_OK);
    ASSERT_EQ(std::string(shown), box.dir("Documents"));
    box.installMachine();
    const std::string logs = box.dir("appdata") + "\\Orlanix\\Logs";
    const auto orlanixLog = [&] { return readFileText(logs + "\\Orlanix.txt"); };
    // Orlanix writes its log as text.
    const std::string argumentRecord = std::string("argument 1: ") + names.argument + "\r\n";

    // The first run: the question, the per-user installer, then Orlanix.
    EXPECT_EQ(box.run({"--", names.argument}, {"ok"}), 0u) << box.dialogs();
    EXPECT_TRUE(contains(box.dialogs(), "running Orlanix for the first time")) << box.dialogs();
    TRegistry user;
    user.RootKey = HKEY_CURRENT_USER;
    ASSERT_TRUE(user.OpenKey(kProductKey, false));
    EXPECT_EQ(user.ReadString("LogsDir_0"), logs);
    // As the system holds it, in UTF-16: the real name, not its bytes read in
    // some other code page.
    wchar_t held[MAX_PATH * 2] = {};
    DWORD size = sizeof held;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Velmora\\Orlanix", L"LogsDir_0", RRF_RT_REG_SZ, nullptr, held,
                           &size),
              ERROR_SUCCESS);
    EXPECT_TRUE(std::wstring(held) == widen(logs));
    EXPECT_TRUE(contains(orlanixLog(), argumentRecord)) << orlanixLog();
    const std::string firstLog = readFileText(box.dir("Documents\\Brenlow.txt"));
    EXPECT_TRUE(contains(firstLog, "Install dir: " + box.installDir() + "\\")) << firstLog;

    // A plain run.
    DeleteFileA((logs + "\\Orlanix.txt").c_str());
    EXPECT_EQ(box.run({"--", names.argument}), 0u);
    EXPECT_EQ(box.dialogs(), "");
    EXPECT_TRUE(contains(orlanixLog(), argumentRecord)) << orlanixLog();
    const std::string log = readFileText(logs + "\\Brenlow.txt");
    EXPECT_TRUE(contains(log, "Temp dir: " + box.dir("tmp") + "\\Orlanix.Update\\")) << log;
    EXPECT_TRUE(contains(log, std::string("Running Orlanix.exe \"") + names.argument + "\"")) << log;

    // The update from its copy in the temporary folder.
    EXPECT_EQ(box.run({"-u"}), 0u) << box.dialogs();
    EXPECT_TRUE(contains(readFileText(logs + "\\Brenlow.txt"),
                         "Running " + box.dir("tmp") + "\\Orlanix.Update\\Update.exe"))
        << readFileText(logs + "\\Brenlow.txt");

    // The quiet update (none is due after the one above), then Orlanix.
    DeleteFileA((logs + "\\Orlanix.txt").c_str());
    EXPECT_EQ(box.run({"-q", "--", names.argument}), 0u) << box.dialogs();
    EXPECT_TRUE(contains(orlanixLog(), argumentRecord)) << orlanixLog();
}

INSTANTIATE_TEST_SUITE_P(Scripts, Win32LauncherNames,
                         testing::Values(ForeignNames{"Cyrillic", "Дмитрий", "Программы", "C:\\Docs\\Отчёт 2024.orx", false},
                                         ForeignNames{"Cjk", "山田太郎", "プログラム", "C:\\文書\\報告書 2024.orx", false},
                                         ForeignNames{"CyrillicAnsiCodePage", "Дмитрий", "Программы",
                                                      "C:\\Docs\\Отчёт 2024.orx", true},
                                         ForeignNames{"CjkAnsiCodePage", "山田太郎", "プログラム",
                                                      "C:\\文書\\報告書 2024.orx", true}),
                         [](const testing::TestParamInfo<ForeignNames> &info) { return std::string(info.param.name); });
