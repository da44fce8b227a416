/*
 * Checks the error layer that turns errno values into Windows error codes and those codes into
 * system texts. Win32ErrorFromErrno maps a failure to a code, and SetLastErrorFromErrno stores
 * that code for GetLastError. SysErrorMessage gives a code's text without a line ending, while
 * FormatMessageA gives the same text ending in "\r\n". FormatMessageA either allocates the text
 * for LocalFree or fills a caller's buffer.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace {

TEST(ErrnoTable, MapsFailuresToTheCodesWindowsReports)
{
    const struct {
        int err;
        DWORD code;
    } cases[] = {
        {ENOENT, 2}, {EACCES, 5},         {EPERM, 5},     {EEXIST, 183}, {ENOSPC, 112},
        {EROFS, 19}, {ENAMETOOLONG, 206}, {ENOEXEC, 193}, {ENOTDIR, 3},  {ENOTEMPTY, 145},
        {EISDIR, 5}, {EXDEV, 17},         {EMFILE, 4},    {EINVAL, 87},  {0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Win32ErrorFromErrno(c.err), c.code) << std::strerror(c.err);

    SetLastErrorFromErrno(ENOSPC);
    EXPECT_EQ(GetLastError(), 112u);
}

TEST(ErrnoTable, EveryCodeItProducesHasTheSystemsText)
{
    // Unknown errno values still give a failure code, and every code that
    // can come out of the table can be described.
    for (int err = 0; err < 200; ++err) {
        const DWORD code = Win32ErrorFromErrno(err);
        if (err != 0) {
            EXPECT_NE(code, 0u) << "errno " << err;
        }
        EXPECT_FALSE(SysErrorMessage(code).empty()) << "errno " << err << " gives code " << code;
    }
}

TEST(SysErrorMessage, GivesTheWindowsTextsWithoutLineBreak)
{
    const struct {
        DWORD code;
        const char *text;
    } cases[] = {
        {2, "The system cannot find the file specified."},
        {3, "The system cannot find the path specified."},
        {5, "Access is denied."},
        {13, "The data is invalid."},
        {80, "The file exists."},
        {183, "Cannot create a file when that file already exists."},
        {234, "More data is available."},
        {267, "The directory name is invalid."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SysErrorMessage(c.code), c.text);
    // An unknown code gives an empty string rather than an error.
    EXPECT_EQ(SysErrorMessage(99999), "");
}

TEST(FormatMessageA, AllocatesTheTextWithCrLfForLocalFree)
{
    char *text = nullptr;
    // With the allocate flag the function stores a new buffer through the pointer passed in the
    // buffer argument, hence the cast of &text.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 5, 0,
                                        reinterpret_cast<LPSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Access is denied.\r\n");
    // The returned length counts the characters without the terminator.
    EXPECT_EQ(length, std::strlen(text));
    EXPECT_EQ(LocalFree(text), nullptr);
}

TEST(FormatMessageA, FillsACallersBufferOnlyWhenTheTextFits)
{
    char buffer[64];
    // 42 characters of text plus "\r\n" make 44, which fits in 64 bytes with its terminator.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, buffer, sizeof buffer, nullptr), 44u);
    EXPECT_STREQ(buffer, "The system cannot find the file specified.\r\n");

    char small[8];
    // Eight bytes cannot hold it, so nothing is written and the call gives 0 with
    // ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, small, sizeof small, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(FormatMessageA, HasNoTextForAnUnknownCode)
{
    char *text = nullptr;
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0,
                             reinterpret_cast<LPSTR>(&text), 0, nullptr),
              0u);
    // The pointer is left null, so there is nothing to free.
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

} // namespace
