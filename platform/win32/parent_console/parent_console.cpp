// Linked into the windowed companions. A windowed program gets no console of
// its own, so the launcher can start it without a console window appearing;
// started from a command prompt it would print nowhere. Before main runs,
// standard output and error that the program did not inherit (a pipe or a
// file given by whoever started it stays as it is) are opened on the console
// of the parent process, when there is one.
#include <cstdio>
#include <ext/stdio_sync_filebuf.h>
#include <fcntl.h>
#include <io.h>
#include <iostream> // constructs std::cout and std::cerr before the object below

#include "platform/wintypes.h"

namespace {

bool usable(DWORD stream)
{
    const HANDLE handle = GetStdHandle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A FILE of its own on the console, for a run-time that cannot reopen the
// standard one (Wine's refuses a stream that never had a descriptor).
FILE *openConsoleFile()
{
    const HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_TEXT);
    if (fd == -1) {
        CloseHandle(console);
        return nullptr;
    }
    FILE *file = _fdopen(fd, "w");
    if (!file) _close(fd);
    return file;
}

// Points the standard stream `file`, and `stream` that writes through it, at
// the console.
void openOnConsole(DWORD handle, FILE *file, std::ostream &stream)
{
    if (std::freopen("CONOUT$", "w", file)) {
        SetStdHandle(handle, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
        return;
    }
    FILE *console = openConsoleFile();
    if (!console) return;
    SetStdHandle(handle, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(console))));
    stream.rdbuf(new __gnu_cxx::stdio_sync_filebuf<char>(console)); // kept for the life of the process
    stream.clear();
}

struct ParentConsole {
    ParentConsole()
    {
        const bool output = usable(STD_OUTPUT_HANDLE);
        const bool error = usable(STD_ERROR_HANDLE);
        if (output && error) return;
        // Wine hands the parent's console to windowed children as well; they
        // are then attached already (access denied).
        if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return;
        if (!output) openOnConsole(STD_OUTPUT_HANDLE, stdout, std::cout);
        if (!error) openOnConsole(STD_ERROR_HANDLE, stderr, std::cerr);
    }
};

const ParentConsole parentConsole;

} // namespace
