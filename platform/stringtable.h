// The program's string table, loaded by number.
#pragma once

#include <cstddef>
#include <string>

struct StringResource {
    int id;
    const char *text;
};

// Supplied by the program: its string table, compiled from its resource script.
extern const StringResource kStringResources[];
extern const std::size_t kStringResourceCount;

// The text of entry `id`; empty when the table has no such entry.
std::string LoadStr(int id);
