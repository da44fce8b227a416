// The system keeps the registry on Windows: no hive file of ours to report on.
#include "platform/registry.h"

std::string RegHiveProblem(HKEY)
{
    return {};
}
