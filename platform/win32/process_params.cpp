// The process's parameters as the C run-time splits them from the command
// line, by the system's rules for quotes and backslashes: its UTF-16 split,
// so that no parameter depends on the active code page.
#include "platform/process_params.h"

#include "platform/win32/wide.h"
#include "platform/wintypes.h"

// The run-time's own splitter of the UTF-16 command line; the last argument
// points at the new-handler mode, which the program does not change.
extern "C" int __cdecl __wgetmainargs(int *argc, wchar_t ***argv, wchar_t ***environment, int expandWildcards,
                                      int *newMode);

const std::vector<std::string> &processParams()
{
    static const std::vector<std::string> params = [] {
        std::vector<std::string> out;
        int argc = 0;
        wchar_t **argv = nullptr;
        wchar_t **environment = nullptr;
        int newMode = 0;
        if (__wgetmainargs(&argc, &argv, &environment, 0, &newMode) < 0 || !argv) return out;
        for (int i = 1; i < argc; ++i)
            out.push_back(wideToUtf8(argv[i]));
        return out;
    }();
    return params;
}

std::string programPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return wideToUtf8(path);
        }
        path.resize(path.size() * 2);
    }
}
