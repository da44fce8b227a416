// reg query and reg export list a key from one state of the hive while
// another process changes it, and in time that grows with the key's size.
//
// The test process itself never opens a hive: the registry is set up with
// the reg tool and changed by a forked child, so that no SQLite connection
// crosses a fork.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/registry.h"
#include "tests/support/files.h"
#include "tests/support/registry_fixture.h"

namespace {

using regtest::ProgramResult;
using regtest::RegistryFixture;

const char *const churnKey = "Software\\Churn";

class RegListingTest : public RegistryFixture {
protected:
    ProgramResult reg(std::vector<std::string> args)
    {
        args.insert(args.begin(), regtest::builtProgram("reg"));
        return regtest::runProgram(args);
    }

    // Imports `count` DWORD values v0, v1, ... into HKLM\`key`.
    void importValues(const std::string &key, int count)
    {
        std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\" + key + "]\n";
        for (int i = 0; i < count; ++i)
            text += "\"v" + std::to_string(i) + "\"=dword:00000001\n";
        std::string path = dir + "/values.reg";
        writeTextFile(path, text);
        ProgramResult r = reg({"import", path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
};

size_t countOf(const std::string &text, const std::string &piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// Deletes and adds back values and subkeys of the churned key until killed.
[[noreturn]] void churn()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, churnKey, 0, KEY_ALL_ACCESS, &key) != 0) _exit(1);
    DWORD one = 1;
    for (unsigned i = 0;; ++i) {
        std::string value = "v" + std::to_string(i % 40);
        RegDeleteValueA(key, value.c_str());
        RegSetValueExA(key, value.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4);
        std::string sub = "Sub" + std::to_string(i % 3);
        if (RegDeleteTreeA(key, sub.c_str()) == ERROR_FILE_NOT_FOUND) {
            HKEY created = nullptr;
            RegCreateKeyExA(key, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr);
            RegCloseKey(created);
        }
    }
}

TEST_F(RegListingTest, ListingsHoldWhileAnotherProcessDeletesAndAddsBack)
{
    importValues(churnKey, 40);
    pid_t writer = fork();
    if (writer == 0) churn();
    int failures = 0;
    for (int round = 0; round < 30; ++round) {
        ProgramResult query = reg({"query", std::string("HKLM\\") + churnKey});
        ProgramResult tree = reg({"query", std::string("HKLM\\") + churnKey, "/s"});
        ProgramResult exported = reg({"export", std::string("HKLM\\") + churnKey, dir + "/out.reg", "/y"});
        for (const ProgramResult *r : {&query, &tree, &exported}) {
            if (r->exitCode != 0) {
                ++failures;
                ADD_FAILURE() << "round " << round << ": " << r->err;
            }
        }
        // One value at most is missing at any moment, never more.
        size_t listed = countOf(query.out, "REG_DWORD");
        EXPECT_TRUE(listed == 39 || listed == 40) << query.out;
        size_t dumped = countOf(regtest::readRegExport(dir + "/out.reg"), "=dword:");
        EXPECT_TRUE(dumped == 39 || dumped == 40) << dumped;
        if (failures > 3) break;
    }
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
}

TEST_F(RegListingTest, ListingTimeGrowsWithTheKeyNotWithItsSquare)
{
    constexpr int count = 20000;
    importValues("Software\\Big", count);
    auto start = std::chrono::steady_clock::now();
    ProgramResult r = reg({"query", "HKLM\\Software\\Big"});
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(countOf(r.out, "REG_DWORD"), static_cast<size_t>(count));
    EXPECT_NE(r.out.find("    v19999    REG_DWORD    0x1\n"), std::string::npos);
    // About 0.05 s on a quiet machine; one query per value and index took
    // minutes.
    EXPECT_LT(seconds, 20.0);
}

} // namespace
