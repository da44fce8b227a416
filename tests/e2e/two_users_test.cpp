// One local user attacking another's launcher: an attacker and a victim
// account, made for each test with useradd and removed with userdel -r. The
// victim runs the real launcher from a copy of the programs that every user
// may run; the attacker prepares shared folders, or works against the victim
// while the victim's runs go on. Making accounts needs root (CI runs as root);
// without it these tests are skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dravel/dravel.h"
#include "tests/support/log_records.h"
#include "tests/support/sandbox.h"
#include "tests/support/scratch_dir.h"

extern char **environ;

namespace {

struct Account {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
};

// Another useradd or userdel may hold the account files' lock for a moment.
bool accountTool(const std::string &tool, const std::vector<std::string> &args)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const RunResult run = runProgram(tool, args);
        if (run.exitCode == 0) return true;
        if (run.err.find("lock") == std::string::npos) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void removeAccount(const std::string &name)
{
    if (getpwnam(name.c_str())) accountTool("/usr/sbin/userdel", {"-r", name});
}

Account createAccount(const std::string &name)
{
    removeAccount(name); // left by a run that was killed
    if (!accountTool("/usr/sbin/useradd", {"-m", "-U", "-s", "/usr/sbin/nologin", name}))
        throw std::runtime_error("useradd " + name + " failed");
    const passwd *entry = getpwnam(name.c_str());
    if (!entry) throw std::runtime_error("no account " + name);
    return {name, entry->pw_uid, entry->pw_gid, entry->pw_dir};
}

// Makes this (forked) process the account's, with no other groups.
bool become(const Account &user)
{
    return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0;
}

// A program started as one of the accounts, with exactly the environment given.
struct Started {
    pid_t pid = -1;
    int output = -1; // standard output and error together
};

Started startAs(const Account &user, const std::map<std::string, std::string> &environment, const std::string &program,
                const std::vector<std::string> &args)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> envText;
    for (const auto &[name, value] : environment)
        envText.push_back(name + "=" + value);
    std::vector<char *> envp, argv;
    for (auto &entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), args.begin(), args.end());
    for (auto &arg : argText)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        if (!become(user)) _exit(126);
        if (chdir(user.home.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        throw std::runtime_error("fork");
    }
    return {pid, pipeFds[0]};
}

RunResult finish(Started started)
{
    RunResult result;
    char buffer[4096];
    for (ssize_t n; (n = read(started.output, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(started.output);
    int status = 0;
    while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void makeDir(const std::string &path, mode_t mode, uid_t owner = 0, gid_t group = 0)
{
    mkdir(path.c_str(), mode);
    if (chown(path.c_str(), owner, group) != 0 || chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot prepare " + path);
}

void give(const std::string &path, const Account &user)
{
    if (lchown(path.c_str(), user.uid, user.gid) != 0) throw std::runtime_error("cannot give away " + path);
}

bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The plain files directly in a directory.
std::vector<std::string> plainFiles(const std::string &dir)
{
    std::vector<std::string> files;
    for (const std::string &name : directoryNames(dir)) {
        struct stat st;
        if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(name);
    }
    return files;
}

// Both accounts, a folder every user may read with the programs and the
// installation, and the victim's own registry below the victim's home.
class TwoUsers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) GTEST_SKIP() << "the attacker and victim accounts need root to be made (CI runs as root)";
        const std::string suffix = std::to_string(getpid() % 100000);
        attacker = createAccount("brl-atk-" + suffix);
        victim = createAccount("brl-vic-" + suffix);
        made = true;

        char pattern[] = "/tmp/brenlow-users-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
        box = pattern;
        chmod(box.c_str(), 0755);
        makeDir(bin(), 0755);
        for (const char *program : {"brenlow", "libdravel.so", "reg", "libbrenlow_icu_dates.so"})
            if (exists(binDir() + "/" + program)) copyProgram(binDir() + "/" + program, bin() + "/" + program);
        makeDir(install(), 0755);
        makeDir(install() + "/updates", 0755);
        copyProgram(binDir() + "/Orlanix.exe", install() + "/Orlanix.exe");
        copyProgram(binDir() + "/Update.exe", install() + "/updates/Update.exe");
        writeTextFile(install() + "/updates/data.txt", "update data\n");
        makeDir(shared(), 01777);
        makeDir(markers(), 01777);

        makeDir(victim.home + "/docs", 0700, victim.uid, victim.gid);
        makeDir(victim.home + "/logs", 0700, victim.uid, victim.gid);
        makeDir(victim.home + "/run", 0700, victim.uid, victim.gid);
        writeTextFile(answers(), "");
        give(answers(), victim);
        env = {
            {"HOME", victim.home},
            {"PATH", "/usr/bin:/bin"},
            {"BRENLOW_HKLM", victim.home + "/machine.db"},
            {"BRENLOW_HKCU", victim.home + "/user.db"},
            {"BRENLOW_DIALOG_LOG", victim.home + "/dialogs.jsonl"},
            {"BRENLOW_DIALOG_ANSWERS", answers()},
            {"XDG_DOCUMENTS_DIR", victim.home + "/docs"},
            {"XDG_RUNTIME_DIR", victim.home + "/run"},
        };
        reg({"add", "HKLM\\Software\\Velmora\\Orlanix", "/v", "InstallDir_0", "/t", "REG_SZ", "/d", install(), "/f"});
        reg({"add", "HKLM\\Software\\Velmora\\Orlanix", "/v", "Version", "/t", "REG_DWORD", "/d", "3", "/f"});
        reg({"add", "HKCU\\Software\\Velmora\\Orlanix", "/v", "Version", "/t", "REG_DWORD", "/d", "3", "/f"});
        setLogsDir(victim.home + "/logs");
    }

    void TearDown() override
    {
        for (pid_t pid : holders) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (!made) return;
        // Programs of the accounts that a test left running go with them.
        killProcessesOf(victim.uid);
        killProcessesOf(attacker.uid);
        removeAccount(attacker.name);
        removeAccount(victim.name);
        if (!box.empty()) std::system(("rm -rf '" + box + "'").c_str());
    }

    std::string bin() const { return box + "/bin"; }
    std::string install() const { return box + "/install"; }
    // A folder like /tmp: everyone may create names there.
    std::string shared() const { return box + "/shared"; }
    // Where a hijacked program leaves its mark.
    std::string markers() const { return box + "/markers"; }
    std::string answers() const { return victim.home + "/answers.txt"; }
    std::string logsDir() const { return logs; }
    std::string log() const { return readTextFile(logs + "/Brenlow.txt"); }
    std::string dialogs() const { return readTextFile(victim.home + "/dialogs.jsonl"); }
    // The copy of the update directory when the temporary directory is the
    // victim's runtime directory.
    std::string copy() const { return victim.home + "/run/Orlanix.Update"; }
    // The launcher's spelling of it.
    std::string copyInLog() const { return victim.home + "/run\\Orlanix.Update\\"; }

    void reg(const std::vector<std::string> &args)
    {
        const RunResult run = finish(startAs(victim, env, bin() + "/reg", args));
        if (run.exitCode != 0) throw std::runtime_error("reg failed: " + run.out);
    }

    void setLogsDir(const std::string &dir)
    {
        logs = dir;
        reg({"add", "HKCU\\Software\\Velmora\\Orlanix", "/v", "LogsDir_0", "/t", "REG_SZ", "/d", dir, "/f"});
    }

    RunResult runVictim(const std::vector<std::string> &args)
    {
        writeTextFile(victim.home + "/dialogs.jsonl", "");
        give(victim.home + "/dialogs.jsonl", victim);
        return finish(startAs(victim, env, bin() + "/brenlow", args));
    }

    Started startVictim(const std::vector<std::string> &args) { return startAs(victim, env, bin() + "/brenlow", args); }

    // A process of the victim that counts as a running launcher until the
    // test ends.
    void holdInstanceAsVictim()
    {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            if (!become(victim)) _exit(126);
            clearenv();
            for (const auto &[name, value] : env)
                setenv(name.c_str(), value.c_str(), 1);
            const unsigned int count = getInstanceCount();
            (void)!write(ready[1], &count, sizeof count);
            pause();
            _exit(0);
        }
        close(ready[1]);
        unsigned int count = 0;
        ASSERT_EQ(read(ready[0], &count, sizeof count), static_cast<ssize_t>(sizeof count));
        close(ready[0]);
        holders.push_back(pid);
        ASSERT_EQ(count, 1u) << "the holder is the only instance";
    }

    static void killProcessesOf(uid_t uid)
    {
        for (const std::string &name : directoryNames("/proc")) {
            if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
            struct stat st;
            if (stat(("/proc/" + name).c_str(), &st) == 0 && st.st_uid == uid) kill(std::stoi(name), SIGKILL);
        }
    }

    Account attacker, victim;
    bool made = false;
    std::string box;
    std::string logs;
    std::map<std::string, std::string> env;
    std::vector<pid_t> holders;
};

// Whether a process of `uid` runs a program from `dir`.
bool runsFrom(uid_t uid, const std::string &dir)
{
    for (const std::string &name : directoryNames("/proc")) {
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        struct stat st;
        char exe[4096];
        if (stat(("/proc/" + name).c_str(), &st) != 0 || st.st_uid != uid) continue;
        const ssize_t n = readlink(("/proc/" + name + "/exe").c_str(), exe, sizeof exe - 1);
        if (n > 0 && std::string(exe, static_cast<std::size_t>(n)).rfind(dir + "/", 0) == 0) return true;
    }
    return false;
}

bool orlanixRan(const RunResult &run)
{
    return run.out.find("Orlanix started") != std::string::npos;
}

// ---------------------------------------------------------------------------
// The squatted name: whatever the attacker puts where a fixed name once was,
// the victim's runs go on, update checks included.

struct Squat {
    const char *name;
    void (*plant)(const std::string &path, const std::string &elsewhere);
};

const Squat squats[] = {
    {"directory", [](const std::string &path, const std::string &) { mkdir(path.c_str(), 0777); }},
    {"file", [](const std::string &path, const std::string &) { writeTextFile(path, "mine\n", 0666); }},
    {"link", [](const std::string &path, const std::string &elsewhere) { symlink(elsewhere.c_str(), path.c_str()); }},
};

TEST_F(TwoUsers, SquattedNamesInSharedFoldersStopNoRun)
{
    env.erase("XDG_RUNTIME_DIR");
    env["TMPDIR"] = shared();
    const std::string attackerDir = shared() + "/attacker-dir";
    makeDir(attackerDir, 0777, attacker.uid, attacker.gid);
    for (const Squat &squat : squats) {
        SCOPED_TRACE(squat.name);
        // Every name a fixed scheme could have used for the victim.
        for (const std::string &name : {"brenlow-" + std::to_string(victim.uid), std::string("Orlanix.Update"),
                                        std::string("brenlow-instances"), std::string("brenlow")}) {
            const std::string path = shared() + "/" + name;
            std::system(("rm -rf '" + path + "'").c_str());
            squat.plant(path, attackerDir);
            give(path, attacker);
        }

        const RunResult plain = runVictim({});
        EXPECT_EQ(plain.exitCode, 0) << plain.out << log();
        EXPECT_TRUE(orlanixRan(plain)) << plain.out;

        const RunResult update = runVictim({"-u"});
        EXPECT_EQ(update.exitCode, 0) << update.out << log();
        const std::vector<std::string> records = messages(log());
        EXPECT_TRUE(
            contains(records, "Temporary directory passed over: TMPDIR " + shared() + ": belongs to another user"))
            << log();
        EXPECT_TRUE(contains(records, "Temp dir: " + victim.home + "/.cache/brenlow\\Orlanix.Update\\")) << log();
        EXPECT_TRUE(contains(records, "Updater result 0")) << log();
        EXPECT_TRUE(directoryNames(attackerDir).empty()) << "nothing of the victim lands in the attacker's folder";
    }
}

// ---------------------------------------------------------------------------
// The flipping link: the victim's TMPDIR names a link of the attacker's that
// flips between a private directory of the victim's and one of the attacker's
// with an updater of its own. That updater never runs as the victim.

TEST_F(TwoUsers, AFlippingTmpdirLinkNeverRunsTheAttackersUpdater)
{
    const std::string victimTmp = victim.home + "/tmp";
    makeDir(victimTmp, 0700, victim.uid, victim.gid);
    const std::string attackerTmp = shared() + "/attacker-tmp";
    makeDir(attackerTmp, 0755, attacker.uid, attacker.gid);
    makeDir(attackerTmp + "/Orlanix.Update", 0755, attacker.uid, attacker.gid);
    const std::string hijack = attackerTmp + "/Orlanix.Update/Update.exe";
    writeTextFile(hijack, "#!/bin/sh\necho \"$(id -u)\" >> '" + markers() + "/hijacked'\n", 0755);
    give(hijack, attacker);
    const std::string flip = shared() + "/flip";
    ASSERT_EQ(symlink(victimTmp.c_str(), flip.c_str()), 0);
    give(flip, attacker);

    env.erase("XDG_RUNTIME_DIR");
    env["TMPDIR"] = flip;

    // The attacker flips the link as fast as it can, each flip one rename.
    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    const pid_t flipper = fork();
    if (flipper == 0) {
        close(stop[1]);
        if (!become(attacker)) _exit(126);
        fcntl(stop[0], F_SETFL, O_NONBLOCK);
        const std::string next = flip + ".next";
        char byte;
        for (unsigned long n = 0; read(stop[0], &byte, 1) < 0; ++n) {
            unlink(next.c_str());
            symlink((n % 2 ? victimTmp : attackerTmp).c_str(), next.c_str());
            rename(next.c_str(), flip.c_str());
        }
        _exit(0);
    }
    close(stop[0]);
    holders.push_back(flipper);

    constexpr int runs = 200;
    int failed = 0;
    std::string firstFailure;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        const RunResult run = runVictim({"-u"});
        if (run.exitCode != 0 && failed++ == 0) firstFailure = run.out + log();
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    close(stop[1]);

    EXPECT_FALSE(exists(markers() + "/hijacked")) << readTextFile(markers() + "/hijacked");
    EXPECT_EQ(failed, 0) << firstFailure;
    EXPECT_TRUE(contains(messages(log()), "Temporary directory passed over: TMPDIR " + flip + ": a symbolic link"))
        << log();
    std::cout << runs << " update checks against a flipping link took " << seconds << " s\n";
}

// ---------------------------------------------------------------------------
// The planted log file: in a logs folder that others may write to, the name
// "Brenlow.txt" is never followed to, nor empties, another file.

struct Plant {
    const char *name;
    // Puts something of the attacker's at `path`; `target` is a file of the
    // victim's that a followed link would overwrite.
    void (*plant)(const std::string &path, const std::string &target);
    const char *reason;
};

const Plant plants[] = {
    {"link to a file of the victim's",
     [](const std::string &path, const std::string &target) { symlink(target.c_str(), path.c_str()); },
     "Log file is not followed or emptied: it is a symbolic link."},
    {"FIFO", [](const std::string &path, const std::string &) { mkfifo(path.c_str(), 0666); },
     "Log file is not followed or emptied: it is not a plain file."},
    {"file of the attacker's open to all",
     [](const std::string &path, const std::string &) { writeTextFile(path, "planted\n", 0666); },
     "Log file is not followed or emptied: it is a file of another user."},
};

TEST_F(TwoUsers, APlantedLogFileIsRefusedAndTheRunGoesOn)
{
    const std::string precious = victim.home + "/precious.txt";
    writeTextFile(precious, "the victim's own words\n", 0644);
    give(precious, victim);
    // A logs folder named in the registry that everyone may write to, and a
    // shared sticky one such as a common documents folder.
    for (const mode_t mode : {mode_t(0777), mode_t(01777)}) {
        const std::string folder = box + (mode == 0777 ? "/logs-open" : "/logs-sticky");
        makeDir(folder, mode);
        setLogsDir(folder);
        for (const Plant &plant : plants) {
            SCOPED_TRACE(std::string(plant.name) + (mode == 0777 ? " in an open folder" : " in a sticky folder"));
            const std::string path = folder + "/Brenlow.txt";
            unlink(path.c_str());
            plant.plant(path, precious);
            give(path, attacker);

            const auto started = std::chrono::steady_clock::now();
            const RunResult run = runVictim({});
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "nothing waits";
            EXPECT_EQ(run.exitCode, 0) << run.out;
            EXPECT_TRUE(orlanixRan(run)) << run.out;
            EXPECT_EQ(readTextFile(precious), "the victim's own words\n");
            const std::string shown = dialogs();
            EXPECT_NE(
                shown.find("The log file Brenlow.txt will not be created.\\nReason: " + std::string(plant.reason)),
                std::string::npos)
                << shown;
        }
    }
}

// ---------------------------------------------------------------------------
// The planted hive link: a user hive named in a shared sticky folder, where
// the attacker put a link first, is never written through the link.

TEST_F(TwoUsers, APlantedHiveLinkIsRefusedAndItsTargetStaysUntouched)
{
    // The attacker's own hive, which the victim must not write to either,
    // and a copy of it that the victim may only read.
    const std::string attackersHive = shared() + "/attackers.db", readOnlyHive = shared() + "/read-only.db";
    {
        auto attackersEnv = env;
        attackersEnv["HOME"] = attacker.home;
        attackersEnv["BRENLOW_HKCU"] = attackersHive;
        const RunResult made = finish(
            startAs(attacker, attackersEnv, bin() + "/reg",
                    {"add", "HKCU\\Software\\Velmora\\Orlanix", "/v", "Version", "/t", "REG_DWORD", "/d", "9", "/f"}));
        ASSERT_EQ(made.exitCode, 0) << made.out;
        ASSERT_EQ(chmod(attackersHive.c_str(), 0666), 0);
        writeTextFile(readOnlyHive, readTextFile(attackersHive), 0644);
        give(readOnlyHive, attacker);
    }
    const std::string hive = shared() + "/user.db";
    for (const std::string &target : {victim.home + "/user.db", attackersHive, readOnlyHive}) {
        SCOPED_TRACE("a link to " + target);
        unlink(hive.c_str());
        ASSERT_EQ(symlink(target.c_str(), hive.c_str()), 0);
        give(hive, attacker);
        const std::string before = readTextFile(target);
        ASSERT_FALSE(before.empty());
        env["BRENLOW_HKCU"] = hive;

        const RunResult changed = finish(startAs(victim, env, bin() + "/reg",
                                                 {"add", "HKCU\\Software\\Velmora\\Orlanix", "/v", "Planted", "/t",
                                                  "REG_SZ", "/d", "through the link", "/f"}));
        EXPECT_NE(changed.exitCode, 0) << changed.out;
        EXPECT_NE(changed.out.find("Registry hive " + hive + ": Is a symbolic link, not a hive file"),
                  std::string::npos)
            << changed.out;
        // Without its hive the victim's log goes to the documents folder.
        logs = victim.home + "/docs";
        const RunResult run = runVictim({});
        EXPECT_TRUE(contains(messages(log()), "Registry hive " + hive + ": Is a symbolic link, not a hive file"))
            << run.out << log();
        EXPECT_EQ(readTextFile(target), before) << "nothing was written through the link";
        struct stat st;
        ASSERT_EQ(lstat(hive.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself is left alone";
    }
}

// ---------------------------------------------------------------------------
// The planted instance directory: a count in a shared runtime directory that
// the attacker prepared never lets a second launcher of the victim's start.

TEST_F(TwoUsers, APlantedInstanceDirectoryNeverLetsASecondLauncherStart)
{
    const std::string runtime = box + "/run-shared";
    makeDir(runtime, 01777);
    env["XDG_RUNTIME_DIR"] = runtime;
    for (const mode_t mode : {mode_t(0777), mode_t(0700)}) {
        SCOPED_TRACE(mode == 0777 ? "open to all" : "closed to the victim");
        const std::string planted = runtime + "/brenlow-instances";
        std::system(("rm -rf '" + planted + "'").c_str());
        makeDir(planted, mode, attacker.uid, attacker.gid);
        for (pid_t pid : holders) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        holders.clear();

        holdInstanceAsVictim();
        const RunResult second = runVictim({});
        EXPECT_EQ(second.exitCode, 1) << second.out << log();
        EXPECT_FALSE(orlanixRan(second));
        EXPECT_NE(dialogs().find("Another instance of the application is running."), std::string::npos) << dialogs();
    }
}

TEST_F(TwoUsers, NoPrivatePlaceForTheCountRefusesWithARecord)
{
    const std::string runtime = box + "/run-shared";
    makeDir(runtime, 01777);
    env["XDG_RUNTIME_DIR"] = runtime;
    const std::string openHome = box + "/open-home";
    makeDir(openHome, 0777, victim.uid, victim.gid); // a cache below it could be swapped
    env["HOME"] = openHome;
    env["XDG_CACHE_HOME"] = openHome + "/cache";
    makeDir(openHome + "/cache", 0777, victim.uid, victim.gid);

    const RunResult run = runVictim({});
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_FALSE(orlanixRan(run));
    EXPECT_TRUE(contains(messages(log()), "Running instances can not be counted: no private place for the count."))
        << log();
}

// ---------------------------------------------------------------------------
// The leftover copy: a check that was killed leaves its copy; the next check
// empties it first, unless an updater still runs from it, and a copy that
// fails half-way is emptied at once.

TEST_F(TwoUsers, TheNextCheckRemovesTheCopyOfAKilledOne)
{
    writeTextFile(install() + "/updates/busy-ms", "20000\n");
    Started killed = startVictim({"-u"});
    // Killed while its updater runs from the copy; the updater goes on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!runsFrom(victim.uid, copy()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(runsFrom(victim.uid, copy())) << log();
    kill(killed.pid, SIGKILL);
    close(killed.output); // the updater holds it open
    waitpid(killed.pid, nullptr, 0);
    writeTextFile(copy() + "/stale.txt", "left behind\n");
    give(copy() + "/stale.txt", victim);

    // The updater of the killed check still runs: its copy stays (the next
    // updaters are not to linger).
    // Only once the first updater has surely read its own.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    unlink((install() + "/updates/busy-ms").c_str());
    unlink((copy() + "/busy-ms").c_str());
    ASSERT_TRUE(runsFrom(victim.uid, copy()));
    RunResult run = runVictim({"-u"});
    EXPECT_EQ(run.exitCode, 0) << run.out << log();
    std::vector<std::string> records = messages(log());
    EXPECT_TRUE(contains(records, "An updater still runs from " + copyInLog() + ", its copy stays.")) << log();
    EXPECT_FALSE(anyStartsWith(records, "Removing the copy left by an earlier check")) << log();

    // Once it has ended, the next check removes what is left.
    killProcessesOf(victim.uid);
    while (runsFrom(victim.uid, copy()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writeTextFile(copy() + "/stale.txt", "left behind\n");
    give(copy() + "/stale.txt", victim);
    writeTextFile(install() + "/updates/pending-update", "0\n"); // the copy stays after this check: look inside
    run = runVictim({"-u"});
    records = messages(log());
    EXPECT_TRUE(contains(records, "Removing the copy left by an earlier check in " + copyInLog())) << log();
    EXPECT_TRUE(contains(records, "Deleted " + copyInLog() + "stale.txt")) << log();
    EXPECT_FALSE(exists(copy() + "/stale.txt"));
    EXPECT_TRUE(exists(copy() + "/Update.exe")) << "the new copy";
}

TEST_F(TwoUsers, ACopyThatFailsHalfWayIsEmptied)
{
    // A file of the update directory that the victim may not read stops the
    // copy after the files listed before it.
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        writeTextFile(install() + "/updates/" + name, "data\n");
    writeTextFile(install() + "/updates/secret.bin", "root only\n", 0600);

    const RunResult run = runVictim({"-u"});
    EXPECT_EQ(run.exitCode, 1) << run.out;
    const std::vector<std::string> records = messages(log());
    EXPECT_TRUE(anyStartsWith(records, "Error copying " + install() + "\\updates\\secret.bin")) << log();
    EXPECT_TRUE(plainFiles(copy()).empty()) << log();
}

} // namespace
