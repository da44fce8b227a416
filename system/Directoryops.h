// File-system operations the launcher's steps share. Directory paths that are
// joined with a name end with a backslash.
#pragma once

#include <string>

#include "platform/wintypes.h"

// Copies the plain files directly in `source` into `destination` (both ending
// with a backslash), creating the destination and its missing parents and
// overwriting files of the same name. Subdirectories are not copied. Throws
// through throwSystemError at the first failure.
void copyDir(const std::string &source, const std::string &destination);

// Deletes the plain files directly in `directory`; subdirectories and the
// directory itself stay. A missing directory is no error. Throws through
// throwSystemError at the first file that cannot be deleted.
void obliterateDirectory(const std::string &directory);

// Whether `directory` (ending with a backslash) holds a plain file directly;
// false when it is missing.
bool holdsPlainFiles(const std::string &directory);

