// Returning a string through a caller's buffer, the way Windows does.
#pragma once

#include <cstring>
#include <string>

#include "platform/wintypes.h"

// Copies `text` with its terminating zero into `buffer` when it fits and
// returns its length; otherwise leaves the buffer alone and returns the size
// that would fit it, terminating zero included.
inline DWORD copyToBuffer(const std::string &text, DWORD size, LPSTR buffer)
{
    const DWORD length = static_cast<DWORD>(text.size());
    if (buffer == nullptr || size <= length) return length + 1;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return length;
}
