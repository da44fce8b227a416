// reg query: the search options, a key without values, the type numbers and
// separators of the output, and a key named with slashes.
#include <string>
#include <vector>

#include "tests/support/reg_tool_fixture.h"

namespace {

using regtest::ProgramResult;

// The key as given on the command line, and the full name reg prints, which uses the long root
// name.
const std::string key = "HKCU\\Software\\Q";
const std::string full = "HKEY_CURRENT_USER\\Software\\Q";

// Each test starts from Q holding four values of four types and three subkeys: "Alpha Key" with no
// values, beta with one string value, and Empty, whose only content is the subkey Leaf.
class RegQueryTest : public regtest::RegToolFixture {
protected:
    void SetUp() override
    {
        RegToolFixture::SetUp();
        // Alpha Key, Empty and Leaf are created by their headers alone; Empty's header is directly
        // followed by Leaf's, and regOk requires the import to succeed anyway.
        regOk({"import", file("q.reg", "Windows Registry Editor Version 5.00\n\n"
                                       "[HKEY_CURRENT_USER\\Software\\Q]\n"
                                       "\"Name\"=\"Alpha\"\n"
                                       "\"Count\"=dword:00000005\n"
                                       "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
                                       "\"Blob\"=hex:ab,cd\n"
                                       "\n"
                                       "[HKEY_CURRENT_USER\\Software\\Q\\Alpha Key]\n"
                                       "\n"
                                       "[HKEY_CURRENT_USER\\Software\\Q\\beta]\n"
                                       "\"inner\"=\"alphabet\"\n"
                                       "\n"
                                       "[HKEY_CURRENT_USER\\Software\\Q\\Empty]\n"
                                       "[HKEY_CURRENT_USER\\Software\\Q\\Empty\\Leaf]\n")});
    }
};

// Each case runs query on Q with its options and compares the whole output; a search that finds
// nothing ends with exit code 1.
TEST_F(RegQueryTest, SearchOptions)
{
    // A value line is four spaces, the name, four spaces, the type, four spaces and the data.
    const std::string nameValue = "    Name    REG_SZ    Alpha\n";
    const std::string innerValue = "    inner    REG_SZ    alphabet\n";
    // Trace of /f alpha: without /s only Q's values and the names of its direct subkeys are
    // searched, giving Name by its data and "Alpha Key" by its name, 2 matches. With /s, beta's
    // value inner matches too and is listed under a beta heading, for 3, although beta's own name
    // does not match.
    struct Case {
        std::vector<std::string> options; // after "query KEY"
        int exitCode;
        // Each group of matches begins with a blank line and the key's full name, and a search
        // ends with a count line; /t filters values only, so "/f alpha /t REG_DWORD" still finds
        // the key "Alpha Key".
        std::string out;
    } cases[] = {
        // Names of keys, names of values and data, anywhere in them, in any case.
        {{"/f", "alpha"},
         0,
         "\n" + full + "\n" + nameValue + "\n" + full + "\\Alpha Key\nEnd of search: 2 match(es) found.\n"},
        {{"/f", "alpha", "/s"},
         0,
         "\n" + full + "\n" + nameValue + "\n" + full + "\\Alpha Key\n" + full + "\\beta\n" + innerValue +
             "\nEnd of search: 3 match(es) found.\n"},
        {{"/f", "ALPHA", "/k"}, 0, "\n" + full + "\\Alpha Key\nEnd of search: 1 match(es) found.\n"},
        {{"/f", "alpha", "/d"}, 0, "\n" + full + "\n" + nameValue + "\nEnd of search: 1 match(es) found.\n"},
        {{"/f", "alpha", "/k", "/d", "/s"},
         0,
         "\n" + full + "\n" + nameValue + "\n" + full + "\\Alpha Key\n" + full + "\\beta\n" + innerValue +
             "\nEnd of search: 3 match(es) found.\n"},
        // Value names alone with a /v that no name follows; with /d the data too.
        {{"/v", "/f", "AM", "/s"}, 0, "\n" + full + "\n" + nameValue + "\nEnd of search: 1 match(es) found.\n"},
        {{"/f", "alpha", "/v"}, 1, "\nEnd of search: 0 match(es) found.\n"},
        {{"/f", "alpha", "/v", "/d"}, 0, "\n" + full + "\n" + nameValue + "\nEnd of search: 1 match(es) found.\n"},
        // Value names: "Count" holds "ou".
        {{"/f", "ou"}, 0, "\n" + full + "\n    Count    REG_DWORD    0x5\n\nEnd of search: 1 match(es) found.\n"},
        // Case-sensitive, and the whole text only.
        {{"/f", "alpha", "/c", "/s"},
         0,
         "\n" + full + "\\beta\n" + innerValue + "\nEnd of search: 1 match(es) found.\n"},
        {{"/f", "Alpha", "/c", "/e"}, 0, "\n" + full + "\n" + nameValue + "\nEnd of search: 1 match(es) found.\n"},
        {{"/f", "alph", "/e", "/s"}, 1, "\nEnd of search: 0 match(es) found.\n"},
        {{"/f", "a?p*", "/e", "/k", "/s"}, 0, "\n" + full + "\\Alpha Key\nEnd of search: 1 match(es) found.\n"},
        {{"/f", "[ab]"}, 1, "\nEnd of search: 0 match(es) found.\n"},
        // By type, with or without a text to find.
        {{"/t", "REG_DWORD"},
         0,
         "\n" + full + "\n    Count    REG_DWORD    0x5\n\nEnd of search: 1 match(es) found.\n"},
        {{"/t", "REG_MULTI_SZ,REG_BINARY", "/se", ","},
         0,
         "\n" + full +
             "\n    List    REG_MULTI_SZ    a,b\n    Blob    REG_BINARY    ABCD\n\nEnd of search: 2 match(es) "
             "found.\n"},
        {{"/f", "5", "/d", "/t", "REG_DWORD", "/z"},
         0,
         "\n" + full + "\n    Count    REG_DWORD (4)    0x5\n\nEnd of search: 1 match(es) found.\n"},
        {{"/f", "alpha", "/t", "REG_DWORD"}, 0, "\n" + full + "\\Alpha Key\nEnd of search: 1 match(es) found.\n"},
        // The type number and the separator outside a search.
        {{"/v", "List", "/z", "/se", "#"}, 0, "\n" + full + "\n    List    REG_MULTI_SZ (7)    a#b\n\n"},
        // A key without values: its subkeys alone.
        {{},
         0,
         "\n" + full + "\n" + nameValue +
             "    Count    REG_DWORD    0x5\n    List    REG_MULTI_SZ    a\\0b\n"
             "    Blob    REG_BINARY    ABCD\n\n" +
             full + "\\Alpha Key\n" + full + "\\beta\n" + full + "\\Empty\n"},
    };
    // Options follow the key, and shown repeats them so that a failure names its case.
    for (const auto &c : cases) {
        std::vector<std::string> args = {"query", key};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string shown;
        for (const auto &option : c.options)
            shown += " " + option;
        ProgramResult r = reg(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << shown << r.err;
        EXPECT_EQ(r.out, c.out) << shown;
    }
}

// Empty's listing is only the full name of its subkey Leaf; Leaf has neither values nor subkeys
// and prints a lone newline.
TEST_F(RegQueryTest, KeyWithoutValuesListsOnlyItsSubkeys)
{
    ProgramResult r = reg({"query", key + "\\Empty"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "\n" + full + "\\Empty\\Leaf\n");
    r = reg({"query", key + "\\Empty\\Leaf"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "\n");
}

// Every case must fail with exit code 1, with its message on standard error and nothing on
// standard output. A key name with slashes gets a second line suggesting backslashes, whether its
// root is unknown or the key is not found; Missing, named without a slash, gets no such line.
TEST_F(RegQueryTest, RefusedOptionsAndSlashes)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"query", key, "/k"}, "ERROR: Invalid syntax: /k, /d, /c, /e and /v without a name go with /f.\n"},
        {{"query", key, "/v"}, "ERROR: Invalid syntax: /k, /d, /c, /e and /v without a name go with /f.\n"},
        {{"query", key, "/v", "/f", "a", "/v"}, "ERROR: Invalid syntax: option '/v' is given twice.\n"},
        {{"query", key, "/e", "/c"}, "ERROR: Invalid syntax: /k, /d, /c, /e and /v without a name go with /f.\n"},
        {{"query", key, "/f", "a", "/v", "Name"}, "ERROR: Invalid syntax: give /f or /v and /ve, not both.\n"},
        {{"query", key, "/f", "a", "/f", "b"}, "ERROR: Invalid syntax: option '/f' is given twice.\n"},
        {{"query", key, "/f"}, "ERROR: Invalid syntax: option '/f' needs a value.\n"},
        {{"query", key, "/se", ""}, "ERROR: Invalid syntax: the separator of /se must be one character, not ''.\n"},
        {{"query", key, "/se", "ab"}, "ERROR: Invalid syntax: the separator of /se must be one character, not 'ab'.\n"},
        {{"query", key, "/t", "REG_WORD"},
         "ERROR: Invalid type 'REG_WORD': use REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_DWORD_BIG_ENDIAN, "
         "REG_QWORD, REG_BINARY or REG_NONE.\n"},
        // Slashes where backslashes belong.
        {{"query", "HKCU/Software/Q"},
         "ERROR: Invalid key name 'HKCU/Software/Q': unknown root 'HKCU/Software/Q' (use HKLM, HKCU, HKCR, HKU, HKCC "
         "or their long names such as HKEY_LOCAL_MACHINE).\nKey names are separated by backslashes: did you mean "
         "'HKCU\\Software\\Q'?\n"},
        {{"query", "HKCU\\Software/Q"},
         "ERROR: The system was unable to find the specified registry key or value.\nKey names are separated by "
         "backslashes: did you mean 'HKCU\\Software\\Q'?\n"},
        {{"query", "HKCU\\Software\\Missing"},
         "ERROR: The system was unable to find the specified registry key or value.\n"},
    };
    for (const auto &c : cases) {
        ProgramResult r = reg(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args.back();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
