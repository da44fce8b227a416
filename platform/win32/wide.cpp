// UTF-8 and UTF-16 with the system's own converters.
#include "platform/win32/wide.h"

#include "platform/wintypes.h"

std::wstring utf8ToWide(std::string_view text)
{
    // Empty input returns at once, because a count of zero from the system would look like a
    // failure.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The first call, with no buffer, only counts the units; the second fills a buffer of exactly
    // that count. Because the length is given, no terminator is written.
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), units);
    return wide;
}

std::string wideToUtf8(std::wstring_view text)
{
    if (text.empty()) return {};
    const int units = static_cast<int>(text.size());
    // The same count-then-fill scheme, from UTF-16 to UTF-8.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), units, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}

unsigned long copyToBuffer(const std::string &text, char *buffer, unsigned long size)
{
    // The text must leave room for its zero. Example: a 5-byte text with size 5 returns 6, and
    // with size 6 returns 5. A null buffer with size 0 only asks for the size.
    if (text.size() >= size) {
        if (buffer && size > 0) buffer[0] = '\0';
        return static_cast<unsigned long>(text.size() + 1);
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return static_cast<unsigned long>(text.size());
}
