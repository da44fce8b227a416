/*
 * Numbers the earlier generations of a log file and shifts them up, oldest first, so that each
 * rename goes to a name that has just been freed.
 */
#include "debug/Loggenerations.h"

#include "platform/files.h"

std::string logGenerationName(const std::string &path, int generation)
{
    const std::string::size_type name = path.find_last_of("\\/");
    const std::string::size_type dot = path.rfind('.');
    const std::string number = "." + std::to_string(generation);
    // With no dot, or the last dot inside a directory name, the number is appended: "dir.v\log"
    // with 2 gives "dir.v\log.2".
    if (dot == std::string::npos || (name != std::string::npos && dot < name)) return path + number;
    return path.substr(0, dot) + number + path.substr(dot);
}

void shiftLogGenerations(const std::string &path, int count)
{
    DeleteFile(logGenerationName(path, count));
    // Counting down keeps renames from overwriting: with count 5, generation 5 is deleted, then 4
    // becomes 5, 3 becomes 4, and so on down to 1 becoming 2.
    for (int generation = count - 1; generation >= 1; --generation)
        RenameFile(logGenerationName(path, generation), logGenerationName(path, generation + 1));
}
