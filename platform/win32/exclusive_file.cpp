// The log file on Windows: opened without write sharing, so a second writer
// fails with a sharing violation before anything is cut.
#include "platform/exclusive_file.h"

#include <fcntl.h>
#include <io.h>

#include "platform/errors.h"

ExclusiveFile::~ExclusiveFile()
{
    close();
}

bool ExclusiveFile::open(const std::string &path)
{
    close();
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false; // 5 for a read-only file or a directory, 32 when held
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

bool ExclusiveFile::write(const char *data, std::size_t size)
{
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
