// Thread identity.
#pragma once

#include "platform/wintypes.h"

// The kernel's id of the calling thread.
DWORD GetCurrentThreadId();
