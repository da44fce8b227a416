// The Windows installer (Orlanix-Setup.exe, built with NSIS) under Wine: a
// silent install, Orlanix started by the Start-menu shortcut's command line,
// a silent uninstall, and the prefix left as it was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include <shlobj.h>

#include "platform/tregistry.h"
#include "tests/win32/win32_support.h"

namespace {

const char *const kProductKey = "Software\\Velmora\\Orlanix";
const char *const kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orlanix";

std::string shellFolder(int folder)
{
    char path[MAX_PATH] = {};
    return SHGetFolderPathA(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK ? path : "";
}

bool machineKeyExists(const char *key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | KEY_WOW64_32KEY, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

// The names in a folder, for comparing it before and after.
std::set<std::string> listing(const std::string &folder)
{
    std::set<std::string> names;
    WIN32_FIND_DATAA found{};
    const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do
        names.insert(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

struct Shortcut {
    std::string target, arguments, directory;
};

Shortcut readShortcut(const std::string &path)
{
    Shortcut shortcut;
    CoInitialize(nullptr);
    IShellLinkA *link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void **>(&link)))) {
        IPersistFile *file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
            if (SUCCEEDED(file->Load(widen(path).c_str(), STGM_READ))) {
                char text[MAX_PATH * 2] = {};
                if (SUCCEEDED(link->GetPath(text, sizeof text, nullptr, 0))) shortcut.target = text;
                if (SUCCEEDED(link->GetArguments(text, sizeof text))) shortcut.arguments = text;
                if (SUCCEEDED(link->GetWorkingDirectory(text, sizeof text))) shortcut.directory = text;
            }
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return shortcut;
}

// Runs a command line as the shell would, in `directory`; its exit code.
DWORD runCommandLine(const std::string &commandLine, const std::string &directory)
{
    STARTUPINFOA startup{};
    return runAndWait(commandLine, startup, false, directory);
}

} // namespace

TEST(Win32Installer, InstallsRunsFromTheShortcutAndUninstallsWithoutATrace)
{
#ifndef BRENLOW_INSTALLER
    GTEST_SKIP() << "built without makensis: no installer";
#else
    CleanProductKeys keys;
    WinScratchDir sandbox;
    for (const char *sub : {"tmp", "appdata"})
        CreateDirectoryA((sandbox / sub).c_str(), nullptr);
    _putenv_s("TEMP", (sandbox / "tmp").c_str());
    _putenv_s("TMP", (sandbox / "tmp").c_str());
    _putenv_s("LOCALAPPDATA", (sandbox / "appdata").c_str());

    const std::string programFiles = shellFolder(CSIDL_PROGRAM_FILES);
    const std::string startMenu = shellFolder(CSIDL_COMMON_PROGRAMS);
    ASSERT_FALSE(programFiles.empty());
    ASSERT_FALSE(startMenu.empty());
    const std::string installDir = programFiles + "\\Orlanix";
    const std::string shortcutPath = startMenu + "\\Orlanix.lnk";
    ASSERT_FALSE(fileExists(installDir)) << "left over from an earlier run";
    const auto programFilesBefore = listing(programFiles);
    const auto startMenuBefore = listing(startMenu);
    // The maker's key, empty once the product key is gone, goes too.
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "Software\\Velmora", KEY_WOW64_32KEY, 0);
    ASSERT_FALSE(machineKeyExists("Software\\Velmora"));

    // The silent install.
    std::string installer = BRENLOW_INSTALLER;
    std::replace(installer.begin(), installer.end(), '/', '\\');
    ASSERT_EQ(runCommandLine("\"" + installer + "\" /S", ""), 0u);
    for (const char *file : {"Brenlow.exe", "dravel.dll", "Orlanix.exe", "user\\InstallUser.exe",
                             "updates\\Update.exe", "Uninstall.exe"})
        EXPECT_TRUE(fileExists(installDir + "\\" + file)) << file;
    {
        TRegistry machine;
        machine.RootKey = HKEY_LOCAL_MACHINE;
        machine.Access = KEY_READ;
        ASSERT_TRUE(machine.OpenKey(kProductKey, false));
        EXPECT_EQ(machine.ReadString("InstallDir_0"), installDir);
        EXPECT_EQ(machine.ReadInteger("Version"), 1);
    }
    EXPECT_TRUE(machineKeyExists(kUninstallKey));

    // The shortcut starts Orlanix through the launcher with -q, in the
    // installation directory.
    const Shortcut shortcut = readShortcut(shortcutPath);
    EXPECT_EQ(shortcut.target, installDir + "\\Brenlow.exe");
    EXPECT_EQ(shortcut.arguments, "-q");
    EXPECT_EQ(shortcut.directory, installDir);

    // A user's first start from it: the first-run question, the per-user
    // installer, the update question (declined), then Orlanix.
    writeFileText(sandbox / "answers.txt", "ok\nno\n");
    _putenv_s("BRENLOW_DIALOG_ANSWERS", (sandbox / "answers.txt").c_str());
    _putenv_s("BRENLOW_DIALOG_LOG", (sandbox / "dialogs.jsonl").c_str());
    EXPECT_EQ(runCommandLine("\"" + shortcut.target + "\" " + shortcut.arguments, shortcut.directory), 0u)
        << readFileText(sandbox / "dialogs.jsonl");
    const std::string dialogs = readFileText(sandbox / "dialogs.jsonl");
    EXPECT_NE(dialogs.find("running Orlanix for the first time"), std::string::npos) << dialogs;
    const std::string userLogs = sandbox / "appdata\\Orlanix\\Logs";
    EXPECT_TRUE(fileExists(userLogs + "\\Orlanix.txt")) << "Orlanix ran and its log was moved\n" << dialogs;
    EXPECT_NE(dialogs.find("Would you like to check if there are Orlanix updates"), std::string::npos) << dialogs;

    // The silent uninstall: the uninstaller runs on from a copy of itself,
    // so its work is awaited by the installation directory going away (its
    // last step).
    ASSERT_EQ(runCommandLine("\"" + installDir + "\\Uninstall.exe\" /S", ""), 0u);
    for (int i = 0; i < 300 && fileExists(installDir); ++i)
        Sleep(100);
    EXPECT_FALSE(fileExists(installDir));
    EXPECT_FALSE(fileExists(shortcutPath));
    EXPECT_FALSE(machineKeyExists(kProductKey));
    EXPECT_FALSE(machineKeyExists(kUninstallKey));
    EXPECT_FALSE(machineKeyExists("Software\\Velmora"));
    EXPECT_EQ(listing(programFiles), programFilesBefore);
    EXPECT_EQ(listing(startMenu), startMenuBefore);
#endif
}
