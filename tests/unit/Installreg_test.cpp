// The installation state read from the registry, as values of any type and
// length are stored there: only a string is a path, and it always ends
// inside the caller's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "launcher/install/Installreg.h"
#include "platform/registry.h"
#include "tests/support/sandbox.h"

namespace {

// `letters` times the Cyrillic letter De in UTF-8.
std::string cyrillic(std::size_t letters)
{
    std::string text;
    for (std::size_t i = 0; i < letters; ++i)
        text += "\xD0\x94";
    return text;
}

} // namespace

// The installation's path values are read into MAX_PATH buffers: only a
// string is a path, and whatever is stored, the text ends inside the buffer.
TEST(Installreg, PathValuesAreStringsThatEndInsideTheirBuffer)
{
    const struct {
        const char *name;
        DWORD type;
        std::string data; // stored as it is, without a terminator added
        LONG code;
        std::size_t length; // of the text read, when code is 0
    } cases[] = {
        {"binary, a full buffer of non-zero bytes", REG_BINARY, std::string(MAX_PATH, 'b'), 13, 0},
        {"a number", REG_DWORD, std::string("\x01\x00\x00\x00", 4), 13, 0},
        {"string without terminator filling the buffer", REG_SZ, std::string(MAX_PATH, 's'), 234, 0},
        {"string longer than the buffer", REG_SZ, std::string(300, 's') + '\0', 234, 0},
        {"string without terminator one short of the buffer", REG_SZ, std::string(MAX_PATH - 1, 's'), 0, MAX_PATH - 1},
        {"expandable string", REG_EXPAND_SZ, std::string("dir", 4), 0, 3},
        // The buffer holds bytes of UTF-8 (two for each of these letters),
        // whatever the system stores.
        {"Cyrillic string of 129 letters", REG_SZ, cyrillic(129) + '\0', 0, 258},
        {"Cyrillic string of 130 letters", REG_SZ, cyrillic(130) + '\0', 234, 0},
    };
    for (const auto &c : cases) {
        Sandbox box;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Velmora\\Orlanix", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  0);
        ASSERT_EQ(RegSetValueExA(key, "InstallDir_0", 0, c.type, reinterpret_cast<const BYTE *>(c.data.data()),
                                 static_cast<DWORD>(c.data.size())),
                  0);
        RegCloseKey(key);
        char buffer[MAX_PATH + 16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(readInstallDir(buffer), c.code) << c.name;
        EXPECT_EQ(std::string(buffer + MAX_PATH, 16), std::string(16, '#')) << c.name;
        const void *end = std::memchr(buffer, '\0', MAX_PATH);
        ASSERT_NE(end, nullptr) << c.name;
        if (c.code == 0) {
            EXPECT_EQ(std::strlen(buffer), c.length) << c.name;
        }
    }
}

// A logs directory value that is no string falls back to the documents
// folder, as a missing one does.
TEST(Installreg, LogsDirectoryThatIsNoStringFallsBackToTheDocumentsFolder)
{
    Sandbox box;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velmora\\Orlanix", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              0);
    const std::string bytes(MAX_PATH, 'b');
    ASSERT_EQ(RegSetValueExA(key, "LogsDir_0", 0, REG_BINARY, reinterpret_cast<const BYTE *>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              0);
    RegCloseKey(key);
    char buffer[MAX_PATH];
    ASSERT_EQ(getLogsDir(buffer), 0);
    EXPECT_EQ(std::filesystem::path(buffer), std::filesystem::path(box.documentsDir()));
}
