// A private copy of a hive for a process that may only read the hive file,
// when SQLite will not read the file in place without writing first: a writer
// that crashed left its journal to be rolled back, or another program put the
// file in WAL mode and its side files are gone (or cannot be created).
#pragma once

#include <sqlite3.h>

#include <string>

namespace brenlow::registry {

// Whether `code` (an extended result code) is SQLite refusing to read a file
// because reading it would first need a write to it or beside it.
bool needsWriteToRead(int code);

// A read-only database in memory with what was last committed to the hive at
// `path`: the file and its side files are copied into a private temporary
// directory, SQLite recovers the copy there, and the copy is removed again.
// Throws SqliteError; SQLITE_BUSY when the files changed during the copy, so
// that the caller tries again.
sqlite3 *openSnapshot(const std::string &path);

} // namespace brenlow::registry
