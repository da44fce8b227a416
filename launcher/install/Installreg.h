// Reads the installation state of Orlanix from the registry. Every function
// returns a Windows error code (0 for success; 2 means that a key or value is
// missing) and neither raises nor logs.
#pragma once

#include "platform/registry.h"
#include "platform/wintypes.h"

extern const char *const productName;
extern const char *const productKeyPath;
extern const char *const installDirValue;
extern const char *const logsDirValue;
extern const char *const versionValue;

// "Version" of the product key under `root`; set only on success. 13 when it
// is not a REG_DWORD.
LONG readVersion(HKEY root, DWORD &version);

// "InstallDir_0" of the machine key into the caller's MAX_PATH buffer, always
// terminated inside it. 13 when the value is not a REG_SZ or REG_EXPAND_SZ,
// 234 when it does not fit.
LONG readInstallDir(char *buffer);

// Installed on the machine: "InstallDir_0" readable, "Version" a REG_DWORD,
// and the installation directory can be entered. A missing piece is no error.
LONG checkSystemInstallation(bool &installed, DWORD &version);

// Installed for the current user: "Version" of the user key is a REG_DWORD.
LONG checkUserInstallation(bool &installed, DWORD &version);

// The user's logs directory ("LogsDir_0"), or the documents folder when that
// is missing, not a string, too long or cannot be entered, into the caller's
// MAX_PATH buffer.
LONG getLogsDir(char *buffer);
