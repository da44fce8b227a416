// The system's folders for the user: the temporary directory and the
// documents folder.
#pragma once

#include "platform/wintypes.h"

#ifdef _WIN32
#include <shlobj.h>
#else
// The user's private temporary directory, ending with a backslash: the one
// findPrivateTempDir (platform/temp_dir.h) finds. Returns its length; when
// `size` is too small, the size needed (terminating zero included) without
// writing; 0 with the last error set when the user has none.
DWORD GetTempPathA(DWORD size, LPSTR buffer);

constexpr int CSIDL_PERSONAL = 5;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr LONG S_OK = 0;
constexpr LONG E_FAIL = static_cast<LONG>(0x80004005u);
constexpr LONG E_INVALIDARG = static_cast<LONG>(0x80070057u);

// Writes the path of a user folder into `path` (MAX_PATH bytes). Only
// CSIDL_PERSONAL is known: the documents folder of the XDG user directories
// ($XDG_DOCUMENTS_DIR, then XDG_DOCUMENTS_DIR in user-dirs.dirs), else $HOME.
// Returns S_OK, or a negative value on failure.
LONG SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
#endif // the system's own calls on Windows: %TEMP% and the shell's folders
