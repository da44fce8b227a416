// Thread identity.
#pragma once

#include "platform/wintypes.h"

#ifndef _WIN32
// The kernel's id of the calling thread.
DWORD GetCurrentThreadId();
#endif
