// Basic Windows data types used across the platform layer.
//
// The launcher is written against the Windows API's shapes; these aliases keep
// its code identical on every platform the layer is built for.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
// On Windows the types, and the calls the other platform headers name, are
// the system's own.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h maps these names to its A/W calls; the launcher uses them for the
// run-time library's functions of the same name.
#undef DeleteFile
// The A calls the launcher makes, in UTF-8 whatever the code page.
#include "platform/win32/utf8_calls.h"
#else
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using BOOL = int;
using LPSTR = char *;
using LPCSTR = const char *;
using LPBYTE = BYTE *;
using LPDWORD = DWORD *;
using HANDLE = void *;
using HWND = void *;
using HINSTANCE = void *;
using HLOCAL = void *;
using REGSAM = DWORD;

// The calling convention of Windows entry points; the default one elsewhere.
#define WINAPI

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
constexpr DWORD MAX_PATH = 260;
#endif
