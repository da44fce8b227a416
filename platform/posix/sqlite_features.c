/* The SQLite extensions that every connection would otherwise set up at
 * open: full-text search (FTS3, FTS5), R*Tree, the dbstat and sqlite_stmt
 * tables. The hives use none of them. Defined here, these entry points keep
 * Debian's static SQLite library from linking in the extensions' code (its
 * parts are separate objects), and each open from registering them.
 * Compiled into every program that links the platform layer (see
 * platform/CMakeLists.txt), ahead of the library. */
#include <sqlite3.h>

#define LEFT_OUT(entry)                                                                                                \
    int entry(sqlite3 *db);                                                                                            \
    int entry(sqlite3 *db)                                                                                             \
    {                                                                                                                  \
        (void)db;                                                                                                      \
        return SQLITE_OK;                                                                                              \
    }

LEFT_OUT(sqlite3Fts3Init)
LEFT_OUT(sqlite3Fts5Init)
LEFT_OUT(sqlite3RtreeInit)
LEFT_OUT(sqlite3DbstatRegister)
LEFT_OUT(sqlite3StmtVtabInit)
