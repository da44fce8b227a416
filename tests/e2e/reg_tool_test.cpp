// The reg tool: query output, add and delete, .reg import and export, and
// its errors.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/registry.h"
#include "platform/tregistry.h"
#include "tests/support/files.h"
#include "tests/support/registry_fixture.h"

namespace {

using regtest::ProgramResult;
using regtest::RegistryFixture;

// A key of the user hive, created if need be, closed at the end of scope.
class OpenedKeyForTest {
public:
    // RegCreateKeyExA opens the key if it exists and creates it otherwise, so a test can reopen a
    // key that an import has just rebuilt. A failure is recorded with EXPECT and the constructor
    // returns anyway, leaving key null; later calls on get() then fail with their own error codes.
    explicit OpenedKeyForTest(const std::string &path)
    {
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
    }
    // Closes only a handle that creation actually stored, so a failed constructor leaves nothing
    // to close.
    ~OpenedKeyForTest()
    {
        if (key) RegCloseKey(key);
    }
    HKEY get() const { return key; }

private:
    // Starts as null so that the destructor can tell whether RegCreateKeyExA filled it in.
    HKEY key = nullptr;
};

// The exact standard-error line reg gives for a missing key, for a missing value and for deleting
// a missing key. A hive file that does not exist also begins its message with it.
const std::string notFound = "ERROR: The system was unable to find the specified registry key or value.\n";

class RegToolTest : public RegistryFixture {
protected:
    // Takes args by value so that putting the built program's path in front as argv[0] leaves the
    // caller's vector untouched. The result carries the exit code, standard output and standard
    // error of the run.
    ProgramResult reg(std::vector<std::string> args)
    {
        args.insert(args.begin(), regtest::builtProgram("reg"));
        return regtest::runProgram(args);
    }
    // The ASSERT only returns from this helper, so a failed step is reported with reg's standard
    // error attached, and the calling test goes on to its next line.
    void regOk(const std::vector<std::string> &args)
    {
        ProgramResult r = reg(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "The operation completed successfully.\n");
    }
    // Writes text under the fixture's dir and returns the full path. Calling it again with the
    // same name reuses that path.
    std::string file(const std::string &name, const std::string &text)
    {
        std::string path = dir + "/" + name;
        writeTextFile(path, text);
        return path;
    }
    struct GoodImport {
        std::string path;
        // Outcome of the import alone. The export and delete that follow go through regOk, so
        // their failures are reported there.
        ProgramResult result;
        std::string exported; // HKCU\Software\Good afterwards
    };
    // Imports a file that sets "a"="1" in HKCU\Software\Good on its first
    // three lines and holds `rest` from line 4 on; removes the key again.
    GoodImport importIntoGood(const std::string &rest)
    {
        // The steps run in this order: write the file, import it, export the key, read the export,
        // delete the key. With rest = "#comment\n\"z\"=\"2\"\n", "#comment" is the fourth line of
        // the file and the z value is the fifth, which is the line numbering the warnings are
        // checked against.
        GoodImport done;
        done.path = file("good.reg", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Good]\n"
                                     "\"a\"=\"1\"\n" +
                                         rest);
        done.result = reg({"import", done.path});
        std::string exported = dir + "/good-export.reg";
        // Every call exports to the same good-export.reg, so /y is needed to overwrite the file
        // left by the previous call; without it the export exits with 1, as ImportExportRoundTrip
        // shows.
        regOk({"export", "HKCU\\Software\\Good", exported, "/y"});
        done.exported = regtest::readRegExport(exported);
        // Removes the key so that each case starts from an empty HKCU\Software\Good and no value
        // carries over into the next comparison.
        regOk({"delete", "HKCU\\Software\\Good", "/f"});
        return done;
    }
};

TEST_F(RegToolTest, AddThenQueryPrintsTheWindowsLayout)
{
    // Decimal 30 is stored as a DWORD and shown as 0x1e. The next line names the long root and
    // omits /t, so the type defaults to REG_SZ.
    regOk({"add", "HKLM\\Software\\Velmora\\Orlanix", "/v", "Version", "/t", "REG_DWORD", "/d", "30"});
    regOk({"add", "HKEY_LOCAL_MACHINE\\Software\\Velmora\\Orlanix", "/v", "InstallDir_0", "/d", "C:\\Orlanix"});
    // /ve sets the key's default value, which query lists as (Default).
    regOk({"add", "HKLM\\Software\\Velmora\\Orlanix", "/ve", "/d", "default"});
    // Hex input "0xE" is stored as 14, and query prints it in lower case as 0xe.
    regOk({"add", "HKLM\\Software\\Velmora\\Orlanix\\UpdateSettings", "/v", "UpdateInterval", "/t", "REG_DWORD", "/d",
           "0xE"});

    // Without /s, values are listed in the order they were added, then each subkey as a bare
    // header line with no values. Every key block starts with an empty line.
    ProgramResult r = reg({"query", "HKLM\\Software\\Velmora\\Orlanix"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "\nHKEY_LOCAL_MACHINE\\Software\\Velmora\\Orlanix\n"
                     "    Version    REG_DWORD    0x1e\n"
                     "    InstallDir_0    REG_SZ    C:\\Orlanix\n"
                     "    (Default)    REG_SZ    default\n"
                     "\n"
                     "HKEY_LOCAL_MACHINE\\Software\\Velmora\\Orlanix\\UpdateSettings\n");

    // With /s every key below is shown with its values. Velmora holds no values, so its header is
    // followed at once by an empty line, and each key's block ends with one.
    r = reg({"query", "HKLM\\Software\\Velmora", "/s"});
    EXPECT_EQ(r.out, "\nHKEY_LOCAL_MACHINE\\Software\\Velmora\n"
                     "\n"
                     "HKEY_LOCAL_MACHINE\\Software\\Velmora\\Orlanix\n"
                     "    Version    REG_DWORD    0x1e\n"
                     "    InstallDir_0    REG_SZ    C:\\Orlanix\n"
                     "    (Default)    REG_SZ    default\n"
                     "\n"
                     "HKEY_LOCAL_MACHINE\\Software\\Velmora\\Orlanix\\UpdateSettings\n"
                     "    UpdateInterval    REG_DWORD    0xe\n"
                     "\n");

    // Value names match without regard to case: "VERSION" finds Version, and the output shows the
    // name as it was stored.
    r = reg({"query", "HKLM\\Software\\Velmora\\Orlanix", "/v", "VERSION"});
    EXPECT_EQ(r.out, "\nHKEY_LOCAL_MACHINE\\Software\\Velmora\\Orlanix\n    Version    REG_DWORD    0x1e\n\n");

    // What the tool wrote is what the launcher reads.
    TRegistry sys;
    sys.RootKey = HKEY_LOCAL_MACHINE;
    // Read access is enough, so the launcher-side read does not need the hive to be writable.
    sys.Access = KEY_READ;
    ASSERT_TRUE(sys.OpenKey("Software\\Velmora\\Orlanix", false));
    EXPECT_EQ(sys.ReadInteger("Version"), 30);
    EXPECT_EQ(sys.ReadString("InstallDir_0"), "C:\\Orlanix");
}

TEST_F(RegToolTest, ErrorsNameTheProblemAndExitWith1)
{
    // Version already exists with 1, so the later add of 2 without /f has to be refused.
    regOk({"add", "HKCU\\Software\\Velmora\\Orlanix", "/v", "Version", "/t", "REG_DWORD", "/d", "1"});
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"query", "HKCU\\Software\\Missing"}, notFound},
        {{"query", "HKCU\\Software\\Velmora\\Orlanix", "/v", "LogsDir_0"}, notFound},
        {{"delete", "HKCU\\Software\\Missing", "/f"}, notFound},
        {{"query", "HKXX\\Software"},
         "ERROR: Invalid key name 'HKXX\\Software': unknown root 'HKXX' (use HKLM, HKCU, HKCR, HKU, HKCC or their "
         "long names such as HKEY_LOCAL_MACHINE).\n"},
        {{"add", "HKCU\\Software\\New", "/v", "x", "/t", "REG_WORD", "/d", "1"},
         "ERROR: Invalid type 'REG_WORD': use REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, "
         "REG_DWORD_LITTLE_ENDIAN, REG_DWORD_BIG_ENDIAN, REG_QWORD, REG_BINARY or REG_NONE.\n"},
        {{"add", "HKCU\\Software\\New", "/v", "x", "/t", "REG_DWORD", "/d", "12abc"},
         "ERROR: Invalid REG_DWORD data '12abc': give a number from 0 to 4294967295, in decimal or as 0x "
         "hexadecimal.\n"},
        {{"add", "HKCU\\Software\\New", "/v", "x", "/t", "REG_DWORD", "/d", "4294967296"},
         "ERROR: Invalid REG_DWORD data '4294967296': give a number from 0 to 4294967295, in decimal or as 0x "
         "hexadecimal.\n"},
        {{"add", "HKCU\\Software\\Velmora\\Orlanix", "/v", "Version", "/t", "REG_DWORD", "/d", "2"},
         "ERROR: Value Version exists; give /f to overwrite it (there is no terminal to ask).\n"},
        {{"frobnicate"},
         "ERROR: Invalid syntax: unknown operation 'frobnicate' (use QUERY, ADD, DELETE, COPY, IMPORT or "
         "EXPORT).\n"},
    };
    for (const auto &c : cases) {
        ProgramResult r = reg(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.err, c.err);
    }
    // Nothing of the refused commands happened.
    EXPECT_EQ(reg({"query", "HKCU\\Software\\New"}).exitCode, 1);
    EXPECT_EQ(reg({"query", "HKCU\\Software\\Velmora\\Orlanix", "/v", "Version"}).out,
              "\nHKEY_CURRENT_USER\\Software\\Velmora\\Orlanix\n    Version    REG_DWORD    0x1\n\n");
}

TEST_F(RegToolTest, HiveThatCannotBeUsedIsNamedWithTheReason)
{
    // The 4096 'g' bytes give a regular file that cannot be read as a hive.
    const std::string directory = dir + "/a-directory", garbage = file("garbage.db", std::string(4096, 'g'));
    const std::string foreign = dir + "/foreign.db";
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    // The foreign database case expects its message to end with regtest::foreignDatabaseReason.
    regtest::writeForeignDatabase(foreign);
    struct Case {
        std::string hive;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        // A mistyped path reads differently from a missing key.
        {dir + "/mistyped.db",
         {"query", "HKLM\\Software"},
         notFound + "Registry hive " + dir + "/mistyped.db: No such file or directory\n"},
        {directory,
         {"query", "HKLM\\Software"},
         "ERROR: The registry hive file is corrupt or not a registry hive.\nRegistry hive " + directory +
             ": Is a directory, not a hive file\n"},
        {directory,
         {"add", "HKLM\\Software", "/f"},
         "ERROR: The registry hive file is corrupt or not a registry hive.\nRegistry hive " + directory +
             ": Is a directory, not a hive file\n"},
        {garbage,
         {"query", "HKLM\\Software"},
         "ERROR: The registry hive file is corrupt or not a registry hive.\nRegistry hive " + garbage +
             ": file is not a database\n"},
        // The database's own message names what it failed on.
        {foreign,
         {"add", "HKLM\\Software\\New", "/f"},
         "ERROR: The registry could not read or write the hive file.\nRegistry hive " + foreign + ": " +
             regtest::foreignDatabaseReason + "\n"},
    };
    for (const auto &c : cases) {
        // The overwrite flag 1 replaces the previous case's path. The expected messages name
        // c.hive, so each case depends on reg opening HKLM from this file.
        setenv("BRENLOW_HKLM", c.hive.c_str(), 1);
        ProgramResult r = reg(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.hive;
        EXPECT_EQ(r.err, c.err);
    }
    // A query that failed on the garbage file left its 4096 bytes unchanged.
    EXPECT_EQ(readTextFile(garbage), std::string(4096, 'g'));
}

TEST_F(RegToolTest, DeleteValuesAndKeys)
{
    regOk({"add", "HKCU\\Software\\Velmora\\Orlanix\\Sub", "/v", "a", "/d", "1"});
    regOk({"add", "HKCU\\Software\\Velmora\\Orlanix", "/v", "b", "/d", "2"});
    regOk({"add", "HKCU\\Software\\Velmora\\Orlanix", "/v", "c", "/d", "3"});
    // Without /f the delete needs a confirmation that cannot be given, so it exits with 1 and b
    // stays until the next line.
    ProgramResult r = reg({"delete", "HKCU\\Software\\Velmora\\Orlanix", "/v", "b"});
    EXPECT_EQ(r.exitCode, 1) << "no terminal to confirm";
    // "B" removes value b, because value names are matched without regard to case.
    regOk({"delete", "HKCU\\Software\\Velmora\\Orlanix", "/v", "B", "/f"});
    EXPECT_EQ(reg({"query", "HKCU\\Software\\Velmora\\Orlanix", "/v", "b"}).exitCode, 1);
    // /va removes every value of Orlanix but keeps the subkey Sub along with Sub's value a.
    regOk({"delete", "HKCU\\Software\\Velmora\\Orlanix", "/va", "/f"});
    // No values left: the key lists its subkeys alone.
    EXPECT_EQ(reg({"query", "HKCU\\Software\\Velmora\\Orlanix"}).out,
              "\nHKEY_CURRENT_USER\\Software\\Velmora\\Orlanix\\Sub\n");
    // Deleting Velmora with /f takes the whole subtree with it, down to Orlanix\Sub.
    regOk({"delete", "HKCU\\Software\\Velmora", "/f"});
    EXPECT_EQ(reg({"query", "HKCU\\Software\\Velmora\\Orlanix\\Sub"}).err, notFound);
}

// CRLF line endings, a ';' comment line, escaped quotes and backslashes, and a hex value continued
// with a trailing backslash. It also holds hex(2) and hex(7) data, a second HKLM key and one HKCU
// key. The checks below read these values back through TRegistry and query.
const char *const sample = "Windows Registry Editor Version 5.00\r\n"
                           "\r\n"
                           "; installation state\r\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\Orlanix]\r\n"
                           "@=\"Orlanix \\\"main\\\"\"\r\n"
                           "\"InstallDir_0\"=\"C:\\\\Program Files\\\\Orlanix\"\r\n"
                           "\"Version\"=dword:0000000e\r\n"
                           "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
                           "  17,18,19,1a\r\n"
                           "\"Path\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\r\n"
                           "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
                           "\r\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\Orlanix\\UpdateSettings]\r\n"
                           "\"LastUpdate\"=dword:0000afc8\r\n"
                           "\r\n"
                           "[HKEY_CURRENT_USER\\Software\\Velmora\\Orlanix]\r\n"
                           "\"Version\"=dword:00000001\r\n";

TEST_F(RegToolTest, ImportExportRoundTrip)
{
    regOk({"import", file("sample.reg", sample)});

    TRegistry sys;
    sys.RootKey = HKEY_LOCAL_MACHINE;
    ASSERT_TRUE(sys.OpenKey("Software\\Velmora\\Orlanix", false));
    // ReadString("") reads the default value, with the \" escapes of the @= line removed.
    EXPECT_EQ(sys.ReadString(""), "Orlanix \"main\"");
    EXPECT_EQ(sys.ReadString("InstallDir_0"), "C:\\Program Files\\Orlanix");
    // dword:0000000e is hexadecimal, so 0xe gives 14.
    EXPECT_EQ(sys.ReadInteger("Version"), 14);
    // The hex(2) bytes come back typed REG_EXPAND_SZ and are shown as text, unexpanded.
    EXPECT_EQ(reg({"query", "HKLM\\Software\\Velmora\\Orlanix", "/v", "Path"}).out,
              "\nHKEY_LOCAL_MACHINE\\Software\\Velmora\\Orlanix\n    Path    REG_EXPAND_SZ    %TEMP%\n\n");
    // A REG_MULTI_SZ value is shown with \0 between its strings.
    EXPECT_EQ(reg({"query", "HKLM\\Software\\Velmora\\Orlanix", "/v", "List"}).out,
              "\nHKEY_LOCAL_MACHINE\\Software\\Velmora\\Orlanix\n    List    REG_MULTI_SZ    a\\0b\n\n");

    std::string exported = dir + "/exported.reg";
    regOk({"export", "HKLM\\Software\\Velmora", exported});
    // Velmora itself appears as an empty key block, and the HKCU key of the sample is left out.
    // The Blob line breaks after 0x15 where the sample broke after 0x16, so the exporter wraps at
    // its own width instead of keeping the input's line breaks.
    EXPECT_EQ(regtest::readRegExport(exported),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Velmora]\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\Orlanix]\n"
              "@=\"Orlanix \\\"main\\\"\"\n"
              "\"InstallDir_0\"=\"C:\\\\Program Files\\\\Orlanix\"\n"
              "\"Version\"=dword:0000000e\n"
              "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
              "  16,17,18,19,1a\n"
              "\"Path\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\n"
              "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\Orlanix\\UpdateSettings]\n"
              "\"LastUpdate\"=dword:0000afc8\n"
              "\n");

    // Exporting again over the file needs /y, and gives the same text after
    // a fresh import.
    EXPECT_EQ(reg({"export", "HKLM\\Software\\Velmora", exported}).exitCode, 1);
    // Removes the whole HKLM tree so that the import below rebuilds it only from the exported
    // file.
    regOk({"delete", "HKLM\\Software\\Velmora", "/f"});
    regOk({"import", exported});
    std::string again = dir + "/again.reg";
    regOk({"export", "HKLM\\Software\\Velmora", again});
    // Compares the raw files, so export, then import, then export again yields identical bytes.
    EXPECT_EQ(readTextFile(again), readTextFile(exported));
}

// Data that is no UTF-8 text comes back from an export byte for byte.
TEST_F(RegToolTest, ExportThenImportGivesTheSameBytes)
{
    using namespace std::string_literals;
    // The "s" literals keep their embedded and final NULs, so data.size() counts the terminators
    // and they are stored as part of the value. An empty shownAs means only the round trip is
    // checked, not how the export spells the value.
    struct Case {
        std::string name;
        DWORD type;
        std::string data;
        std::string shownAs; // how the export writes the value, up to its data
    } cases[] = {
        {"LineBreak", REG_SZ, "caf\xE9\r\nline two\0"s, "\"LineBreak\"=hex(1):"},
        {"Latin1", REG_SZ, "caf\xE9\0"s, "\"Latin1\"=hex(1):"},
        {"Utf8", REG_SZ, "caf\xC3\xA9\0"s, "\"Utf8\"=\"caf\xC3\xA9\"\n"},
        {"Expand", REG_EXPAND_SZ, "%TEMP%\\\xE9t\xE9\0"s, "\"Expand\"=hex(2):"},
        {"Multi", REG_MULTI_SZ, "a\xE9\0\xFF\xFE\0\0"s, "\"Multi\"=hex(7):"},
        // The bytes of an encoded surrogate are no UTF-8 either.
        {"Surrogate", REG_SZ, "\xED\xB3\xA9\0"s, "\"Surrogate\"=hex(1):"},
        {"N\xE9me", REG_SZ, "x\0"s, ""},
    };
    // The values are written through the API, not through reg add, so bytes that are not UTF-8
    // reach the hive unchanged.
    OpenedKeyForTest key("Software\\Bytes");
    for (const auto &c : cases)
        ASSERT_EQ(RegSetValueExA(key.get(), c.name.c_str(), 0, c.type, reinterpret_cast<const BYTE *>(c.data.data()),
                                 static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
    std::string exported = dir + "/bytes.reg";
    regOk({"export", "HKCU\\Software\\Bytes", exported});
    std::string text = regtest::readRegExport(exported);
    // Deleting the key before the import means that every value checked below must come from the
    // exported file.
    regOk({"delete", "HKCU\\Software\\Bytes", "/f"});
    regOk({"import", exported});
    for (const auto &c : cases) {
        // The Utf8 case must appear as quoted text, and each non-UTF-8 case must appear as hex(1),
        // hex(2) or hex(7).
        if (!c.shownAs.empty()) EXPECT_NE(text.find(c.shownAs), std::string::npos) << c.name << "\n" << text;
        DWORD type = 0;
        // The 64-byte buffer is larger than any case's data. size goes in as the capacity and
        // comes back as the stored byte count, so the resize keeps exactly the stored bytes,
        // including their NULs.
        std::string data(64, '\0');
        DWORD size = static_cast<DWORD>(data.size());
        // The handle opened before the delete names the removed key, so the key is opened anew
        // after the import.
        OpenedKeyForTest again("Software\\Bytes");
        ASSERT_EQ(RegQueryValueExA(again.get(), c.name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(data.data()),
                                   &size),
                  ERROR_SUCCESS)
            << c.name;
        data.resize(size);
        EXPECT_EQ(type, c.type) << c.name;
        // Type and bytes must both match exactly, so the Latin1 0xE9 byte and a trailing NUL count
        // in the comparison.
        EXPECT_EQ(data, c.data) << c.name;
    }
    std::string twice = dir + "/twice.reg";
    regOk({"export", "HKCU\\Software\\Bytes", twice});
    // A second export of the reimported key gives the same file, byte for byte.
    EXPECT_EQ(readTextFile(twice), readTextFile(exported));
}

TEST_F(RegToolTest, ImportDeletesAndAcceptsRegedit4)
{
    regOk({"import", file("sample.reg", sample)});
    // "[-...]" deletes a key with its subkeys, and "Version"=- deletes one value. Under the
    // REGEDIT4 header the hex(2) bytes stand for one byte per character, so query shows 41,42,00
    // as AB.
    regOk({"import", file("remove.reg", "REGEDIT4\n"
                                        "[-HKEY_LOCAL_MACHINE\\Software\\Velmora\\Orlanix\\UpdateSettings]\n"
                                        "[HKEY_LOCAL_MACHINE\\Software\\Velmora\\Orlanix]\n"
                                        "\"Version\"=-\n"
                                        "\"Raw\"=hex(2):41,42,00\n")});
    EXPECT_EQ(reg({"query", "HKLM\\Software\\Velmora\\Orlanix\\UpdateSettings"}).exitCode, 1);
    EXPECT_EQ(reg({"query", "HKLM\\Software\\Velmora\\Orlanix", "/v", "Version"}).exitCode, 1);
    EXPECT_EQ(reg({"query", "HKLM\\Software\\Velmora\\Orlanix", "/v", "Raw"}).out,
              "\nHKEY_LOCAL_MACHINE\\Software\\Velmora\\Orlanix\n    Raw    REG_EXPAND_SZ    AB\n\n");
}

// The export of HKCU\Software\Good holding "a"="1" and then `values`.
std::string goodKeyExport(const std::string &values)
{
    // With values empty the expected export holds only "a"="1", followed by the blank line that
    // ends the key block.
    return "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Good]\n\"a\"=\"1\"\n" + values + "\n";
}

TEST_F(RegToolTest, UnacceptedLinesAreSkippedNamedAndTheRestImported)
{
    const std::string after = "\"z\"=\"2\"\n";
    // A short alias so that the table rows line up. Cases where the following line is lost expect
    // "" instead.
    const std::string &z = after;
    struct Case {
        std::string text;     // line 4 of the file, followed by `after` on line 5
        std::string problem;  // what standard error says of the line skipped
        std::string imported; // the values after "a" that the key holds then
    } cases[] = {
        {"#comment\n", "line 4: unrecognised line '#comment'.", z},
        {"\"v\"=dword:12345678900\n", "line 4: bad dword data 'dword:12345678900'", z},
        {"\"v\"=dword:xyz\n", "line 4: bad dword data 'dword:xyz'", z},
        {"\"v\"=\"a\\q\"\n", "line 4: unknown escape '\\q'", z},
        {"\"v\"=hex:01,zz\n", "line 4: bad hex byte 'zz'", z},
        {"\"v\"=\"open\n", "line 4: a quoted text has no closing quote.", z},
        {"\"v\"=qword:1\n", "line 4: unrecognised value data 'qword:1'.", z},
        {"\"v\"=hex(zz):01\n", "line 4: bad value type 'hex(zz)'", z},
        {"v=1\n", "line 4: unrecognised line 'v=1'.", z},
        // The values of a key line that is skipped go nowhere.
        {"[ HKEY_CURRENT_USER\\Software\\Good]\n", "line 4: Invalid key name ' HKEY_CURRENT_USER\\Software\\Good'", ""},
        {"[HKEY_NOWHERE\\Software]\n", "line 5: a value must follow a key line", ""},
        {"[HKEY_CURRENT_USER\\Software\\Orlanix\n", "line 4: a key line must end with ']'.", ""},
        // Nor do those after a key deleted.
        {"[-HKEY_CURRENT_USER\\Software\\Other]\n", "line 5: a value must follow a key line", ""},
    };
    // Lines that are skipped are warnings, so every case still exits with 0 and reports success.
    // The export then shows which of the later values survived.
    for (const auto &c : cases) {
        GoodImport done = importIntoGood(c.text + after);
        const ProgramResult &r = done.result;
        EXPECT_EQ(r.exitCode, 0) << c.text << r.err;
        EXPECT_EQ(r.out, "The operation completed successfully.\n");
        // Standard error must name the imported file and the problem; other warnings may come with
        // it.
        EXPECT_NE(r.err.find("WARNING: " + done.path + ": " + c.problem), std::string::npos) << c.text << r.err;
        EXPECT_EQ(done.exported, goodKeyExport(c.imported)) << c.text;
    }
}

// Each case fills the file from its fourth line on, and the first three lines import "a"="1" into
// HKCU\Software\Good.
TEST_F(RegToolTest, HexDataContinuesAsOnWindows)
{
    struct Case {
        std::string text;    // from line 4 to the end of the file
        std::string skipped; // the line reported skipped, if any
        std::string values;  // the values after "a" that the key holds then
    } cases[] = {
        {"\"v\"=hex:01,02,\\ ;comment\n  03\n\"z\"=\"2\"\n", "", "\"v\"=hex:01,02,03\n\"z\"=\"2\"\n"},
        {"\"v\"=hex:01,\\\n\n\n  02 ; two\n\"z\"=\"2\"\n", "", "\"v\"=hex:01,02\n\"z\"=\"2\"\n"},
        {"\"v\"=hex:01,02,\\", "", "\"v\"=hex:01,02\n"},
        {"\"v\"=hex:01,02,\\\n\n", "", "\"v\"=hex:01,02\n"},
        {"\"v\"=hex:01,\\\n  ,02\n\"z\"=\"2\"\n", "line 4:", "\"z\"=\"2\"\n"},
        {"\"v\"=hex:01,\\\n\\\n  02\n\"z\"=\"2\"\n", "line 4:", "\"z\"=\"2\"\n"},
        // The lines of a refused value are not read as lines of their own.
        {"\"v\"=hex(zz):01,\\\n  \"w\"=\"x\"\n\"z\"=\"2\"\n", "line 4: bad value type", "\"z\"=\"2\"\n"},
    };
    for (const auto &c : cases) {
        GoodImport done = importIntoGood(c.text);
        const ProgramResult &r = done.result;
        EXPECT_EQ(r.exitCode, 0) << c.text << r.err;
        if (c.skipped.empty())
            EXPECT_EQ(r.err, "") << c.text;
        else
            EXPECT_NE(r.err.find("WARNING: " + done.path + ": " + c.skipped), std::string::npos) << c.text << r.err;
        EXPECT_EQ(r.err.find("line 5"), std::string::npos) << c.text << r.err;
        // The third and fourth cases show that a file ending right after the backslash, or after
        // blank lines, still keeps the bytes read so far.
        EXPECT_EQ(done.exported, goodKeyExport(c.values)) << c.text;
    }
}

TEST_F(RegToolTest, HeaderLineAsWindowsReadsIt)
{
    // Every case puts its header in front of this body, so whether "a" exists afterwards shows
    // whether the import ran.
    const std::string body = "[HKEY_CURRENT_USER\\Software\\Good]\n\"a\"=\"1\"\n";
    struct Case {
        std::string header;
        bool accepted;
    } cases[] = {
        {"Windows Registry Editor Version 5.00\n", true},
        {"Windows Registry Editor Version 5.00 and more\n", true},
        {"REGEDIT4\n", true},
        {"REGEDIT4 and more\n", true},
        {"  REGEDIT4\r\n", true},
        {"\nREGEDIT4\n", false},
        {"\r\nWindows Registry Editor Version 5.00\r\n", false},
        {"REGEDIT5\n", false},
        {"REGEDIT3\n", false},
        {"Windows Registry Editor Version 4.00\n", false},
        {"; REGEDIT4\n", false},
        {"", false},
    };
    for (const auto &c : cases) {
        std::string path = file("head.reg", c.header + body);
        ProgramResult r = reg({"import", path});
        // Runs in both branches: it proves the value is there after an accepted header and absent
        // after a refused one.
        ProgramResult query = reg({"query", "HKCU\\Software\\Good", "/v", "a"});
        if (c.accepted) {
            EXPECT_EQ(r.exitCode, 0) << c.header << r.err;
            EXPECT_EQ(query.out, "\nHKEY_CURRENT_USER\\Software\\Good\n    a    REG_SZ    1\n\n") << c.header;
            // Removes Good so that the next case, accepted or refused, starts without the value.
            regOk({"delete", "HKCU\\Software\\Good", "/f"});
        } else {
            EXPECT_EQ(r.exitCode, 1) << c.header;
            // A refused header fails the whole file with exit code 1, unlike a bad later line,
            // which is only skipped with a warning.
            EXPECT_NE(r.err.find("line 1: the file does not begin with"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("Nothing was imported."), std::string::npos) << r.err;
            EXPECT_EQ(query.exitCode, 1) << c.header;
        }
    }
}

// Where a key named below each root is kept, and how it is shown.
TEST_F(RegToolTest, RootsStandForKeysWhereWindowsKeepsThem)
{
    // This is the HKEY_USERS name that the tool maps to the current user's hive, as the HKU case
    // below shows.
    const std::string sid = "S-1-5-21-0-0-0-" + std::to_string(getuid());
    // A class the user registered for himself takes the values written to
    // it; new keys go to the machine's classes.
    regOk({"add", "HKCU\\Software\\Classes\\.mine", "/f"});
    // hive and path give the raw location, which is checked through the API; shown is the name
    // query prints.
    struct Case {
        std::string named; // on the command line
        HKEY hive;
        std::string path;  // in the hive
        std::string shown; // as query shows it
    } cases[] = {
        {"HKCR\\.brenlowtest", HKEY_LOCAL_MACHINE, "Software\\Classes\\.brenlowtest", "HKEY_CLASSES_ROOT\\.brenlowtest"},
        {"HKEY_CLASSES_ROOT\\.mine", HKEY_CURRENT_USER, "Software\\Classes\\.mine", "HKEY_CLASSES_ROOT\\.mine"},
        {"HKCC\\Software\\Fonts", HKEY_LOCAL_MACHINE,
         "SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts",
         "HKEY_CURRENT_CONFIG\\Software\\Fonts"},
        {"HKU\\" + sid + "\\Software\\Mine", HKEY_CURRENT_USER, "Software\\Mine",
         "HKEY_USERS\\" + sid + "\\Software\\Mine"},
        {"HKEY_USERS\\.default\\Software\\Any", HKEY_LOCAL_MACHINE, ".DEFAULT\\Software\\Any",
         "HKEY_USERS\\.DEFAULT\\Software\\Any"},
    };
    for (const auto &c : cases) {
        // The data is the name exactly as typed, so reading it from the raw location proves that
        // this name wrote it there.
        regOk({"add", c.named, "/v", "where", "/d", c.named, "/f"});
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(c.hive, c.path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS) << c.named;
        // Zeroed, so std::string(data) stops at the stored terminator even if the value is shorter
        // than the buffer.
        char data[256] = {};
        DWORD size = sizeof data;
        EXPECT_EQ(RegQueryValueExA(key, "where", nullptr, nullptr, reinterpret_cast<BYTE *>(data), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(std::string(data), c.named);
        RegCloseKey(key);
        // query prints the long root name, and ".default" is shown as ".DEFAULT".
        EXPECT_EQ(reg({"query", c.named}).out, "\n" + c.shown + "\n    where    REG_SZ    " + c.named + "\n\n");
    }
    // The other hive holds none of them.
    EXPECT_EQ(reg({"query", "HKCU\\Software\\Classes\\.brenlowtest"}).exitCode, 1);
    EXPECT_EQ(reg({"query", "HKLM\\Software\\Classes\\.mine"}).exitCode, 1);

    // Exported under the root it was named with, and imported back there.
    std::string exported = dir + "/classes.reg";
    // The export keeps the root as named, HKEY_CLASSES_ROOT, and its data shows the short name
    // because add stored the name as typed.
    regOk({"export", "HKCR\\.brenlowtest", exported});
    EXPECT_EQ(regtest::readRegExport(exported),
              "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\.brenlowtest]\n"
              "\"where\"=\"HKCR\\\\.brenlowtest\"\n\n");
    // The import of "[HKEY_CLASSES_ROOT\.brenlowtest]" recreates the key under the machine's
    // classes, since the user's classes hold no such key.
    regOk({"delete", "HKCR\\.brenlowtest", "/f"});
    regOk({"import", exported});
    EXPECT_EQ(reg({"query", "HKLM\\Software\\Classes\\.brenlowtest", "/v", "where"}).exitCode, 0);

    // Deleting a root is refused with its long name, even when it is typed short, and a bare HKU
    // is refused because it names no user's key.
    struct Refused {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{"query", "HKU\\S-1-5-21-0-0-0-99999\\Software"}, notFound},
        {{"query", "HKU"}, "ERROR: Invalid key name 'HKU': name a user's key below HKEY_USERS (HKEY_USERS\\" + sid +
                               " or HKEY_USERS\\.DEFAULT).\n"},
        {{"delete", "HKCR", "/f"}, "ERROR: Invalid key name 'HKEY_CLASSES_ROOT': a root key cannot be deleted.\n"},
        {{"delete", "HKCC", "/f"}, "ERROR: Invalid key name 'HKEY_CURRENT_CONFIG': a root key cannot be deleted.\n"},
    };
    for (const auto &c : refused) {
        ProgramResult r = reg(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args[1];
        EXPECT_EQ(r.err, c.err);
    }
    // Querying HKLM\Software\Classes still succeeds, so the HKCR delete that was refused took
    // nothing with it.
    EXPECT_EQ(reg({"query", "HKLM\\Software\\Classes"}).exitCode, 0) << "HKCR itself was not deleted";
}

// Windows 3.1's format: "REGEDIT", then "HKEY_CLASSES_ROOT\key = text" lines.
TEST_F(RegToolTest, RegeditAloneReadsTheVersion3Format)
{
    // Creating the key under the user's classes first makes the version 3 "mine" line write there
    // instead of to the machine.
    regOk({"add", "HKCU\\Software\\Classes\\mine", "/f"});
    // Only lines starting with HKEY_CLASSES_ROOT count. Text after the first " = " is taken as
    // written, including a later " = " and backslashes. A line without " = " only creates the key.
    regOk({"import", file("v3.reg", "REGEDIT\n"
                                     "This line and those not starting with HKEY_CLASSES_ROOT are comments.\n"
                                     "HKEY_CLASSES_ROOT\\.txt = txtfile\n"
                                     "HKEY_CLASSES_ROOT\\txtfile\\shell\\open\\command = notepad.exe \"%1\" = \\q\n"
                                     "HKEY_CLASSES_ROOT\\nodata\n"
                                     "HKEY_CLASSES_ROOT\\mine = the user's\n"
                                     "[HKEY_CURRENT_USER\\Software\\Good]\n"
                                     "\"a\"=\"1\"\n")});
    struct Case {
        std::string key;
        std::string query; // its default value as query shows it
    } cases[] = {
        {"HKLM\\Software\\Classes\\.txt", "    (Default)    REG_SZ    txtfile\n"},
        {"HKLM\\Software\\Classes\\txtfile\\shell\\open\\command",
         "    (Default)    REG_SZ    notepad.exe \"%1\" = \\q\n"},
        {"HKLM\\Software\\Classes\\nodata", "    (Default)    REG_SZ    (value not set)\n"},
        {"HKCU\\Software\\Classes\\mine", "    (Default)    REG_SZ    the user's\n"},
    };
    for (const auto &c : cases) {
        // /ve queries the default value. The key made from the line without " = " shows it as
        // (value not set).
        ProgramResult r = reg({"query", c.key, "/ve"});
        EXPECT_EQ(r.exitCode, 0) << c.key << r.err;
        EXPECT_NE(r.out.find(c.query), std::string::npos) << c.key << r.out;
    }
    // The "mine" line went only to the user's classes, as set up above.
    EXPECT_EQ(reg({"query", "HKLM\\Software\\Classes\\mine"}).exitCode, 1);
    EXPECT_EQ(reg({"query", "HKCU\\Software\\Good"}).exitCode, 1) << "a version 3 file has no [key] lines";
}

TEST_F(RegToolTest, RootWithTrailingBackslashIsRefused)
{
    // A root followed by one or more backslashes is refused with exit code 1, while a deeper key
    // with a trailing backslash is accepted.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"add", "HKCU\\", "/v", "Value1", "/d", "foo", "/f"}, 1},
        {{"add", "HKEY_CURRENT_USER\\\\", "/v", "Value1", "/d", "foo", "/f"}, 1},
        {{"add", "HKLM\\", "/ve", "/d", "foo", "/f"}, 1},
        {{"query", "HKCU\\"}, 1},
        {{"add", "HKCU\\Software\\Good\\", "/v", "Value1", "/d", "foo", "/f"}, 0},
    };
    for (const auto &c : cases) {
        ProgramResult r = reg(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << r.err;
        if (c.exitCode) {
            // The message echoes the argument exactly as typed, backslashes included.
            EXPECT_NE(r.err.find("ERROR: Invalid key name '" + c.args[1] + "'"), std::string::npos) << r.err;
        }
    }
    // Nothing went into the roots; the key below one took its value.
    EXPECT_EQ(reg({"query", "HKCU", "/v", "Value1"}).exitCode, 1);
    // Even the HKLM default value, which the third case tried to set, does not hold foo.
    EXPECT_EQ(reg({"query", "HKLM", "/ve"}).out.find("foo"), std::string::npos);
    EXPECT_EQ(reg({"query", "HKCU\\Software\\Good", "/v", "Value1"}).out,
              "\nHKEY_CURRENT_USER\\Software\\Good\n    Value1    REG_SZ    foo\n\n");
}

TEST_F(RegToolTest, AnExistingFileOrASecondSlashIsAPathNotASwitch)
{
    const std::string text = "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Good]\n\"a\"=\"1\"\n";
    // The path under dir holds more than one slash, so it is read as a file name and not as a
    // switch.
    regOk({"import", file("t.reg", text)}); // a second slash
    EXPECT_EQ(reg({"query", "HKCU\\Software\\Good", "/v", "a"}).exitCode, 0);
    regOk({"delete", "HKCU\\Software\\Good", "/f"});

    // An unknown switch that names nothing stays a switch.
    ProgramResult r = reg({"import", "/nosuchfile.reg"});
    // The argument has a single leading slash and names nothing that exists, so it stays an
    // unknown switch.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("has no option '/nosuchfile.reg'"), std::string::npos) << r.err;

    // A one-level absolute path that exists is a file name, as /t.reg is.
    r = reg({"import", "/dev"});
    // /dev exists, so it is taken as a file name and fails for another reason, not as an unknown
    // option.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.find("has no option"), std::string::npos) << r.err;
    // Writing a file directly in / needs write access there; without it the rest of the test is
    // skipped.
    if (access("/", W_OK) != 0) GTEST_SKIP() << "importing a file in / needs root";
    // The process id keeps names apart between concurrent runs.
    std::string top = "/reg-tool-test-" + std::to_string(getpid()) + ".reg";
    writeTextFile(top, text);
    r = reg({"import", top});
    // Removed right after the run, before any check, so nothing is left behind in /.
    std::remove(top.c_str());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(reg({"query", "HKCU\\Software\\Good", "/v", "a"}).exitCode, 0);
}

TEST_F(RegToolTest, HelpPrintsUsageAndExits0)
{
    // All four spellings, including upper-case -H, print the general usage on standard output and
    // exit with 0.
    for (const char *help : {"/?", "-?", "/h", "-H"}) {
        ProgramResult r = reg({help});
        EXPECT_EQ(r.exitCode, 0) << help;
        // rfind(x, 0) == 0 tests that the output begins with x.
        EXPECT_EQ(r.out.rfind("REG Operation [Parameter List]\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("REG EXPORT KeyName FileName [/y]\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // Operation names are matched without regard to case, as QUERY and copy show.
    struct Case {
        std::string operation;
        std::string first;
    } cases[] = {
        {"QUERY", "REG QUERY KeyName [/v [ValueName] | /ve] [/s] [/f Data [/k] [/d] [/c] [/e]] [/t Type] [/z] "
                  "[/se Separator]\n"},
        {"copy", "REG COPY KeyName1 KeyName2 [/s] [/f]\n"},
        {"add", "REG ADD KeyName [/v ValueName | /ve] [/t Type] [/s Separator] [/d Data] [/f]\n"},
        {"delete", "REG DELETE KeyName [/v ValueName | /ve | /va] [/f]\n"},
        {"import", "REG IMPORT FileName\n"},
        {"export", "REG EXPORT KeyName FileName [/y]\n"},
    };
    for (const auto &c : cases) {
        for (const char *help : {"/?", "-?", "/h"}) {
            ProgramResult r = reg({c.operation, help});
            EXPECT_EQ(r.exitCode, 0) << c.operation << " " << help << r.err;
            EXPECT_EQ(r.out.rfind(c.first, 0), 0u) << r.out;
            // Help for one operation prints only that operation's usage, not the general text.
            EXPECT_EQ(r.out.find("REG Operation"), std::string::npos) << "only the operation's usage: " << r.out;
        }
    }
    // No arguments at all is an error: exit code 1, nothing on standard output, and a hint to REG
    // /? on standard error.
    ProgramResult r = reg({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERROR: Invalid syntax: no operation given.\nType \"REG /?\" for usage.\n");
}

TEST_F(RegToolTest, ImportIntoAReadOnlyHiveChangesNeitherHive)
{
    // A known value before the import lets the test prove that the refused import did not
    // overwrite it.
    regOk({"add", "HKLM\\Software\\Velmora\\Orlanix", "/v", "Version", "/t", "REG_DWORD", "/d", "1"});
    // With the machine hive read-only, the sample's HKLM keys cannot be written, so the whole
    // import is refused.
    setenv("BRENLOW_HKLM_READONLY", "1", 1);
    ProgramResult r = reg({"import", file("sample.reg", sample)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Access is denied. Nothing was imported."), std::string::npos) << r.err;
    // Unset before the checks so that the later queries run without the read-only setting.
    unsetenv("BRENLOW_HKLM_READONLY");
    EXPECT_EQ(reg({"query", "HKLM\\Software\\Velmora\\Orlanix", "/v", "Version"}).out,
              "\nHKEY_LOCAL_MACHINE\\Software\\Velmora\\Orlanix\n    Version    REG_DWORD    0x1\n\n");
    // The sample's HKCU key is absent as well, so the part that could have been written was undone
    // with the rest.
    EXPECT_EQ(reg({"query", "HKCU\\Software\\Velmora\\Orlanix"}).exitCode, 1)
        << "the user hive's part of the file was rolled back too";
}

} // namespace
