// UTF-8, the text of the whole program, and UTF-16, the text of the system's
// W calls: converted where the platform layer hands text to the system or
// takes it back, so that no name depends on the active code page.
#pragma once

#include <string>
#include <string_view>

// Bytes that are no UTF-8 become U+FFFD; the text is never cut.
std::wstring utf8ToWide(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string wideToUtf8(std::wstring_view text);

// The UTF-8 text into a caller's buffer of `size` bytes, by the A calls'
// rules: on success its length without the terminating zero; when it does not
// fit, nothing is written (an empty text when there is room for one) and the
// size needed, terminating zero included, is returned.
unsigned long copyToBuffer(const std::string &text, char *buffer, unsigned long size);
