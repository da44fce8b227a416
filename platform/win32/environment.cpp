// Environment variables: the system's UTF-16 values.
#include "platform/environment.h"

#include "platform/win32/wide.h"
#include "platform/wintypes.h"

std::string environmentValue(const char *name)
{
    const std::wstring wideName = utf8ToWide(name);
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD units = GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
        // An unset variable, an empty one, and a failed call all yield empty text.
        if (units == 0) return {};
        if (units < value.size()) return wideToUtf8(std::wstring_view(value.data(), units));
        // Too small a buffer returns the needed size including the terminator; retrying with that
        // size fits.
        value.resize(units);
    }
}
