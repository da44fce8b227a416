// The launcher on hive files it cannot use: the fixed dialog, exit code 1, a
// log record that names the file and the reason, and no hive changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/log_records.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/sandbox.h"

namespace {

const std::string kNotInstalled = "Orlanix has not been properly installed.\\nPlease check that it is installed and "
                                  "you have appropriate permissions to run it.\\n";
const std::string kInitFailed = "Error initializing Orlanix.\\n";
const std::string kGarbage(4096, 'g');

bool hasRecord(const std::vector<std::string> &records, const std::string &text)
{
    return std::find(records.begin(), records.end(), text) != records.end();
}

// Runs the launcher and expects it to fail with one error dialog that
// starts with `dialog` and a log record naming `hive` with `reason`.
void expectFailure(Sandbox &box, const std::string &dialog, const std::string &hive, const std::string &reason)
{
    const RunResult run = box.runLauncher({});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.dialogs.size(), 1u);
    EXPECT_EQ(jsonText(run.dialogs[0]).rfind(dialog, 0), 0u) << run.dialogs[0];
    // The log is in the logs directory or, before there is one, in the
    // documents folder.
    std::string log = box.readFile(box.userLogsDir() + "/Brenlow.txt");
    if (log.empty()) log = box.readFile(box.documentsDir() + "/Brenlow.txt");
    const auto records = messages(log);
    EXPECT_TRUE(hasRecord(records, "Registry hive " + hive + ": " + reason)) << log;
}

} // namespace

TEST(LauncherHive, UnusableMachineHiveIsNotInstalledAndNamedInTheLog)
{
    struct Case {
        const char *what;
        std::string path;
        void (*make)(const Sandbox &, const std::string &);
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"missing", "/no-such/machine.db", [](const Sandbox &, const std::string &) {}, "No such file or directory"},
        {"corrupt", "/machine.db", [](const Sandbox &box, const std::string &p) { box.writeFile(p, kGarbage); },
         "file is not a database"},
        {"a FIFO", "/machine.db", [](const Sandbox &, const std::string &p) { mkfifo(p.c_str(), 0644); },
         "Is a FIFO, not a hive file"},
        {"a directory", "/machine.db", [](const Sandbox &, const std::string &p) { mkdir(p.c_str(), 0755); },
         "Is a directory, not a hive file"},
        // The database's own message says what is wrong with it.
        {"another program's database", "/machine.db",
         [](const Sandbox &, const std::string &p) { regtest::writeForeignDatabase(p); },
         regtest::foreignDatabaseReason},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        const std::string path = box.root() + c.path;
        setenv("BRENLOW_HKLM", path.c_str(), 1);
        c.make(box, path);
        expectFailure(box, kNotInstalled, path, c.reason);
        // Nothing written to either hive.
        EXPECT_FALSE(box.exists(box.root() + "/user.db"));
        if (std::string(c.what) == "corrupt") EXPECT_EQ(box.readFile(path), kGarbage);
        if (std::string(c.what) == "missing") EXPECT_FALSE(box.exists(path));
    }
}

TEST(LauncherHive, CorruptUserHiveFailsInitialisationAndStaysAsItWas)
{
    Sandbox box;
    box.installMachine();
    const std::string userHive = box.root() + "/user.db";
    box.writeFile(userHive, kGarbage);
    expectFailure(box, kInitFailed, userHive, "file is not a database");
    EXPECT_EQ(box.readFile(userHive), kGarbage);
}
