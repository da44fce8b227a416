// Earlier generations of a log file kept beside it: "Brenlow.1.txt" is the
// newest of them, "Brenlow.<count>.txt" the oldest kept.
#pragma once

#include <string>

// How many earlier generations of each log file are kept.
constexpr int keptLogGenerations = 5;

// The name of generation `generation` of the log file at `path`: the number
// goes before the extension ("dir\Orlanix.txt", 2 gives "dir\Orlanix.2.txt").
std::string logGenerationName(const std::string &path, int generation);

// Makes room for a new generation 1: the oldest kept one is deleted, every
// other moves one number up. Failures leave files where they are.
void shiftLogGenerations(const std::string &path, int count = keptLogGenerations);
