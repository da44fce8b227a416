// Names for the cases of a parameterised test, from a case's own description.
#pragma once

#include <cctype>
#include <string>

// The letters and digits of `description`, as a test name may hold them.
inline std::string caseName(const char *description)
{
    std::string name;
    for (const char *c = description; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}
