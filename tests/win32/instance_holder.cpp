// Counts itself as a launcher instance through dravel.dll, then waits until
// it is ended (or for 30 s at most).
#include <cstdio>

#include "dravel/dravel.h"
#include "platform/wintypes.h"

int main()
{
    std::printf("%u\n", getInstanceCount());
    std::fflush(stdout);
    Sleep(30000);
    return 0;
}
