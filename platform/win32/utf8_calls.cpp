// The A calls of platform/win32/utf8_calls.h over the W calls.
#include "platform/wintypes.h"

#include <cstring>
#include <vector>

#include "platform/win32/wide.h"

namespace {

// A name given to the system: UTF-16, or no name at all.
class WideName {
public:
    // `null` keeps a null argument apart from an empty text, so that a null reaches the W call as
    // null.
    explicit WideName(LPCSTR text) : null(text == nullptr), wide(text ? utf8ToWide(text) : std::wstring()) {}
    LPCWSTR get() const { return null ? nullptr : wide.c_str(); }
    // Points into this object's own copy, so it is valid only while the WideName lives. Buffers
    // the W call may write into are therefore kept in named objects.
    LPWSTR writable() { return null ? nullptr : wide.data(); }

private:
    bool null;
    std::wstring wide;
};

// Only these registry types are converted between UTF-8 and UTF-16. The inner zeros of
// REG_MULTI_SZ convert along with the text.
bool isText(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// A text the system wrote into `buffer` (`units` long, without its
// terminating zero), handed to the caller by the A calls' size rules.
DWORD handOver(const wchar_t *buffer, DWORD units, DWORD size, LPSTR out)
{
    // Converts the text, then fills the caller's buffer through copyToBuffer. The result is its
    // byte length, or the size needed when `size` is too small.
    return static_cast<DWORD>(copyToBuffer(wideToUtf8(std::wstring_view(buffer, units)), out, size));
}

} // namespace

LONG Utf8RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result)
{
    // The temporary WideName lives until the call returns, which covers the name's use.
    return RegOpenKeyExW(key, WideName(subKey).get(), options, access, result);
}

LONG Utf8RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                        LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition)
{
    // Kept as a named object because the W call takes a writable pointer.
    WideName wideClass(keyClass);
    return RegCreateKeyExW(key, WideName(subKey).get(), reserved, wideClass.writable(), options, access, security,
                           result, disposition);
}

LONG Utf8RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size)
{
    // As with the A call, `data` needs `size` to say how much room it has.
    if (data && !size) return ERROR_INVALID_PARAMETER;
    const WideName name(valueName);
    // The whole value, however long: the size the caller sees is that of its
    // UTF-8 text. Read again while it grows under the reading.
    std::vector<BYTE> raw(256);
    DWORD valueType = REG_NONE;
    LONG code;
    for (;;) {
        DWORD rawSize = static_cast<DWORD>(raw.size());
        code = RegQueryValueExW(key, name.get(), reserved, &valueType, raw.data(), &rawSize);
        if (code == ERROR_MORE_DATA) {
            // Uses the size the system reports when it is larger, and otherwise doubles. Example:
            // a 300-byte value first fails at 256 with rawSize 300; raw grows to 300 and the
            // second call reads it.
            raw.resize(rawSize > raw.size() ? rawSize : raw.size() * 2);
            continue;
        }
        // Trimmed to the bytes actually read, so the conversion below sees no stale tail.
        raw.resize(rawSize);
        break;
    }
    // Any other failure, such as a missing value, is returned as it is, and the caller's type and
    // size are left untouched.
    if (code != ERROR_SUCCESS) return code;
    if (type) *type = valueType;
    std::string text;
    const BYTE *bytes = raw.data();
    DWORD length = static_cast<DWORD>(raw.size());
    // Values of other types are handed over as their raw bytes, at the size stored.
    if (isText(valueType)) {
        // Every UTF-16 unit, terminating zeros included, as they were stored.
        std::wstring units(raw.size() / sizeof(wchar_t), L'\0');
        std::memcpy(units.data(), raw.data(), units.size() * sizeof(wchar_t));
        text = wideToUtf8(units);
        bytes = reinterpret_cast<const BYTE *>(text.data());
        length = static_cast<DWORD>(text.size());
    }
    // The size reported is that of the UTF-8 text, stored zeros included. A first call with null
    // data therefore learns the room the second call needs, and it is still reported when
    // ERROR_MORE_DATA is returned.
    if (!size) return ERROR_SUCCESS;
    const DWORD room = *size;
    *size = length;
    if (!data) return ERROR_SUCCESS;
    if (length > room) return ERROR_MORE_DATA;
    if (length > 0) std::memcpy(data, bytes, length);
    return ERROR_SUCCESS;
}

LONG Utf8RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE *data, DWORD size)
{
    const WideName name(valueName);
    // Values of other types, and null data, pass through unconverted with the size given in bytes.
    if (!isText(type) || !data)
        return RegSetValueExW(key, name.get(), reserved, type, data, size);
    // The bytes given, terminating zeros included, as UTF-16.
    const std::wstring units = utf8ToWide(std::string_view(reinterpret_cast<const char *>(data), size));
    return RegSetValueExW(key, name.get(), reserved, type, reinterpret_cast<const BYTE *>(units.data()),
                          static_cast<DWORD>(units.size() * sizeof(wchar_t)));
}

LONG Utf8RegDeleteValue(HKEY key, LPCSTR valueName)
{
    return RegDeleteValueW(key, WideName(valueName).get());
}

LONG Utf8RegDeleteKey(HKEY key, LPCSTR subKey)
{
    return RegDeleteKeyW(key, WideName(subKey).get());
}

LONG Utf8RegDeleteTree(HKEY key, LPCSTR subKey)
{
    return RegDeleteTreeW(key, WideName(subKey).get());
}

BOOL Utf8CreateProcess(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                       LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                       LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                       LPPROCESS_INFORMATION processInformation)
{
    // Kept writable, because CreateProcessW may write into the command line it is given.
    WideName line(commandLine);
    STARTUPINFOW startup{};
    // Desktop and title are converted before `startup` points at them, and they live until the
    // call returns.
    WideName desktop(startupInfo ? startupInfo->lpDesktop : nullptr);
    WideName title(startupInfo ? startupInfo->lpTitle : nullptr);
    // Only the fields the A structure carries are copied; the reserved fields stay zero. Without
    // startupInfo, the W call gets null.
    if (startupInfo) {
        startup.cb = sizeof startup;
        startup.lpDesktop = desktop.writable();
        startup.lpTitle = title.writable();
        startup.dwX = startupInfo->dwX;
        startup.dwY = startupInfo->dwY;
        startup.dwXSize = startupInfo->dwXSize;
        startup.dwYSize = startupInfo->dwYSize;
        startup.dwXCountChars = startupInfo->dwXCountChars;
        startup.dwYCountChars = startupInfo->dwYCountChars;
        startup.dwFillAttribute = startupInfo->dwFillAttribute;
        startup.dwFlags = startupInfo->dwFlags;
        startup.wShowWindow = startupInfo->wShowWindow;
        startup.hStdInput = startupInfo->hStdInput;
        startup.hStdOutput = startupInfo->hStdOutput;
        startup.hStdError = startupInfo->hStdError;
    }
    // An environment block of "NAME=value" texts, ended by an empty one.
    std::wstring block;
    // A block is converted only when the caller did not already pass one in UTF-16.
    if (environment && !(creationFlags & CREATE_UNICODE_ENVIRONMENT)) {
        const char *end = static_cast<const char *>(environment);
        // Walks from text to text up to the empty one; `end` then points at the block's final
        // zero. The length end - begin + 1 includes that zero. Example: "A=1\0\0" stops at offset
        // 4, and 5 bytes are converted, both zeros included.
        while (*end)
            end += std::strlen(end) + 1;
        const char *begin = static_cast<const char *>(environment);
        block = utf8ToWide(std::string_view(begin, static_cast<std::size_t>(end - begin) + 1));
        environment = block.data();
        // The flag tells the system that the block is now UTF-16.
        creationFlags |= CREATE_UNICODE_ENVIRONMENT;
    }
    return CreateProcessW(WideName(applicationName).get(), line.writable(), processAttributes, threadAttributes,
                          inheritHandles, creationFlags, environment, WideName(currentDirectory).get(),
                          startupInfo ? &startup : nullptr, processInformation);
}

DWORD Utf8GetTempPath(DWORD size, LPSTR buffer)
{
    // A result not below the buffer size is the size needed, zero included. The buffer grows to
    // that size and the call is repeated.
    std::wstring path(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD units = GetTempPathW(static_cast<DWORD>(path.size()), path.data());
        if (units == 0) return 0;
        // A count below the buffer size means the path fit; it is the length without the zero.
        if (units < path.size()) return handOver(path.data(), units, size, buffer);
        path.resize(units);
    }
}

HRESULT Utf8SHGetFolderPath(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path)
{
    // MAX_PATH units, the size SHGetFolderPathW writes into.
    wchar_t wide[MAX_PATH];
    const HRESULT result = SHGetFolderPathW(owner, folder, token, flags, wide);
    if (FAILED(result)) return result;
    // The caller's buffer is MAX_PATH bytes; the UTF-8 text may not fit.
    if (copyToBuffer(wideToUtf8(wide), path, MAX_PATH) >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    return result;
}

DWORD Utf8GetCurrentDirectory(DWORD size, LPSTR buffer)
{
    // The same grow-and-retry scheme as in Utf8GetTempPath.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD units = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
        if (units == 0) return 0;
        if (units < path.size()) return handOver(path.data(), units, size, buffer);
        path.resize(units);
    }
}

BOOL Utf8SetCurrentDirectory(LPCSTR path)
{
    return SetCurrentDirectoryW(WideName(path).get());
}

BOOL Utf8CopyFile(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists)
{
    return CopyFileW(WideName(existingFileName).get(), WideName(newFileName).get(), failIfExists);
}

DWORD Utf8FormatMessage(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                        va_list *arguments)
{
    const bool allocate = (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0;
    // Only a FROM_STRING source is text to convert. Module and system sources pass on as given.
    const WideName format((flags & FORMAT_MESSAGE_FROM_STRING) ? static_cast<LPCSTR>(source) : nullptr);
    if (flags & FORMAT_MESSAGE_FROM_STRING) source = format.get();
    wchar_t *wide = nullptr;
    // The system always allocates the UTF-16 text, so its length needs no guess. The caller's own
    // allocate flag is honoured below.
    const DWORD units = FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, source, messageId, languageId,
                                       reinterpret_cast<LPWSTR>(&wide), 0, arguments);
    if (units == 0) return 0;
    const std::string text = wideToUtf8(std::wstring_view(wide, units));
    LocalFree(wide);
    if (allocate) {
        // LocalAlloc lets the caller free the copy with LocalFree, as with the A call. The count
        // returned leaves out the zero.
        char *copy = static_cast<char *>(LocalAlloc(LMEM_FIXED, text.size() + 1));
        if (!copy) return 0;
        std::memcpy(copy, text.c_str(), text.size() + 1);
        *reinterpret_cast<char **>(buffer) = copy;
        return static_cast<DWORD>(text.size());
    }
    // `size` in bytes must also hold the zero. Example: a 10-byte text needs a size of 11.
    if (text.size() >= size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}
