// Runs copyDir once: copydir_bench <source dir> <destination dir>. The
// launcher's logger writes its records as in a real run; point its hives and
// documents folder somewhere harmless (the bench script does).
#include <cstdio>
#include <string>

#include "platform/exception.h"
#include "platform/paths.h"
#include "system/Directoryops.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <source dir> <destination dir>\n", argv[0]);
        return 2;
    }
    try {
        copyDir(ensureTrailingBackslash(argv[1]), ensureTrailingBackslash(argv[2]));
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", e.Message.c_str());
        return 1;
    }
    return 0;
}
