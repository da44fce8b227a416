// The string table is a resource of the program, read with LoadStringA.
#include "platform/stringtable.h"

#include <vector>

#include "platform/wintypes.h"

std::string LoadStr(int id)
{
    std::vector<char> buffer(512);
    for (;;) {
        const int length = LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), buffer.data(),
                                       static_cast<int>(buffer.size()));
        if (length <= 0) return {};
        // A text that fills the buffer may have been cut: try a larger one.
        if (static_cast<std::size_t>(length) + 1 < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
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
    const int bytes = WideCharToMultiByte(CP_ACP, 0, entry, units, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, entry, units, text.data(), bytes, nullptr, nullptr);
    return text;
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
