/*
 * Cleans up after a Windows test: removeTree walks a directory depth first, clearing each entry's
 * attributes before deleting it, and deleteProductKeys removes the product's registry tree from
 * both the user and machine hives.
 */
#include "tests/support/cleanup_win32.h"

#include "platform/registry.h"
#include "platform/wintypes.h"

namespace {
const char *const kProductKey = "Software\\Velmora\\Orlanix";
}

void removeTree(const std::string &dir)
{
    WIN32_FIND_DATAA data{};
    const HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = data.cFileName;
            // The listing includes the directory's own "." and ".." entries; recursing into them
            // would walk the directory itself and its parent.
            if (name == "." || name == "..") continue;
            const std::string path = dir + "\\" + name;
            // Clears read-only so the delete can succeed; the directory test below still uses the
            // attributes the search reported.
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    // Runs after the directory has been emptied, because RemoveDirectoryA does not remove a
    // directory that still holds entries.
    RemoveDirectoryA(dir.c_str());
}

void deleteProductKeys()
{
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        RegDeleteTreeA(root, kProductKey);
}
