// Ends with the code page of the A calls as its exit code: what the loader
// made of the program's manifest.
#include "platform/wintypes.h"

int main()
{
    return static_cast<int>(GetACP());
}
