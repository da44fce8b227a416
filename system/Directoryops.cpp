/*
 * Each operation walks one level of a directory with FindFirst and FindNext, acts only on entries
 * without the directory attribute, and lets a SearchGuard close the search whether the loop ends,
 * returns early or throws. copyDir makes the destination before copying file by file,
 * obliterateDirectory deletes file by file, and holdsPlainFiles stops at the first plain file.
 * Failures become exceptions through throwSystemError.
 */
#include "system/Directoryops.h"

#include "debug/Debugimpl.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "system/Processrunner.h"

namespace {

// Closes a directory search on every way out of the loop over it.
class SearchGuard {
public:
    explicit SearchGuard(TSearchRec &record) : record(record) {}
    ~SearchGuard() { FindClose(record); }
    SearchGuard(const SearchGuard &) = delete;
    SearchGuard &operator=(const SearchGuard &) = delete;

private:
    TSearchRec &record;
};

} // namespace

void copyDir(const std::string &source, const std::string &destination)
{
    DEBUG_LOG(Info, "Copying " << source << " " << destination);
    // The destination must exist before any CopyFileA into it; ForceDirectories also makes the
    // missing parents.
    if (!ForceDirectories(destination)) throwSystemError("Can't create " + destination);

    TSearchRec record;
    SearchGuard guard(record);
    // The pattern is joined without a separator, so source must end with a backslash: source
    // "C:\a\" gives the pattern "C:\a\*.*".
    for (int found = FindFirst(source + "*.*", faAnyFile, record); found == 0; found = FindNext(record)) {
        if (record.Attr & faDirectory) continue;
        const std::string sourceFile = source + record.Name;
        const std::string destinationFile = destination + record.Name;
        DEBUG_LOG(Info, "Copying " << sourceFile << " to " << destinationFile);
        // FALSE lets a file of the same name in the destination be overwritten.
        if (!CopyFileA(sourceFile.c_str(), destinationFile.c_str(), FALSE))
            throwSystemError("Error copying " + sourceFile + " to " + destinationFile);
    }
}

void obliterateDirectory(const std::string &directory)
{
    // The backslash is added here, unlike copyDir and holdsPlainFiles, so both the pattern and
    // each file path are joined correctly.
    const std::string path = ensureTrailingBackslash(directory);

    TSearchRec record;
    SearchGuard guard(record);
    for (int found = FindFirst(path + "*.*", faAnyFile, record); found == 0; found = FindNext(record)) {
        if (record.Attr & faDirectory) continue;
        const std::string file = path + record.Name;
        if (!DeleteFile(file)) throwSystemError("Error deleting " + file + ".");
        DEBUG_LOG(Info, "Deleted " << file);
    }
}

bool holdsPlainFiles(const std::string &directory)
{
    TSearchRec record;
    SearchGuard guard(record);
    for (int found = FindFirst(directory + "*.*", faAnyFile, record); found == 0; found = FindNext(record))
        if (!(record.Attr & faDirectory)) return true;
    return false;
}
