// reg copy: the values of a key, with /s its tree, into another key; the
// checks Windows makes, and no overwriting without /f.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/reg_tool_fixture.h"

namespace {

using regtest::ProgramResult;

// Short-root name of the key every test copies from; the tool prints and exports it with the long
// root name HKEY_CURRENT_USER.
const std::string source = "HKCU\\Software\\Src";

// Each test starts from a three-level Src tree and from sourceExport, the export of that tree
// taken before the test touches it. Src holds five values, Sub holds one and Sub\Deep holds one.
class RegCopyTest : public regtest::RegToolFixture {
protected:
    void SetUp() override
    {
        RegToolFixture::SetUp();
        // The values use five types (string, DWORD, binary, multi-string and expandable string),
        // so an exact export comparison after a copy shows whether each type survives it.
        regOk({"import", file("source.reg", "Windows Registry Editor Version 5.00\n\n"
                                            "[HKEY_CURRENT_USER\\Software\\Src]\n"
                                            "@=\"top\"\n"
                                            "\"a\"=\"1\"\n"
                                            "\"b\"=dword:00000002\n"
                                            "\"bin\"=hex:00,ff\n"
                                            "\"list\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
                                            "\n"
                                            "[HKEY_CURRENT_USER\\Software\\Src\\Sub]\n"
                                            "\"c\"=\"3\"\n"
                                            "\n"
                                            "[HKEY_CURRENT_USER\\Software\\Src\\Sub\\Deep]\n"
                                            "\"d\"=hex(2):25,00,00,00\n")});
        // Taken after the import and before any copy, so every later comparison with it shows the
        // source unchanged; an empty export would make those comparisons and sourceAs compare
        // against nothing, hence the assertion.
        sourceExport = exported(source);
        ASSERT_NE(sourceExport, "");
    }

    // The export of the source with its keys renamed to `target`'s.
    std::string sourceAs(const std::string &target) const
    {
        std::string text = sourceExport, from = "HKEY_CURRENT_USER\\Software\\Src";
        // After a replacement the search resumes past the inserted target, not past the old name,
        // so a target that itself contains the source's name is not replaced over and over.
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += target.size())
            text.replace(at, from.size(), target);
        return text;
    }

    std::string sourceExport;
};

// Counts overlapping matches, since each new search starts one character after the last match:
// "aaa" occurs twice in "aaaa".
size_t occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Runs reg on a pseudo-terminal, as a person at a terminal would, typing
// each reply after a question; `out` is what the terminal showed.
ProgramResult regOnTerminal(const std::vector<std::string> &args, const std::vector<std::string> &replies)
{
    std::vector<std::string> command = args;
    // The program's path goes first, both as argv[0] and as the file execv runs.
    command.insert(command.begin(), regtest::builtProgram("reg"));
    // execv wants mutable char pointers ending in a null; these point into the strings of command,
    // which stay alive until the function returns.
    std::vector<char *> argv;
    for (auto &arg : command)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int master;
    // forkpty makes the child's standard input, output and error one new pseudo-terminal, so reg
    // sees a terminal, and its questions and all its messages arrive on master, in result.out.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    // In the child, _exit after a failed execv keeps it from running the rest of the test as a
    // second copy, and the parent then sees exit code 127.
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    ProgramResult result;
    // Waits up to five seconds for output and appends what comes; false on timeout, on a read
    // error or at the end of output.
    auto readSome = [&] {
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 5000) <= 0) return false;
        char buffer[512];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return false;
        result.out.append(buffer, static_cast<size_t>(n));
        return true;
    };
    // Before the n-th reply the output must hold the question n times, so each reply answers its
    // own question; counting over the whole output also works when a question arrives split across
    // reads. If a question never comes, the failure is recorded and the reply is still written.
    size_t asked = 0;
    for (const auto &reply : replies) {
        ++asked;
        while (occurrences(result.out, "(Yes/No)? ") < asked)
            if (!readSome()) {
                ADD_FAILURE() << "no question " << asked << " in: " << result.out;
                break;
            }
        EXPECT_EQ(write(master, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
    }
    // Drains what reg prints after the last reply, such as the success message, until the output
    // ends or stays silent for five seconds.
    while (readSome()) {
    }
    int status = 0;
    // Reaps the child; a child ended by a signal reports exit code -1.
    waitpid(pid, &status, 0);
    close(master);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Each case copies into a target that does not exist yet, checks its export, then deletes it so
// later cases and the final source check see no leftovers.
TEST_F(RegCopyTest, CopiesValuesAndWithSTheTree)
{
    // Without /s only the key's own values are copied, so this export has no Sub or Deep header.
    const std::string valuesOnly = "[HKEY_CURRENT_USER\\Software\\Dst]\n@=\"top\"\n\"a\"=\"1\"\n"
                                   "\"b\"=dword:00000002\n\"bin\"=hex:00,ff\n"
                                   "\"list\"=hex(7):61,00,00,00,62,00,00,00,00,00\n\n";
    // The third case uses upper-case switches and a target two levels below an existing key, which
    // the copy must create. The last case copies Sub out to SrcCopy, whose name begins with the
    // source's name although it is a sibling, so it must not be taken as a key inside the source.
    struct Case {
        std::vector<std::string> args;
        std::string target;   // full name of the key copied to
        std::string expected; // its export afterwards
    } cases[] = {
        {{"copy", source, "HKCU\\Software\\Dst"}, "HKEY_CURRENT_USER\\Software\\Dst", valuesOnly},
        {{"copy", source, "HKCU\\Software\\Dst", "/s"},
         "HKEY_CURRENT_USER\\Software\\Dst",
         sourceAs("HKEY_CURRENT_USER\\Software\\Dst")},
        {{"copy", source, "HKEY_CURRENT_USER\\Software\\New\\Deeper", "/S", "/F"},
         "HKEY_CURRENT_USER\\Software\\New\\Deeper",
         sourceAs("HKEY_CURRENT_USER\\Software\\New\\Deeper")},
        // From one hive into the other.
        {{"copy", source, "HKLM\\Software\\Dst", "/s", "/reg:64"},
         "HKEY_LOCAL_MACHINE\\Software\\Dst",
         sourceAs("HKEY_LOCAL_MACHINE\\Software\\Dst")},
        // Out of a subkey into its parent's sibling, and a subtree upwards.
        {{"copy", source + "\\Sub", source + "Copy", "/s"},
         "HKEY_CURRENT_USER\\Software\\SrcCopy",
         "[HKEY_CURRENT_USER\\Software\\SrcCopy]\n\"c\"=\"3\"\n\n"
         "[HKEY_CURRENT_USER\\Software\\SrcCopy\\Deep]\n\"d\"=hex(2):25,00,00,00\n\n"},
    };
    for (const auto &c : cases) {
        ProgramResult r = reg(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.target << r.err;
        EXPECT_EQ(r.out, "The operation completed successfully.\n");
        EXPECT_EQ(exported(c.target), c.expected) << c.target;
        // Deleted with /f so that no question is asked; the result of the delete is not checked.
        reg({"delete", c.target, "/f"});
    }
    EXPECT_EQ(exported(source), sourceExport) << "the source is left as it was";
}

// Each case must fail with exit code 1, with its message on standard error and nothing on standard
// output. The checks after the loop show that no case created Dst or Inner or changed the source.
TEST_F(RegCopyTest, RefusedCopiesChangeNothing)
{
    // The same key is recognized whatever the case of its name and with a trailing backslash; a
    // root key as the source is refused when the destination lies anywhere under it.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"copy", source, source},
         "ERROR: The source and the destination are the same key: 'HKEY_CURRENT_USER\\Software\\Src'.\n"},
        {{"copy", source, "hkey_current_user\\SOFTWARE\\src\\", "/s", "/f"},
         "ERROR: The source and the destination are the same key: 'HKEY_CURRENT_USER\\Software\\Src'.\n"},
        {{"copy", source, source + "\\Sub\\Inner", "/s", "/f"},
         "ERROR: The destination 'HKEY_CURRENT_USER\\Software\\Src\\Sub\\Inner' lies inside the source "
         "'HKEY_CURRENT_USER\\Software\\Src': a key cannot be copied into its own subkeys.\n"},
        {{"copy", "HKCU", "HKCU\\Software\\Inner", "/s", "/f"},
         "ERROR: The destination 'HKEY_CURRENT_USER\\Software\\Inner' lies inside the source 'HKEY_CURRENT_USER': a "
         "key cannot be copied into its own subkeys.\n"},
        {{"copy", "HKCU\\Software\\Missing", "HKCU\\Software\\Dst", "/f"},
         "ERROR: The system was unable to find the specified registry key or value.\n"},
        {{"copy", source}, "ERROR: Invalid syntax: REG copy takes two key names.\n"},
        {{"copy", "/s", source, "HKCU\\Software\\Dst"},
         "ERROR: Invalid syntax: REG copy takes its switches after the two key names, not '/s'.\n"},
        {{"copy", source, "HKCU\\Software\\Dst", "/s", "/s"}, "ERROR: Invalid syntax: option '/s' is given twice.\n"},
        {{"copy", source, "HKCU\\Software\\Dst", "/v", "a"}, "ERROR: Invalid syntax: REG copy has no option '/v'.\n"},
        {{"copy", source, "HKCU\\"},
         "ERROR: Invalid key name 'HKCU\\': a root key is named without a trailing backslash.\n"},
    };
    for (const auto &c : cases) {
        ProgramResult r = reg(c.args);
        // The last argument names the failing case.
        EXPECT_EQ(r.exitCode, 1) << c.args.back();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(exported(source), sourceExport);
    EXPECT_EQ(exported("HKCU\\Software\\Dst"), "");
    EXPECT_EQ(exported("HKCU\\Software\\Inner"), "");
}

TEST_F(RegCopyTest, OverwritingAValueNeedsF)
{
    // Dst gets a value that clashes with the source's "a" and one, "own", that the source lacks.
    regOk({"add", "HKCU\\Software\\Dst", "/v", "a", "/d", "old"});
    regOk({"add", "HKCU\\Software\\Dst", "/v", "own", "/d", "kept"});
    const std::string before = exported("HKCU\\Software\\Dst");

    // Nobody to ask: nothing is copied, not even the values that are new.
    ProgramResult r = reg({"copy", source, "HKCU\\Software\\Dst", "/s"});
    EXPECT_EQ(r.exitCode, 1);
    // The message names the first clashing value and the key that holds it.
    EXPECT_EQ(r.err, "ERROR: Value a exists in HKEY_CURRENT_USER\\Software\\Dst; give /f to overwrite it (there is "
                     "no terminal to ask).\n");
    EXPECT_EQ(exported("HKCU\\Software\\Dst"), before);

    // With /f and without /s, "a" is overwritten in place and "own" stays.
    regOk({"copy", source, "HKCU\\Software\\Dst", "/f"});
    // Values already in Dst keep their places and the new ones follow in the source's order, so
    // "own" comes before the default value.
    EXPECT_EQ(exported("HKCU\\Software\\Dst"), "[HKEY_CURRENT_USER\\Software\\Dst]\n\"a\"=\"1\"\n\"own\"=\"kept\"\n"
                                               "@=\"top\"\n\"b\"=dword:00000002\n\"bin\"=hex:00,ff\n"
                                               "\"list\"=hex(7):61,00,00,00,62,00,00,00,00,00\n\n");
}

// On a terminal and without /f, reg asks once for each clashing value and goes on with the rest
// whatever the answer.
TEST_F(RegCopyTest, AtATerminalEachValueToOverwriteIsAskedFor)
{
    regOk({"add", "HKCU\\Software\\Dst", "/v", "a", "/d", "old"});
    // The second clash lies in a subkey, so it is reached only because of /s.
    regOk({"add", "HKCU\\Software\\Dst\\Sub", "/v", "c", "/d", "old"});
    // Replies are given in question order: no for "a" in Dst, then yes for "c" in Dst\Sub, so the
    // top key must be asked about first.
    ProgramResult r = regOnTerminal({"copy", source, "HKCU\\Software\\Dst", "/s"}, {"n\n", "y\n"});
    // A declined overwrite still ends with exit code 0; on failure the whole terminal output is
    // shown, since the terminal merges both output streams.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Value a exists in HKEY_CURRENT_USER\\Software\\Dst, overwrite (Yes/No)? "), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Value c exists in HKEY_CURRENT_USER\\Software\\Dst\\Sub, overwrite (Yes/No)? "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("The operation completed successfully."), std::string::npos) << r.out;
    // "a" kept as it was, "c" overwritten, everything else copied.
    EXPECT_EQ(exported("HKCU\\Software\\Dst"),
              "[HKEY_CURRENT_USER\\Software\\Dst]\n\"a\"=\"old\"\n@=\"top\"\n\"b\"=dword:00000002\n"
              "\"bin\"=hex:00,ff\n\"list\"=hex(7):61,00,00,00,62,00,00,00,00,00\n\n"
              "[HKEY_CURRENT_USER\\Software\\Dst\\Sub]\n\"c\"=\"3\"\n\n"
              "[HKEY_CURRENT_USER\\Software\\Dst\\Sub\\Deep]\n\"d\"=hex(2):25,00,00,00\n\n");
}

} // namespace
