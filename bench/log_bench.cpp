// Writes records into the launcher's log: log_bench <records>. The logger
// finds its log file as in a real run, through the launcher's finder; point its hives and documents folder
// somewhere harmless (the bench script does).
#include <cstdio>
#include <cstdlib>

#include "debug/Debugimpl.h"
#include "launcher/install/Installreg.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <records>\n", argv[0]);
        return 2;
    }
    const long records = std::atol(argv[1]);
    Debug::setLogsDirFinder(getLogsDir);
    for (long i = 0; i < records; ++i)
        DEBUG_LOG(Info, "Record " << i << " of " << records);
    return 0;
}
