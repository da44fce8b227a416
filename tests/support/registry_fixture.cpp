/*
 * POSIX side of the registry test support. The fixture gives each test its own temporary directory
 * and exports the hive paths through the environment, which the programs a test runs inherit.
 * runProgram runs a program with piped standard streams and collects its output and exit code. The
 * other helpers locate built programs, write an SQLite database the registry cannot use, and turn
 * a reg export file into UTF-8 while checking its form.
 */
#include "tests/support/registry_fixture.h"

#include "tests/support/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>

namespace regtest {

void RegistryFixture::SetUp()
{
    // mkdtemp replaces the XXXXXX in place with a unique name and creates the directory.
    char pattern[] = "/tmp/brenlow-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    machineHive = dir + "/machine/machine.db";
    userHive = dir + "/user/user.db";
    // Set in the test process so every program it runs inherits them; the read-only switches are
    // cleared so no earlier setting carries over.
    setenv("BRENLOW_HKLM", machineHive.c_str(), 1);
    setenv("BRENLOW_HKCU", userHive.c_str(), 1);
    unsetenv("BRENLOW_HKLM_READONLY");
    unsetenv("BRENLOW_HKCU_READONLY");
}

void RegistryFixture::TearDown()
{
    std::error_code ignored;
    // dir is empty when SetUp failed before creating it; the error_code overload keeps removal
    // failures from throwing.
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
}

ProgramResult runProgram(const std::vector<std::string> &argv, const std::string &input)
{
    ProgramResult result;
    int in[2], out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the program, while the dup2 copies on 0, 1
    // and 2 stay open across exec; if a pipe cannot be made, the result keeps exit code -1.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent closes the child's ends, so a read returns end of file once every writer has
    // closed; closing in[1] gives the child end of input.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    }
    close(in[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        // Both pipes are watched together, so a child that fills one pipe while the parent waits
        // on the other cannot stall.
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up leads to a read of 0, which closes that pipe; a closed entry gets fd -1,
            // which poll ignores.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, n);
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A death by signal becomes 128 plus the signal number, e.g. 137 for SIGKILL.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string builtProgram(const std::string &name)
{
    // BRENLOW_BIN_DIR is defined by the build.
    return std::string(BRENLOW_BIN_DIR) + "/" + name;
}

void writeForeignDatabase(const std::string &path)
{
    sqlite3 *db = nullptr;
    const int opened = sqlite3_open(path.c_str(), &db);
    const int made = sqlite3_exec(
        db, "CREATE TABLE keys(id INTEGER PRIMARY KEY); CREATE TABLE vals(seq INTEGER PRIMARY KEY);", nullptr,
        nullptr, nullptr);
    // Closed before the assertions, because an ASSERT returns from the function and the handle
    // would stay open.
    sqlite3_close(db);
    ASSERT_EQ(opened, SQLITE_OK) << path;
    ASSERT_EQ(made, SQLITE_OK) << path;
}

std::string readRegExport(const std::string &path)
{
    std::string bytes = readTextFile(path);
    // An odd size cannot consist of whole code units; after the failure the raw bytes are
    // returned.
    if (bytes.compare(0, 2, "\xFF\xFE") != 0 || bytes.size() % 2) {
        ADD_FAILURE() << path << " is not UTF-16LE with a byte-order mark";
        return bytes;
    }
    // Code units to UTF-8; an unpaired surrogate keeps its three-byte form.
    std::string text;
    for (size_t i = 2; i < bytes.size(); i += 2) {
        unsigned long unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        // A high surrogate followed by a low one is combined, e.g. D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600, and the low unit is consumed.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            unsigned long low = static_cast<unsigned char>(bytes[i + 2]) | static_cast<unsigned char>(bytes[i + 3]) << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // UTF-8 uses one byte below 0x80, two below 0x800, three below 0x10000 and four above
        // that.
        if (unit < 0x80) {
            text += static_cast<char>(unit);
        } else if (unit < 0x800) {
            text += static_cast<char>(0xC0 | unit >> 6);
            text += static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit < 0x10000) {
            text += static_cast<char>(0xE0 | unit >> 12);
            text += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | unit >> 18);
            text += static_cast<char>(0x80 | (unit >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        // The CR of a CR LF pair is dropped and its LF is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' || text[i] == '\r') {
            // Any CR reaching this point stands alone, and an LF fails unless a CR comes just
            // before it.
            if (text[i] == '\r' || i == 0 || text[i - 1] != '\r')
                ADD_FAILURE() << path << ": a line break other than CR LF at character " << i;
        }
        lines += text[i];
    }
    return lines;
}

} // namespace regtest
