// The Windows side of the platform layer: the VCL's part written over the
// system's calls, and the system's calls where the launcher relies on their
// exact results.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/datetime.h"
#include "platform/errors.h"
#include "platform/exclusive_file.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/params.h"
#include "platform/paths.h"
#include "platform/running_programs.h"
#include "platform/stringtable.h"
#include "tests/win32/win32_support.h"

TEST(Win32Errors, SystemTextsComeWithoutLineBreakAndUnknownCodesHaveNone)
{
    const std::string text = SysErrorMessage(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text, SysErrorMessage(ERROR_ACCESS_DENIED));
    // A code the system has no text for gives an empty string, not a placeholder such as a number.
    EXPECT_EQ(SysErrorMessage(0x2FFFFFFF), "");
    EXPECT_EQ(Win32ErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Win32ErrorFromErrno(EACCES), ERROR_ACCESS_DENIED);
}

TEST(Win32StringTable, EntriesComeFromTheResourceScript)
{
    // LoadStr reads the table of the user's display language, so the English texts below can only
    // be checked under an English display.
    if (PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_ENGLISH)
        GTEST_SKIP() << "the display language is not English";
    EXPECT_EQ(LoadStr(2), "Error initializing Orlanix.");
    EXPECT_EQ(LoadStr(10), "<unknown>");
    // The escape \n of the script is a line break in the text.
    EXPECT_EQ(LoadStr(12), "It appears you are running Orlanix for the first time.\nThe program will create your "
                           "personal settings.\nClick OK to proceed.");
    // An id with no entry in the table gives an empty string.
    EXPECT_EQ(LoadStr(999), "");
}

// The resource loader picks the table of the user's display language; the
// log keeps the English text. CTest runs this once more with Wine's display
// language German (LANG=de_DE.UTF-8); in any other language it skips.
TEST(Win32StringTable, GermanDisplayLanguageReadsTheGermanTable)
{
    if (PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_GERMAN) GTEST_SKIP() << "the display language is not German";
    EXPECT_EQ(LoadStr(2), "Fehler beim Initialisieren von Orlanix.");
    EXPECT_EQ(LoadStr(102), "Fehler");
    EXPECT_EQ(LoadStr(103), "Warnung");
    // EnglishText maps a translated entry back to its English text. The German and English tables
    // must therefore keep matching ids.
    EXPECT_EQ(EnglishText(LoadStr(2)), "Error initializing Orlanix.");
    EXPECT_EQ(EnglishText(LoadStr(102)), "Error");
    // A text that is no entry of either table passes through unchanged.
    EXPECT_EQ(EnglishText("not an entry"), "not an entry");
}

TEST(Win32Paths, LauncherPathsAreHostPathsAndParentsKeepRoots)
{
    EXPECT_EQ(toHostPath("C:\\a\\b.txt"), "C:\\a\\b.txt");
    const struct {
        const char *path;
        const char *parent;
    } cases[] = {
        {"C:\\a\\b\\c", "C:\\a\\b"}, {"C:\\a\\b\\", "C:\\a"}, {"C:\\a", "C:\\"}, {"C:\\", "C:\\"}, {"name", "."},
        {"Z:/opt/x", "Z:/opt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hostParentDirectory(c.path), c.parent) << c.path;
}

TEST(Win32Params, ProgramPathIsTheRunningExecutableAndParametersCanBeSet)
{
    const std::string self = ParamStr(0);
    EXPECT_EQ(self.substr(self.size() - 4), ".exe");
    EXPECT_TRUE(FileExists(self));
    // SetParams replaces the argument list that ParamCount and ParamStr report from then on.
    SetParams({"-q", "--", "two words", "x"});
    EXPECT_EQ(ParamCount(), 4);
    EXPECT_EQ(ParamStr(3), "two words");
    // An index past ParamCount gives an empty string rather than failing.
    EXPECT_EQ(ParamStr(5), "");
    // Only arguments with a space are quoted when the line is rebuilt: "two words" gets quotes,
    // "-q" and "x" stay bare.
    EXPECT_EQ(CommandLineText(), "-q -- \"two words\" x");
}

TEST(Win32Files, DirectoriesRenamesDeletesAndTheirCodes)
{
    WinScratchDir dir;
    const std::string deep = dir / "a\\b\\c";
    ASSERT_TRUE(ForceDirectories(deep + "\\"));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_FALSE(FileExists(deep));
    EXPECT_TRUE(ForceDirectories(deep)) << "an existing directory is success";
    // Unlike ForceDirectories, CreateDir makes no missing parents. Its failure leaves the system's
    // code in GetLastError.
    EXPECT_FALSE(CreateDir(dir / "missing\\child"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    writeFileText(dir / "one.txt", "1");
    writeFileText(dir / "two.txt", "2");
    // RenameFile does not replace an existing target, and the target keeps its contents.
    EXPECT_FALSE(RenameFile(dir / "one.txt", dir / "two.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(readFileText(dir / "two.txt"), "2");
    // A rename can also move a file into another directory.
    EXPECT_TRUE(RenameFile(dir / "one.txt", dir / "a\\moved.txt"));
    EXPECT_TRUE(FileExists(dir / "a\\moved.txt"));
    EXPECT_TRUE(DeleteFile(dir / "two.txt"));
    EXPECT_FALSE(DeleteFile(dir / "two.txt"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Win32Files, SearchesPassOverDirectoriesUnlessAskedAndTellMissingPaths)
{
    WinScratchDir dir;
    writeFileText(dir / "x.txt", "x");
    writeFileText(dir / "y.log", "yy");
    ASSERT_TRUE(CreateDir(dir / "sub"));

    std::vector<std::string> files;
    TSearchRec rec;
    // Leaving faDirectory out of the mask keeps "sub" out of the list. The loop ends on FindNext's
    // first nonzero result.
    for (int r = FindFirst(dir / "*.*", faAnyFile & ~faDirectory, rec); r == 0; r = FindNext(rec)) {
        files.push_back(rec.Name);
        EXPECT_EQ(rec.Attr & faDirectory, 0);
    }
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    FindClose(rec);
    // The order in which entries come is not fixed, so the names are sorted before comparing.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"x.txt", "y.log"}));

    TSearchRec one;
    ASSERT_EQ(FindFirst(dir / "*.log", faAnyFile, one), 0);
    EXPECT_EQ(one.Name, "y.log");
    EXPECT_EQ(one.Size, 2);
    FindClose(one);
    FindClose(one); // twice is safe

    TSearchRec none;
    // FindFirst returns the system's error code. The code tells "nothing matched" apart from "the
    // directory is missing".
    EXPECT_EQ(FindFirst(dir / "*.none", faAnyFile, none), static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirst(dir / "missing\\*.*", faAnyFile, none), static_cast<int>(ERROR_PATH_NOT_FOUND));
    FindClose(none);
}

TEST(Win32Files, CurrentDirectoryAndCopies)
{
    WinScratchDir dir;
    char before[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof before, before), 0u);
    ASSERT_TRUE(SetCurrentDir(dir.path()));
    writeFileText("here.txt", "here");
    EXPECT_TRUE(FileExists(dir / "here.txt"));
    EXPECT_FALSE(SetCurrentDir(dir / "missing"));
    // The old current directory is restored before the scratch directory goes away, so it is not
    // left as the process's current directory.
    EXPECT_TRUE(SetCurrentDirectoryA(before));

    // With fail-if-exists set, copying a file onto itself fails with ERROR_FILE_EXISTS.
    EXPECT_FALSE(CopyFileA((dir / "here.txt").c_str(), (dir / "here.txt").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(CopyFileA((dir / "here.txt").c_str(), (dir / "copy.txt").c_str(), TRUE));
    EXPECT_EQ(readFileText(dir / "copy.txt"), "here");
}

TEST(Win32ExclusiveFile, OneWriterAtATimeAndNothingCutByTheSecond)
{
    WinScratchDir dir;
    const std::string path = dir / "Brenlow.txt";
    writeFileText(path, "old contents");
    ExclusiveFile first;
    ASSERT_TRUE(first.open(path));
    ASSERT_TRUE(first.write("new", 3));
    ExclusiveFile second;
    // While the first writer holds the file, a second open fails with a sharing violation.
    EXPECT_FALSE(second.open(path));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    first.close();
    // "new" replaced all 12 bytes of "old contents". Opening truncates, and the failed second open
    // cut nothing.
    EXPECT_EQ(readFileText(path), "new");

    ASSERT_TRUE(second.open(path)) << "free again once the first is closed";
    second.close();
    EXPECT_EQ(readFileText(path), "") << "and emptied by the new writer";

    // A text file of Windows: Notepad shows the lines as lines.
    ASSERT_TRUE(second.open(path));
    const std::string lines = "one\ntwo\n\nthree";
    ASSERT_TRUE(second.write(lines.data(), lines.size()));
    second.close();
    // Writing turns each \n into \r\n: these 14 bytes become 17 on disk.
    EXPECT_EQ(readFileText(path), "one\r\ntwo\r\n\r\nthree");

    ASSERT_TRUE(CreateDir(dir / "adir"));
    // A directory cannot be opened as the file and gives ERROR_ACCESS_DENIED.
    EXPECT_FALSE(second.open(dir / "adir"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Win32ExclusiveFile, ASecondNameOfAnotherFileIsRefusedAndNotCut)
{
    WinScratchDir dir;
    const std::string precious = dir / "precious.txt";
    writeFileText(precious, "keep me\n");
    const std::string path = dir / "Brenlow.txt";
    ASSERT_TRUE(CreateHardLinkA(path.c_str(), precious.c_str(), nullptr));

    ExclusiveFile file;
    // A path that is a hard link to another file is refused before anything is truncated. The
    // reason is kept in refusal().
    EXPECT_FALSE(file.open(path));
    EXPECT_EQ(file.refusal(), "a file with more than one name");
    EXPECT_EQ(readFileText(precious), "keep me\n");

    ASSERT_TRUE(DeleteFile(path));
    // Once the extra name is deleted, the path is new, and open creates it. A successful open
    // leaves refusal() empty.
    EXPECT_TRUE(file.open(path));
    EXPECT_TRUE(file.refusal().empty());
}

TEST(Win32RunningPrograms, AProgramIsSeenInItsDirectoryWhileItRuns)
{
    WinScratchDir dir;
    ASSERT_TRUE(CreateDir(dir / "copy"));
    copyFileOrThrow(binDir() + "\\Orlanix.exe", dir / "copy\\Orlanix.exe");
    // The directory is passed with its trailing backslash.
    EXPECT_FALSE(isProgramRunningFrom(dir / "copy\\"));
    Child running(dir / "copy\\Orlanix.exe", {"--sleep-ms", "20000", "--no-logs"});
    bool seen = false;
    // The child starts asynchronously, so the check is polled up to 100 times 50 ms, about 5 s.
    for (int i = 0; i < 100 && !seen; ++i) {
        seen = isProgramRunningFrom(dir / "copy\\");
        if (!seen) Sleep(50);
    }
    EXPECT_TRUE(seen);
    // A parent of the program's directory does not count; only the directory the program lies in
    // does.
    EXPECT_FALSE(isProgramRunningFrom(dir.path() + "\\")) << "only the directory the program lies in";
    running.kill();
    EXPECT_FALSE(isProgramRunningFrom(dir / "copy\\"));
}

TEST(Win32Folders, TemporaryPathEndsWithBackslashAndDocumentsFolderExists)
{
    char temp[MAX_PATH];
    // The returned length excludes the terminator, so temp[length - 1] is the last character.
    const DWORD length = GetTempPathA(sizeof temp, temp);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(temp[length - 1], '\\');
    EXPECT_TRUE(DirectoryExists(temp));
    char small[2];
    // A buffer too small makes GetTempPathA return the size it needs, not a truncated path.
    EXPECT_GT(GetTempPathA(sizeof small, small), sizeof small) << "the size needed";

    char documents[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents), S_OK);
    // The documents path must be longer than a bare drive root such as "C:\".
    EXPECT_GT(std::string(documents).size(), 3u);
}

TEST(Win32Dates, DayNumbersAndTheLocaleTexts)
{
    std::tm leapDay{};
    leapDay.tm_year = 124;
    leapDay.tm_mon = 1;
    leapDay.tm_mday = 29;
    leapDay.tm_hour = 18;
    // Day numbers count from 30 December 1899. tm_year 124 with tm_mon 1 is February 2024, and 29
    // February 2024 is day 45351; 18:00 adds 0.75 of a day.
    EXPECT_DOUBLE_EQ(EncodeDateTime(leapDay), 45351.75);
    const std::tm back = DecodeDateTime(45351.75);
    EXPECT_EQ(back.tm_year, 124);
    EXPECT_EQ(back.tm_mon, 1);
    EXPECT_EQ(back.tm_mday, 29);
    EXPECT_EQ(back.tm_hour, 18);
    EXPECT_EQ(back.tm_wday, 4); // a Thursday
    // tm_yday counts from zero: 31 days of January plus 28 gives 59 for the 29th.
    EXPECT_EQ(back.tm_yday, 59);
    EXPECT_DOUBLE_EQ(EncodeDateTime(DecodeDateTime(0)), 0.0) << "30 December 1899";

    const TDateTime now = Now();
    // Date is the whole-day part of Now.
    EXPECT_EQ(Date(), std::floor(now));
    EXPECT_GT(now, 45000.0);
    EXPECT_NE(FormatDateTime("dddddd", 45351).find("2024"), std::string::npos);
    // FormatDateTime here handles only the locale's long date pattern "dddddd". Any other pattern
    // gives an empty string.
    EXPECT_EQ(FormatDateTime("yyyy", 45351), "") << "only the long date pattern";
    EXPECT_NE(DateTimeToStr(45351.75).find("2024"), std::string::npos);
    const DWORD tick = GetTickCount();
    Sleep(20);
    // Only 15 ms is required after a 20 ms sleep, allowing for the coarse granularity of the tick
    // count.
    EXPECT_GE(GetTickCount() - tick, 15u);
}
