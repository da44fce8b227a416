// The string table is a resource of the program, read with LoadStringW.
#include "platform/stringtable.h"

#include "platform/win32/wide.h"
#include "platform/wintypes.h"

std::string LoadStr(int id)
{
    // With a buffer size of 0 the system gives the entry itself, in the
    // display language, without copying it.
    const wchar_t *entry = nullptr;
    const int length = LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(id),
                                   reinterpret_cast<LPWSTR>(&entry), 0);
    if (length <= 0 || !entry) return {};
    return wideToUtf8(std::wstring_view(entry, static_cast<std::size_t>(length)));
}

namespace {

// Entry `id` of the English table: string tables are resources of sixteen
// entries each, every entry a length in UTF-16 units and then the units.
std::string englishEntry(int id)
{
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(6) /* RT_STRING */, MAKEINTRESOURCEW(id / 16 + 1),
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const WCHAR *entry = loaded ? static_cast<const WCHAR *>(LockResource(loaded)) : nullptr;
    if (!entry) return {};
    for (int i = 0; i < id % 16; ++i)
        entry += 1 + *entry;
    const int units = *entry++;
    if (units == 0) return {};
    return wideToUtf8(std::wstring_view(entry, static_cast<std::size_t>(units)));
}

} // namespace

std::string EnglishText(const std::string &text)
{
    // The program's entries are numbered below 256.
    for (int id = 1; id < 256; ++id)
        if (LoadStr(id) == text) {
            std::string english = englishEntry(id);
            return english.empty() ? text : english;
        }
    return text;
}
