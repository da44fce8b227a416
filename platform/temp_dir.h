// The user's private temporary directory: one that no other user can choose,
// swap or write into, since the launcher runs the updater from a copy there.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

struct PrivateTempDir {
    // The directory, ending with a backslash; empty when there is none.
    std::string path;
    // Why there is none: a Windows error code.
    DWORD error = 0;
    // One text for every candidate that was set but not taken, with the
    // reason, e.g. "TMPDIR /tmp/x: a symbolic link".
    std::vector<std::string> passedOver;
};

// On Windows this is the system's temporary path, which is the user's own.
// Elsewhere the candidates, in order: $XDG_RUNTIME_DIR when it is the user's
// own directory closed to everybody else; $TMPDIR when it is the user's own
// directory that nobody else may write to; "brenlow" below the user's cache
// directory, made with mode 0700. A directory counts only when every
// directory on its way from the root belongs to the user or to root and is
// either closed to writes of others or sticky, so that no other user can
// rename or replace anything along the path once it was checked.
PrivateTempDir findPrivateTempDir();
