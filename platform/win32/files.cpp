// The run-time library's file utilities over the system's file calls.
#include "platform/files.h"

#include "platform/errors.h"
#include "platform/win32/wide.h"

namespace {

// Answers whether the path exists and is of the asked kind: a directory when `directory` is true,
// anything else when false. A path whose attributes cannot be read, because it is missing or not
// reachable, answers false for both kinds.
bool hasAttributes(const std::string &path, bool directory)
{
    const DWORD attributes = GetFileAttributesW(utf8ToWide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    return ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == directory;
}

// Maps the system's attribute bits onto the library's fa flags. Bits with no counterpart here are
// dropped, so ExcludeAttr can only ever match these five.
int attributesOf(const WIN32_FIND_DATAW &data)
{
    int attr = 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) attr |= faReadOnly;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) attr |= faHidden;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) attr |= faSysFile;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) attr |= faDirectory;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE) attr |= faArchive;
    return attr;
}

// FILETIME counts 100-nanosecond ticks since 1601; taking away the ticks up to the Unix epoch and
// dividing by ten million gives seconds. Example: ticks of kUnixEpochTicks + 30000000 give 3.
// Earlier times give 0, since the unsigned subtraction would otherwise wrap.
std::time_t unixTimeOf(const FILETIME &time)
{
    const unsigned long long ticks = (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    constexpr unsigned long long kUnixEpochTicks = 116444736000000000ULL;
    return ticks < kUnixEpochTicks ? 0 : static_cast<std::time_t>((ticks - kUnixEpochTicks) / 10000000ULL);
}

void fill(TSearchRec &record, const WIN32_FIND_DATAW &data)
{
    record.Name = wideToUtf8(data.cFileName);
    record.Attr = attributesOf(data);
    // The high half is widened before the shift, so files of 4 GiB and more keep their upper bits.
    record.Size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    record.Time = unixTimeOf(data.ftLastWriteTime);
}

// Reads entries until one is not excluded; 0, or the code at the end.
int nextMatch(TSearchRec &record, WIN32_FIND_DATAW &data, bool haveEntry, DWORD codeAtEnd)
{
    // When haveEntry is true, `data` already holds the entry that FindFirstFileW read, and it is
    // tested before anything else is read. It is then cleared, so each later turn reads the next
    // entry.
    for (;;) {
        if (!haveEntry) {
            if (!FindNextFileW(static_cast<HANDLE>(record.FindHandle), &data)) {
                DWORD code = GetLastError();
                // The end of the listing is reported as codeAtEnd: FindFirst passes
                // ERROR_FILE_NOT_FOUND when no entry is admitted, and FindNext keeps
                // ERROR_NO_MORE_FILES. The code is also set as the last error, so GetLastError
                // matches the result.
                if (code == ERROR_NO_MORE_FILES) code = codeAtEnd;
                SetLastError(code);
                return static_cast<int>(code);
            }
        }
        haveEntry = false;
        // Skips any entry carrying an excluded attribute. Example: FindFirst with attr 0 sets
        // ExcludeAttr to all four maskable flags, so hidden, system and directory entries are
        // passed over.
        if (attributesOf(data) & record.ExcludeAttr) continue;
        fill(record, data);
        return 0;
    }
}

} // namespace

bool FileExists(const std::string &fileName)
{
    return hasAttributes(fileName, false);
}

bool DirectoryExists(const std::string &directory)
{
    return hasAttributes(directory, true);
}

bool CreateDir(const std::string &directory)
{
    return CreateDirectoryW(utf8ToWide(directory).c_str(), nullptr) != 0;
}

std::string ExpandFileName(const std::string &fileName)
{
    const std::wstring name = utf8ToWide(fileName);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return fileName;
        if (n < full.size()) {
            full.resize(n);
            return wideToUtf8(full);
        }
        full.resize(n);
    }
}

bool RenameFile(const std::string &oldName, const std::string &newName)
{
    return MoveFileW(utf8ToWide(oldName).c_str(), utf8ToWide(newName).c_str()) != 0;
}

bool DeleteFile(const std::string &fileName)
{
    return DeleteFileW(utf8ToWide(fileName).c_str()) != 0;
}

bool SetCurrentDir(const std::string &directory)
{
    return SetCurrentDirectoryW(utf8ToWide(directory).c_str()) != 0;
}

int FindFirst(const std::string &path, int attr, TSearchRec &record)
{
    // Cleared first, so that after a failing FindFirstFileW, FindNext answers ERROR_INVALID_HANDLE
    // and FindClose does nothing.
    record.FindHandle = nullptr;
    // Only these four kinds can be excluded, so read-only and archive entries are always listed.
    // Example: attr faDirectory admits directories but still hides hidden and system entries.
    record.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    WIN32_FIND_DATAW data{};
    const HANDLE handle = FindFirstFileW(utf8ToWide(path).c_str(), &data);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        if (code == ERROR_NO_MORE_FILES) code = ERROR_FILE_NOT_FOUND;
        SetLastError(code);
        return static_cast<int>(code);
    }
    record.FindHandle = handle;
    // true: the first entry, already in `data`, is tested before FindNextFileW is called.
    const int result = nextMatch(record, data, true, ERROR_FILE_NOT_FOUND);
    // When no entry is admitted, the handle is closed and cleared here, so a failed FindFirst
    // leaves nothing open.
    if (result != 0) FindClose(record);
    return result;
}

int FindNext(TSearchRec &record)
{
    if (!record.FindHandle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR_INVALID_HANDLE;
    }
    WIN32_FIND_DATAW data{};
    return nextMatch(record, data, false, ERROR_NO_MORE_FILES);
}

void FindClose(TSearchRec &record)
{
    if (record.FindHandle) {
        ::FindClose(static_cast<HANDLE>(record.FindHandle));
        // Cleared so that a second FindClose does nothing and a later FindNext reports
        // ERROR_INVALID_HANDLE.
        record.FindHandle = nullptr;
    }
}
