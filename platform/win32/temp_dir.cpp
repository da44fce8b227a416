// findPrivateTempDir on Windows: the system's temporary path, which lies in
// the user's own profile (%TEMP%), so there is nothing to pass over but a
// path too long for the MAX_PATH buffer it is read into.
#include "platform/temp_dir.h"

PrivateTempDir findPrivateTempDir()
{
    PrivateTempDir result;
    char buffer[MAX_PATH] = {};
    const DWORD length = GetTempPathA(MAX_PATH, buffer);
    if (length == 0) {
        result.error = GetLastError();
    } else if (length >= MAX_PATH) {
        // The size it needs: read once more, only to name it.
        std::string full(length, '\0');
        const DWORD read = GetTempPathA(length, full.data());
        full.resize(read < length ? read : 0);
        result.passedOver.push_back(full + ": too long");
        result.error = ERROR_INSUFFICIENT_BUFFER;
    } else {
        result.path = buffer;
    }
    return result;
}
