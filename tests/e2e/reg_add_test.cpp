// reg add: the data of each type as Windows stores it, the unnamed value,
// the checks of the command line, and the terminators of strings read back.
// Each case is read back through reg export, as scripts on Windows see it.
#include <string>
#include <vector>

#include "tests/support/reg_tool_fixture.h"

namespace {

using regtest::ProgramResult;

const std::string key = "HKCU\\Software\\Add";
const std::string header = "[HKEY_CURRENT_USER\\Software\\Add]\n";

class RegAddTest : public regtest::RegToolFixture {
protected:
    struct Case {
        std::vector<std::string> args; // after "add KEY"
        int exitCode;
        std::string values; // the key's values afterwards, as exported
    };
    // Runs each case on a fresh key and compares the key afterwards; a
    // refused case leaves no key behind.
    void run(const std::vector<Case> &cases)
    {
        for (const auto &c : cases) {
            std::vector<std::string> args = {"add", key};
            args.insert(args.end(), c.args.begin(), c.args.end());
            std::string shown;
            for (const auto &arg : c.args)
                shown += " [" + arg + "]";
            ProgramResult r = reg(args);
            EXPECT_EQ(r.exitCode, c.exitCode) << shown << "\n" << r.err;
            if (c.exitCode == 0) {
                EXPECT_EQ(r.out, "The operation completed successfully.\n") << shown;
                EXPECT_EQ(exported(key), header + c.values + "\n") << shown;
            } else {
                EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << shown << r.err;
                EXPECT_EQ(exported(key), "") << shown;
            }
            reg({"delete", key, "/f"});
        }
    }
};

TEST_F(RegAddTest, DataOfEachTypeIsStoredAsWindowsStoresIt)
{
    run({
        // REG_NONE keeps its text as a Windows string: UTF-16 with its zero.
        {{"/v", "v", "/t", "REG_NONE", "/d", "deadbeef"},
         0,
         "\"v\"=hex(0):64,00,65,00,61,00,64,00,62,00,65,00,65,00,66,00,00,00\n"},
        {{"/v", "v", "/t", "REG_NONE"}, 0, "\"v\"=hex(0):\n"},
        // The big-endian kind is stored little-endian, as Windows does.
        {{"/v", "v", "/t", "REG_DWORD_BIG_ENDIAN", "/d", "456"}, 0, "\"v\"=hex(5):c8,01,00,00\n"},
        {{"/v", "v", "/t", "REG_DWORD_LITTLE_ENDIAN", "/d", "456"}, 0, "\"v\"=dword:000001c8\n"},
        {{"/v", "v", "/t", "reg_dword", "/d", "0xffffffff"}, 0, "\"v\"=dword:ffffffff\n"},
        {{"/v", "v", "/t", "REG_QWORD", "/d", "-1"}, 0, "\"v\"=hex(b):ff,ff,ff,ff,ff,ff,ff,ff\n"},
        {{"/v", "v", "/t", "REG_QWORD", "/d", "0x123456789"}, 0, "\"v\"=hex(b):89,67,45,23,01,00,00,00\n"},
        // An odd count of hex digits: a zero goes before the first.
        {{"/v", "v", "/t", "REG_BINARY", "/d", "abc"}, 0, "\"v\"=hex:0a,bc\n"},
        {{"/v", "v", "/t", "REG_BINARY", "/d", "fe340ead"}, 0, "\"v\"=hex:fe,34,0e,ad\n"},
        {{"/v", "v", "/t", "REG_BINARY"}, 0, "\"v\"=hex:\n"},
        // The form of Windows' own documentation, with a separator at the end.
        {{"/v", "v", "/t", "REG_MULTI_SZ", "/d", "fax\\0mail\\0"},
         0,
         "\"v\"=hex(7):66,00,61,00,78,00,00,00,6d,00,61,00,69,00,6c,00,00,00,00,00\n"},
        {{"/v", "v", "/t", "REG_MULTI_SZ", "/d", "fax\\0mail"},
         0,
         "\"v\"=hex(7):66,00,61,00,78,00,00,00,6d,00,61,00,69,00,6c,00,00,00,00,00\n"},
        {{"/v", "v", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "a#b#"}, 0, "\"v\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"},
        {{"/v", "v", "/t", "REG_MULTI_SZ", "/d", ""}, 0, "\"v\"=hex(7):00,00\n"},
        {{"/v", "v", "/t", "REG_MULTI_SZ"}, 0, "\"v\"=hex(7):00,00\n"},
        {{"/v", "v", "/t", "REG_SZ"}, 0, "\"v\"=\"\"\n"},
        {{"/v", "v", "/t", "REG_EXPAND_SZ", "/d", "%TEMP%"},
         0,
         "\"v\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\n"},
        // Refused, and nothing created.
        {{"/v", "v", "/t", "REG_MULTI_SZ", "/d", "a\\0\\0b"}, 1, ""},
        {{"/v", "v", "/t", "REG_MULTI_SZ", "/d", "\\0a"}, 1, ""},
        {{"/v", "v", "/t", "REG_DWORD"}, 1, ""},
        {{"/v", "v", "/t", "REG_DWORD", "/d", ""}, 1, ""},
        {{"/v", "v", "/t", "REG_DWORD", "/d", "-1"}, 1, ""},
        {{"/v", "v", "/t", "REG_DWORD", "/d", "0x100000000"}, 1, ""},
        {{"/v", "v", "/t", "REG_QWORD"}, 1, ""},
        {{"/v", "v", "/t", "REG_BINARY", "/d", "0xab"}, 1, ""},
        {{"/v", "v", "/t", "REG_LINKS", "/d", "x"}, 1, ""},
    });
}

TEST_F(RegAddTest, TypeOrDataWithoutANameSetTheUnnamedValue)
{
    run({
        {{"/t", "REG_DWORD", "/d", "5", "/f"}, 0, "@=dword:00000005\n"},
        {{"/d", "text", "/f"}, 0, "@=\"text\"\n"},
        {{"/t", "REG_EXPAND_SZ"}, 0, "@=hex(2):00,00\n"},
        // A new key alone has no value at all.
        {{"/f"}, 0, ""},
        {{}, 0, ""},
        {{"/ve"}, 0, "@=\"\"\n"},
        {{"/v", "x", "/ve", "/d", "1"}, 1, ""},
    });
    // /ve with every type.
    run({
        {{"/ve", "/t", "REG_SZ", "/d", "s", "/f"}, 0, "@=\"s\"\n"},
        {{"/ve", "/t", "REG_EXPAND_SZ", "/d", "e"}, 0, "@=hex(2):65,00,00,00\n"},
        {{"/ve", "/t", "REG_MULTI_SZ", "/d", "a\\0b"}, 0, "@=hex(7):61,00,00,00,62,00,00,00,00,00\n"},
        {{"/ve", "/t", "REG_DWORD", "/d", "7"}, 0, "@=dword:00000007\n"},
        {{"/ve", "/t", "REG_DWORD_BIG_ENDIAN", "/d", "7"}, 0, "@=hex(5):07,00,00,00\n"},
        {{"/ve", "/t", "REG_QWORD", "/d", "7"}, 0, "@=hex(b):07,00,00,00,00,00,00,00\n"},
        {{"/ve", "/t", "REG_BINARY", "/d", "07"}, 0, "@=hex:07\n"},
        {{"/ve", "/t", "REG_NONE", "/d", "n"}, 0, "@=hex(0):6e,00,00,00\n"},
        {{"/ve", "/t", "REG_DWORD"}, 1, ""},
    });
}

TEST_F(RegAddTest, AnExistingKeyKeepsItsValuesAndAnExistingValueNeedsF)
{
    regOk({"add", key, "/v", "a", "/d", "1"});
    regOk({"add", key, "/d", "default"});
    regOk({"add", key, "/f"});
    regOk({"add", key});
    EXPECT_EQ(exported(key), header + "\"a\"=\"1\"\n@=\"default\"\n\n");
    // Without /f and without a terminal to ask, nothing is overwritten.
    for (const auto &args : std::vector<std::vector<std::string>>{{"/d", "other"}, {"/ve", "/d", "other"}}) {
        std::vector<std::string> command = {"add", key};
        command.insert(command.end(), args.begin(), args.end());
        ProgramResult r = reg(command);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "ERROR: Value (Default) exists; give /f to overwrite it (there is no terminal to ask).\n");
    }
    regOk({"add", key, "/t", "REG_DWORD", "/d", "3", "/f"});
    EXPECT_EQ(exported(key), header + "\"a\"=\"1\"\n@=dword:00000003\n\n");
}

TEST_F(RegAddTest, CommandLineChecksOfWindows)
{
    const std::string out = dir + "/out.reg";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err; // the start of standard error
    } cases[] = {
        {{"add", key, "/v", "v", "/d", "1", "/reg:32", "/reg:32"},
         1,
         "ERROR: Invalid syntax: give /reg:32 or /reg:64 once."},
        {{"add", key, "/v", "v", "/d", "1", "/reg:32", "/REG:64"},
         1,
         "ERROR: Invalid syntax: give /reg:32 or /reg:64 once."},
        {{"query", key, "/reg:64", "/reg:64"}, 1, "ERROR: Invalid syntax: give /reg:32 or /reg:64 once."},
        {{"add", key, "/v", "v", "/t", "REG_MULTI_SZ", "/s", "", "/d", "a"},
         1,
         "ERROR: Invalid syntax: the separator of /s must be one character, not ''."},
        {{"add", key, "/v", "v", "/t", "REG_MULTI_SZ", "/s", "ab", "/d", "a"},
         1,
         "ERROR: Invalid syntax: the separator of /s must be one character"},
        {{"add", key, "/v", "v", "/t", "REG_MULTI_SZ", "/s", "\\0", "/d", "a"},
         1,
         "ERROR: Invalid syntax: the separator of /s must be one character"},
        {{"add", key, "/v", "v", "/t", "REG_MULTI_SZ", "/s", ",", "/s", ",", "/d", "a"},
         1,
         "ERROR: Invalid syntax: option '/s' is given twice."},
        {{"export", "/y", key, out},
         1,
         "ERROR: Invalid syntax: REG export takes its switches after the key name and the file name"},
        {{"export", key, "/y", out},
         1,
         "ERROR: Invalid syntax: REG export takes its switches after the key name and the file name"},
        {{"export", key, out, "/y", "/y"}, 1, "ERROR: Invalid syntax: option '/y' is given twice."},
        {{"import", out, "/y"}, 1, "ERROR: Invalid syntax: REG import has no option '/y'."},
        // Accepted: one view, a one-character separator, /y after the names.
        {{"add", key, "/v", "v", "/t", "REG_MULTI_SZ", "/s", ",", "/d", "a,b", "/reg:64"}, 0, ""},
        {{"export", key, out, "/y", "/reg:32"}, 0, ""},
    };
    for (const auto &c : cases) {
        ProgramResult r = reg(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << c.args[2] << r.err;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    }
    // The one accepted add is the only value there.
    EXPECT_EQ(exported(key), header + "\"v\"=hex(7):61,00,00,00,62,00,00,00,00,00\n\n");
}

TEST_F(RegAddTest, StringsReadBackWithTheTerminatorsTheyWereStoredWith)
{
    // Imported as given, exported the same: no terminator added to a
    // terminated list, none to data stored empty.
    const std::string values = "\"list\"=hex(7):4c,00,69,00,6e,00,65,00,00,00\n"
                               "\"empty\"=hex(1):\n"
                               "\"emptyList\"=hex(7):\n"
                               "\"expand\"=hex(2):\n"
                               "\"full\"=hex(7):4c,00,69,00,6e,00,65,00,00,00,00,00\n";
    regOk({"import", file("terminators.reg", "Windows Registry Editor Version 5.00\n\n" + header + values)});
    EXPECT_EQ(exported(key), header + values + "\n");
    ProgramResult r = reg({"query", key, "/v", "list"});
    EXPECT_EQ(r.out, "\nHKEY_CURRENT_USER\\Software\\Add\n    list    REG_MULTI_SZ    Line\n\n");
    r = reg({"query", key, "/v", "empty"});
    EXPECT_EQ(r.out, "\nHKEY_CURRENT_USER\\Software\\Add\n    empty    REG_SZ    \n\n");
}

} // namespace
