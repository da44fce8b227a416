// Files and directories: the run-time library's file utilities and the
// Windows calls for the current directory and file copies.
//
// Every path is a launcher path (see platform/paths.h). Every call that fails
// sets the thread's last error to a Windows code.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/folders.h"
#include "platform/wintypes.h"

// Attribute bits of a directory entry.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faAnyFile = 0x3F;

// One entry of a directory search, and the search itself between FindFirst
// and FindClose.
struct TSearchRec {
    std::time_t Time = 0; // last modification
    std::int64_t Size = 0;
    int Attr = 0;        // faDirectory, faHidden (a name that starts with a dot), faReadOnly
    std::string Name;    // the name alone, without its directory
    int ExcludeAttr = 0; // entries with any of these attributes are passed over
    void *FindHandle = nullptr;
};

// True when the name is an existing file that is not a directory.
bool FileExists(const std::string &fileName);
bool DirectoryExists(const std::string &directory);
// Creates one directory; its parent must exist.
bool CreateDir(const std::string &directory);
// Creates the directory and every missing parent; an existing directory is success.
bool ForceDirectories(const std::string &directory);
// Moves a file, also to another file system; never replaces an existing
// target (fails with 183 instead).
bool RenameFile(const std::string &oldName, const std::string &newName);
bool DeleteFile(const std::string &fileName);
bool SetCurrentDir(const std::string &directory);
// The absolute form of a path: a relative one is taken below the current
// directory. An absolute path comes back as it is.
std::string ExpandFileName(const std::string &fileName);

// Starts a search for `path`, a directory followed by a name pattern with the
// wildcards * and ? ("dir\*.*" lists every entry). Entries whose hidden,
// system or directory attribute is not in `attr` are passed over. Returns 0
// with the first entry in `record`, or a Windows error code: 2 when nothing
// matches, 3 when the directory is missing.
int FindFirst(const std::string &path, int attr, TSearchRec &record);
// The next entry: 0, or 18 (no more files) at the end.
int FindNext(TSearchRec &record);
// Ends the search; also safe after a failed FindFirst and when called twice.
void FindClose(TSearchRec &record);

#ifndef _WIN32
// Writes the current directory (a host path) into `buffer`. Returns its length;
// when `size` is too small, the size needed (terminating zero included)
// without writing; 0 on failure.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);

// Copies a file, overwriting an existing target unless `failIfExists` (then
// 80). The copy keeps the file's permission bits and modification time, and
// appears under its name only when it is complete.
BOOL CopyFileA(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists);
#endif // the system's own calls on Windows
