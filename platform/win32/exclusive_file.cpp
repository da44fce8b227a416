// The log file on Windows: opened without write sharing, so a second writer
// fails with a sharing violation before anything is cut; a link or a second
// name of another file is refused as on other systems. (Owners are not
// compared: who may write a file is its access list's matter here.) It is
// written as a text file of the system, each line ended by CR LF.
#include "platform/exclusive_file.h"

#include <fcntl.h>
#include <io.h>

#include "platform/errors.h"
#include "platform/win32/wide.h"

ExclusiveFile::~ExclusiveFile()
{
    close();
}

namespace {

// Everything in the file from its start, as text: the CR LF that write()
// puts at each line's end read back as a line feed, so that the contents can
// be written again unchanged. Leaves the file pointer at 0.
bool readAll(HANDLE file, std::string &contents)
{
    char chunk[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &n, nullptr)) return false;
        if (n == 0) break;
        contents.append(chunk, n);
    }
    std::string::size_type at = 0;
    while ((at = contents.find("\r\n", at)) != std::string::npos)
        contents.erase(at, 1);
    return SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

} // namespace

bool ExclusiveFile::open(const std::string &path, const Previous &previous)
{
    close();
    refused.clear();
    const DWORD access = previous ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE;
    // A link is opened as itself, never followed, so it can be refused below.
    const HANDLE file = CreateFileW(utf8ToWide(path).c_str(), access, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false; // 5 for a read-only file or a directory, 32 when held
    // In a logs folder that others may write to, the name may be theirs:
    // nothing is cut before it is known to be a plain file with one name.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK)
        refused = "not a plain file";
    else if (GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        refused = "a symbolic link";
    else if (info.nNumberOfLinks > 1)
        refused = "a file with more than one name";
    if (!refused.empty()) {
        CloseHandle(file);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // A read-only file stays as it is for everybody, also where the system
    // lets an administrator open it for writing (Wine run by root does).
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        CloseHandle(file);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (previous) {
        std::string contents;
        if (!readAll(file, contents)) {
            const DWORD code = GetLastError();
            CloseHandle(file);
            SetLastError(code);
            return false;
        }
        previous(contents);
    }
    if (!SetEndOfFile(file)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        SetLastError(code);
        return false;
    }
    // The run-time's descriptor owns the handle from here on.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd == -1) {
        CloseHandle(file);
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return false;
    }
    handle = fd;
    return true;
}

bool ExclusiveFile::write(const char *text, std::size_t length)
{
    // What the run-time's text mode does, written here because the file is
    // written with the system's calls.
    std::string lines;
    lines.reserve(length + length / 16);
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '\n') lines += '\r';
        lines += text[i];
    }
    const char *data = lines.data();
    std::size_t size = lines.size();
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        if (!WriteFile(file, data, chunk, &written, nullptr)) return false;
        data += written;
        size -= written;
    }
    return true;
}

void ExclusiveFile::close()
{
    if (handle != -1) {
        _close(handle);
        handle = -1;
    }
}
