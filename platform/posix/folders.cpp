// The user's folders: the private temporary directory (GetTempPathA) and the
// documents folder as the XDG user directories name it (SHGetFolderPathA).
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/posix/buffer_result.h"
#include "platform/posix/host_path.h"
#include "platform/temp_dir.h"

namespace {

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: a line of the form
// XDG_DOCUMENTS_DIR="$HOME/Documents", where only a leading $HOME is
// expanded and the path is absolute otherwise.
std::string documentsFromUserDirs(const std::string &home)
{
    const char *configHome = std::getenv("XDG_CONFIG_HOME");
    const std::string config = configHome && *configHome == '/' ? std::string(configHome) : home + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    const std::string key = "XDG_DOCUMENTS_DIR=";
    std::string line;
    std::string value;
    while (std::getline(file, line)) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string text = line.substr(start + key.size());
        if (text.size() < 2 || text.front() != '"' || text.back() != '"') continue;
        text = text.substr(1, text.size() - 2);
        if (text.rfind("$HOME", 0) == 0 && (text.size() == 5 || text[5] == '/')) text = home + text.substr(5);
        if (!text.empty() && text[0] == '/') value = text; // the last valid line counts
    }
    return value;
}

} // namespace

LONG SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path)
{
    if (folder != CSIDL_PERSONAL || path == nullptr) return E_INVALIDARG;
    const std::string home = homeDirectory();
    std::string documents;
    if (const char *fromEnvironment = std::getenv("XDG_DOCUMENTS_DIR"); fromEnvironment && *fromEnvironment == '/')
        documents = fromEnvironment;
    if (documents.empty() && !home.empty()) documents = documentsFromUserDirs(home);
    if (documents.empty()) documents = home;
    while (documents.size() > 1 && documents.back() == '/')
        documents.pop_back();
    if (documents.empty() || documents.size() >= MAX_PATH) return E_FAIL;
    std::memcpy(path, documents.c_str(), documents.size() + 1);
    return S_OK;
}

DWORD GetTempPathA(DWORD size, LPSTR buffer)
{
    const PrivateTempDir found = findPrivateTempDir();
    if (found.path.empty()) {
        SetLastError(found.error);
        return 0;
    }
    return copyToBuffer(found.path, size, buffer);
}
