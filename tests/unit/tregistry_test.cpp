// TRegistry as the launcher uses it: a root, an access mode, one current key
// reached by relative or absolute paths, and typed values that raise on
// failure.
#include <string>

#include "platform/errors.h"
#include "platform/tregistry.h"
#include "tests/support/environment.h"
#include "tests/support/registry_fixture.h"

namespace {

using regtest::RegistryFixture;

class TRegistryTest : public RegistryFixture {
protected:
    // The machine's product key opened for reading and writing.
    void openProduct(TRegistry &reg)
    {
        reg.RootKey = HKEY_LOCAL_MACHINE;
        reg.Access = KEY_READ | KEY_WRITE;
        ASSERT_TRUE(reg.OpenKey("Software\\Velmora\\Orlanix", true));
    }
};

// Runs `action` and returns the message of the Exception it raises.
template <typename Action> std::string messageOf(Action action)
{
    try {
        action();
    } catch (const Exception &e) {
        return e.Message;
    }
    return "(no exception)";
}

TEST_F(TRegistryTest, OpenKeyFollowsRelativeAndAbsolutePaths)
{
    TRegistry reg;
    openProduct(reg);
    EXPECT_EQ(reg.CurrentPath(), "Software\\Velmora\\Orlanix");
    EXPECT_TRUE(reg.OpenKey("UpdateSettings", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Velmora\\Orlanix\\UpdateSettings");
    EXPECT_TRUE(reg.OpenKey("Temp", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Velmora\\Orlanix\\UpdateSettings\\Temp");

    // A leading backslash starts again at the root.
    EXPECT_TRUE(reg.OpenKey("\\Software\\Velmora\\Orlanix\\UpdateSettings", false));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Velmora\\Orlanix\\UpdateSettings");

    // A failed open keeps the current key and tells why.
    SetLastError(0);
    EXPECT_FALSE(reg.OpenKey("Missing", false));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg.CurrentPath(), "Software\\Velmora\\Orlanix\\UpdateSettings");
    reg.WriteInteger("LastUpdate", 1);

    // Without a current key a relative path starts at the root.
    reg.CloseKey();
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_FALSE(reg.OpenKey("UpdateSettings", false));
    EXPECT_TRUE(reg.OpenKey("SOFTWARE\\velmora\\orlanix\\updatesettings", false));
    EXPECT_EQ(reg.ReadInteger("lastupdate"), 1);
}

TEST_F(TRegistryTest, TypedValuesRoundTrip)
{
    TRegistry reg;
    openProduct(reg);
    EXPECT_FALSE(reg.ValueExists("LastUpdate"));
    reg.WriteInteger("LastUpdate", 45000);
    reg.WriteInteger("Saved", -1);
    reg.WriteBool("UpdateInProgress", true);
    reg.WriteString("InstallDir_0", "C:\\Program Files\\Orlanix");
    EXPECT_TRUE(reg.ValueExists("LastUpdate"));
    EXPECT_EQ(reg.ReadInteger("LastUpdate"), 45000);
    EXPECT_EQ(reg.ReadInteger("Saved"), -1);
    EXPECT_TRUE(reg.ReadBool("UpdateInProgress"));
    reg.WriteBool("UpdateInProgress", false);
    EXPECT_FALSE(reg.ReadBool("UpdateInProgress"));
    EXPECT_EQ(reg.ReadString("InstallDir_0"), "C:\\Program Files\\Orlanix");

    // Booleans are stored as REG_DWORD 0 or 1.
    DWORD type = 0, value = 7, size = 4;
    EXPECT_EQ(
        RegQueryValueExA(reg.CurrentKey(), "UpdateInProgress", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size),
        0);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 0u);
}

TEST_F(TRegistryTest, FailedReadsAndWritesRaiseNamingTheValue)
{
    TRegistry reg;
    openProduct(reg);
    reg.WriteString("Version", "30");
    reg.WriteInteger("Count", 3);
    struct Case {
        const char *what;
        std::string message;
        std::string expected;
    } cases[] = {
        {"missing integer", messageOf([&] { reg.ReadInteger("LastUpdate"); }), "Failed to get data for 'LastUpdate'"},
        {"missing bool", messageOf([&] { reg.ReadBool("UpdateInProgress"); }),
         "Failed to get data for 'UpdateInProgress'"},
        {"string as integer", messageOf([&] { reg.ReadInteger("Version"); }), "Invalid data type for 'Version'"},
        {"integer as string", messageOf([&] { reg.ReadString("Count"); }), "Invalid data type for 'Count'"},
        {"missing string", messageOf([&] { reg.ReadString("LogsDir_0"); }), "Failed to get data for 'LogsDir_0'"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.message, c.expected) << c.what;

    reg.CloseKey();
    EXPECT_FALSE(reg.ValueExists("Count"));
    EXPECT_EQ(messageOf([&] { reg.WriteInteger("LastUpdate", 1); }), "Failed to set data for 'LastUpdate'");
}

TEST_F(TRegistryTest, ReadOnlyMachineHive)
{
#ifdef _WIN32
    GTEST_SKIP() << "BRENLOW_HKLM_READONLY is a switch of the SQLite hives; Wine grants every key to its user";
#endif
    // Opened for writing before the hive became read-only for the process.
    TRegistry writer;
    openProduct(writer);
    writer.WriteInteger("Version", 30);
    setEnv("BRENLOW_HKLM_READONLY", "1");
    // The failure names the call, the value, the hive file and why.
    EXPECT_EQ(messageOf([&] { writer.WriteInteger("Version", 31); }),
              "Failed to set data for 'Version'. Registry hive " + machineHive +
                  ": read-only for this process (BRENLOW_HKLM_READONLY=1)");

    TRegistry reg;
    reg.RootKey = HKEY_LOCAL_MACHINE;
    reg.Access = KEY_READ;
    ASSERT_TRUE(reg.OpenKey("Software\\Velmora\\Orlanix", false));
    EXPECT_EQ(reg.ReadInteger("Version"), 30);
    EXPECT_EQ(messageOf([&] { reg.WriteInteger("Version", 31); }), "Failed to set data for 'Version'");

    // The update check asks for write access and must learn that it is denied.
    reg.Access = KEY_READ | KEY_WRITE;
    SetLastError(0);
    EXPECT_FALSE(reg.OpenKey("UpdateSettings", true));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reg.CurrentPath(), "Software\\Velmora\\Orlanix");
}

TEST_F(TRegistryTest, DestroyingClosesTheKey)
{
    HKEY key = nullptr;
    {
        TRegistry reg;
        openProduct(reg);
        key = reg.CurrentKey();
        ASSERT_NE(key, nullptr);
    }
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

} // namespace
