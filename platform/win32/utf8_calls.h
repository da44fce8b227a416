// The system's A calls that the launcher and its companions make, over the W
// calls: their text is UTF-8 whatever the active code page. Windows 10 1903
// and later (and Wine 8) take UTF-8 as the code page the manifest asks for;
// older systems use their ANSI code page for the A calls, in which a user
// name, path or argument outside it reads as '?'. Every A call named below
// therefore goes through these, which convert at the system's boundary.
// Included by platform/wintypes.h after the system's headers; every other
// call keeps the system's A form and must only be given ASCII.
#pragma once

#include <windows.h>
#include <shlobj.h>

// The same arguments and results as the A calls; strings are UTF-8, sizes in
// bytes of UTF-8.
LONG Utf8RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG Utf8RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                        LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
LONG Utf8RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG Utf8RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE *data, DWORD size);
LONG Utf8RegDeleteValue(HKEY key, LPCSTR valueName);
LONG Utf8RegDeleteKey(HKEY key, LPCSTR subKey);
LONG Utf8RegDeleteTree(HKEY key, LPCSTR subKey);
BOOL Utf8CreateProcess(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                       LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                       LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                       LPPROCESS_INFORMATION processInformation);
DWORD Utf8GetTempPath(DWORD size, LPSTR buffer);
HRESULT Utf8SHGetFolderPath(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
DWORD Utf8GetCurrentDirectory(DWORD size, LPSTR buffer);
BOOL Utf8SetCurrentDirectory(LPCSTR path);
BOOL Utf8CopyFile(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists);
// With or without an allocated buffer (then freed with LocalFree as the A
// call's); inserts from `arguments` must not be texts.
DWORD Utf8FormatMessage(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                        va_list *arguments);

#define RegOpenKeyExA Utf8RegOpenKeyEx
#define RegCreateKeyExA Utf8RegCreateKeyEx
#define RegQueryValueExA Utf8RegQueryValueEx
#define RegSetValueExA Utf8RegSetValueEx
#define RegDeleteValueA Utf8RegDeleteValue
#define RegDeleteKeyA Utf8RegDeleteKey
#define RegDeleteTreeA Utf8RegDeleteTree
#define CreateProcessA Utf8CreateProcess
#define GetTempPathA Utf8GetTempPath
#define SHGetFolderPathA Utf8SHGetFolderPath
#define GetCurrentDirectoryA Utf8GetCurrentDirectory
#define SetCurrentDirectoryA Utf8SetCurrentDirectory
#define CopyFileA Utf8CopyFile
#define FormatMessageA Utf8FormatMessage
