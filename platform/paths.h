// Paths at the boundary between the launcher and the host.
//
// The launcher speaks Windows paths: the backslash separates, directories are
// joined by concatenation. Every platform call maps its path arguments to the
// host with toHostPath before it reaches the system.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The host form of a launcher path: every backslash becomes a slash, and the
// drive prefix "Z:" stands for the root ("Z:\opt\x\" is "/opt/x/"). A POSIX
// path passes unchanged apart from its backslashes.
std::string toHostPath(const std::string &path);

// The directory part of a host path, without the final name ("." when the path
// has no slash, "/" for a name directly below the root). Trailing slashes of
// the path are ignored.
std::string hostParentDirectory(const std::string &hostPath);

// The path with one backslash appended, unless it is empty or already ends
// with one.
std::string ensureTrailingBackslash(const std::string &path);

// 0 when `path` can be made the current directory, else the system's error
// code. The current directory is the same afterwards.
DWORD probeDirectory(const std::string &path);
