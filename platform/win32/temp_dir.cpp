// findPrivateTempDir on Windows: the system's temporary path, which lies in
// the user's own profile (%TEMP%), so there is nothing to pass over.
#include "platform/temp_dir.h"

PrivateTempDir findPrivateTempDir()
{
    PrivateTempDir result;
    char buffer[MAX_PATH] = {};
    const DWORD length = GetTempPathA(MAX_PATH, buffer);
    if (length == 0 || length >= MAX_PATH)
        result.error = length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
    else
        result.path = buffer;
    return result;
}
