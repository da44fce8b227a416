#include "platform/stringtable.h"

std::string LoadStr(int id)
{
    for (std::size_t i = 0; i < kStringResourceCount; ++i)
        if (kStringResources[i].id == id) return kStringResources[i].text;
    return {};
}
