// Last-error codes for failed calls on a path.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The Windows code for a call on `hostPath` that failed with `err`. A missing
// entry is "file not found" (2) when its directory exists and "path not
// found" (3) when a directory on the way is missing, as Windows tells them.
DWORD win32ErrorForPath(int err, const std::string &hostPath);

// Sets the thread's last error to win32ErrorForPath(err, hostPath).
void setLastErrorForPath(int err, const std::string &hostPath);
