// Environment variables: the bytes as the process got them.
#include "platform/environment.h"

#include <cstdlib>

std::string environmentValue(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}
