// One import, one outcome: a .reg file that changes both hives leaves both
// with all of its changes or neither with any, when the import is killed at
// any moment and when the machine hive's disk is full at the commit.
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/registry.h"
#include "tests/support/files.h"
#include "tests/support/registry_fixture.h"

extern char **environ;

namespace {

using regtest::ProgramResult;
using regtest::RegistryFixture;

// A file that sets, in HKLM\Software\Both and then in HKCU\Software\Both,
// "Gen" to `generation` and `count` values v0... holding `filler`.
std::string bothHivesFile(int generation, int count, const std::string &filler)
{
    std::string text = "Windows Registry Editor Version 5.00\n";
    char gen[32];
    std::snprintf(gen, sizeof gen, "\"Gen\"=dword:%08x\n", generation);
    for (const char *root : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"}) {
        text += std::string("\n[") + root + "\\Software\\Both]\n" + gen;
        for (int i = 0; i < count; ++i)
            text += "\"v" + std::to_string(i) + "\"=\"" + filler + "\"\n";
    }
    return text;
}

// "Gen" of HKLM\Software\Both or HKCU\Software\Both, -1 when it is not there.
long generationIn(HKEY root)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, "Software\\Both", 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    DWORD value = 0, size = sizeof value, type = 0;
    LONG code = RegQueryValueExA(key, "Gen", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size);
    RegCloseKey(key);
    return code == ERROR_SUCCESS ? static_cast<long>(value) : -1;
}

// How many values HKLM\Software\Both or HKCU\Software\Both holds.
int valueCount(HKEY root)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, "Software\\Both", 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD count = 0;
    char name[64];
    for (;; ++count) {
        DWORD length = sizeof name;
        if (RegEnumValueA(key, count, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    return static_cast<int>(count);
}

class RegImportBothHivesTest : public RegistryFixture {
protected:
    std::string reg() { return regtest::builtProgram("reg"); }

    ProgramResult run(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {reg()};
        argv.insert(argv.end(), args.begin(), args.end());
        return regtest::runProgram(argv);
    }

    // Starts `reg import path` and kills it with SIGKILL after `delay`
    // (unless it ended before). True when it was killed.
    bool importKilledAfter(const std::string &path, std::chrono::microseconds delay)
    {
        std::string program = reg();
        std::vector<char *> argv = {program.data(), const_cast<char *>("import"), const_cast<char *>(path.c_str()),
                                    nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0) << std::strerror(rc);
        if (rc != 0) return false;
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFSIGNALED(status);
    }
};

TEST_F(RegImportBothHivesTest, KilledAnywhereLeavesBothHivesOldOrBothNew)
{
    const int count = 150;
    const std::string path = dir + "/both.reg";
    writeTextFile(path, bothHivesFile(0, count, "first"));
    ASSERT_EQ(run({"import", path}).exitCode, 0);
    ASSERT_EQ(generationIn(HKEY_LOCAL_MACHINE), 0);

    // The delay before the kill closes in on the moment of the commit,
    // however long an import takes on a loaded machine: longer after a kill
    // that left the hives old, shorter after one that left them new.
    const int kills = 120;
    int old = 0, changed = 0, finished = 0;
    std::chrono::microseconds delay{1000};
    for (int n = 1; n <= kills; ++n) {
        long before = generationIn(HKEY_LOCAL_MACHINE);
        writeTextFile(path, bothHivesFile(n, count, "generation " + std::to_string(n)));
        if (!importKilledAfter(path, delay)) ++finished;
        long machine = generationIn(HKEY_LOCAL_MACHINE), user = generationIn(HKEY_CURRENT_USER);
        ASSERT_EQ(machine, user) << "kill " << n << " after " << delay.count() << " us";
        ASSERT_TRUE(machine == before || machine == n) << machine;
        ASSERT_EQ(valueCount(HKEY_LOCAL_MACHINE), count + 1);
        ASSERT_EQ(valueCount(HKEY_CURRENT_USER), count + 1);
        (machine == n ? changed : old)++;
        delay = machine == n ? delay * 7 / 8 : delay * 9 / 8 + std::chrono::microseconds(100);
    }
    std::printf("%d kills: %d left both old, %d both new (%d imports had ended); last delay %lld us\n", kills, old,
                changed, finished, static_cast<long long>(delay.count()));
    // The kills fell on both sides of the commit.
    EXPECT_GT(old, 0);
    EXPECT_GT(changed, 0);
}

TEST_F(RegImportBothHivesTest, FullDiskUnderTheMachineHiveLeavesBothAsTheyWere)
{
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    const std::string machineDir = dir + "/machine";
    ASSERT_EQ(mkdir(machineDir.c_str(), 0755), 0);
    if (mount("tmpfs", machineDir.c_str(), "tmpfs", 0, "size=512k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{machineDir};

    const std::string before = dir + "/before.reg";
    writeTextFile(before, bothHivesFile(1, 3, "old"));
    ASSERT_EQ(run({"import", before}).exitCode, 0);
    // Fill the machine hive's file system, then free 24 KiB: the journal of
    // the pages the import changes fits, the new pages of the hive do not.
    const std::string filler = machineDir + "/filler";
    {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'x');
        while (out.write(block.data(), block.size()) && out.flush()) {
        }
    }
    struct stat st {};
    ASSERT_EQ(stat(filler.c_str(), &st), 0);
    ASSERT_GT(st.st_size, 24576);
    ASSERT_EQ(truncate(filler.c_str(), st.st_size - 24576), 0);

    const std::string big = dir + "/big.reg";
    writeTextFile(big, bothHivesFile(2, 200, std::string(1000, 'b')));
    ProgramResult r = run({"import", big});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("ERROR: " + big +
                         ": There is not enough space on the disk. Nothing was imported. Both hives are as they were."),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Registry hive " + machineHive + ": database or disk is full"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Registry hive " + userHive), std::string::npos) << "the user hive is not to blame: " << r.err;
    EXPECT_EQ(generationIn(HKEY_LOCAL_MACHINE), 1);
    EXPECT_EQ(generationIn(HKEY_CURRENT_USER), 1);
    EXPECT_EQ(valueCount(HKEY_LOCAL_MACHINE), 4);
    EXPECT_EQ(valueCount(HKEY_CURRENT_USER), 4);
}

} // namespace
