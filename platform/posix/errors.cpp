// The per-thread last error, and the system's English texts for the codes.
#include "platform/errors.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// thread_local, so each thread keeps its own last error as on Windows, starting at ERROR_SUCCESS.
thread_local DWORD lastError = ERROR_SUCCESS;

struct MessageText {
    DWORD code;
    std::string_view text;
};

// The texts of every code that errnoTable (platform/errors.cpp) gives and of
// the codes the platform sets itself.
constexpr MessageText messageTable[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_NO_PROC_SLOTS, "The system cannot start another process at this time."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_CHILD_NOT_COMPLETE, "The %1 application cannot be run in Win32 mode."},
    {ERROR_TOO_MANY_LINKS, "An attempt was made to create more links on a file than the file system supports."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_BAD_EXE_FORMAT, "%1 is not a valid Win32 application."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_MORE_DATA, "More data is available."},
    {WAIT_TIMEOUT, "The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_MR_MID_NOT_FOUND, "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {ERROR_BADDB, "The configuration registry database is corrupt."},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
};

// A linear search that returns the first row with the code; the pointer refers into the static
// table, so it stays valid after return. Unknown codes give null.
const std::string_view *findMessage(DWORD code)
{
    for (const MessageText &entry : messageTable)
        if (entry.code == code) return &entry.text;
    return nullptr;
}

} // namespace

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD code)
{
    lastError = code;
}

// An unknown code yields an empty string, not a failure, and the last error is left alone.
std::string SysErrorMessage(DWORD code)
{
    const std::string_view *text = findMessage(code);
    return text ? std::string(*text) : std::string();
}

// The source, language and arguments are ignored, so texts with %1 or %2 come back with the
// markers as they are.
DWORD FormatMessageA(DWORD flags, const void * /*source*/, DWORD messageId, DWORD /*languageId*/, LPSTR buffer,
                     DWORD size, void * /*arguments*/)
{
    // Only the system's own texts are known; inserts are never expanded.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || buffer == nullptr) {
        // Without FORMAT_MESSAGE_FROM_SYSTEM, or with no buffer, nothing is written and 0 is
        // returned, with the last error set.
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string_view *text = findMessage(messageId);
    if (!text) {
        // An unknown id fails with the same code the system uses for a missing message text.
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // The text ends in "\r\n", as the system's texts do; the returned length counts those two but
    // not the terminating NUL. For example, "Access is denied." has 17 characters, so 19 is
    // returned.
    const std::string full = std::string(*text) + "\r\n";
    const DWORD length = static_cast<DWORD>(full.size());

    // With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` really points to a char pointer that receives
    // a malloc'd block, and `size` is not checked. The caller releases the block with LocalFree.
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        char *block = static_cast<char *>(std::malloc(full.size() + 1));
        if (!block) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(block, full.c_str(), full.size() + 1);
        *reinterpret_cast<char **>(buffer) = block;
        return length;
    }
    // There must be room for the NUL as well, so a 19-character text needs a size of at least 20;
    // a size of 19 fails with ERROR_INSUFFICIENT_BUFFER.
    if (size <= length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    return length;
}

// Pairs with the malloc in FormatMessageA. Returning null means success, and a null `memory` is
// fine because free ignores it.
HLOCAL LocalFree(HLOCAL memory)
{
    std::free(memory);
    return nullptr;
}
