// isProgramRunningFrom on Windows: the image path of every process that the
// user may query.
#include "platform/running_programs.h"

#include "platform/win32/wide.h"
#include "platform/wintypes.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cctype>

namespace {

std::string lowered(std::string text)
{
    // The unsigned char cast keeps bytes above 127 in the range std::tolower accepts.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Returns the directory of the process's image with its trailing separator. It is empty when the
// process cannot be opened or queried.
std::string imageDirectory(DWORD processId)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return {};
    wchar_t image[MAX_PATH * 4];
    // `size` goes in as the buffer's capacity in units and comes back as the path's length, which
    // bounds the view built below.
    DWORD size = sizeof image / sizeof image[0];
    const bool known = QueryFullProcessImageNameW(process, 0, image, &size) != 0;
    CloseHandle(process);
    if (!known) return {};
    const std::string path = wideToUtf8(std::wstring_view(image, size));
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

bool isProgramRunningFrom(const std::string &directory)
{
    // The wanted directory is normalized the same way as each image: lower case, backslashes and
    // one trailing backslash. Example: "C:/Apps/Tool" becomes "c:\apps\tool\".
    std::string wanted = lowered(directory);
    std::replace(wanted.begin(), wanted.end(), '/', '\\');
    if (wanted.empty() || wanted.back() != '\\') wanted += '\\';
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    // Stops at the first match. Only the directory that holds the image counts, so a program
    // running from a subdirectory does not match.
    for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry)) {
        std::string image = lowered(imageDirectory(entry.th32ProcessID));
        std::replace(image.begin(), image.end(), '/', '\\');
        // A process that cannot be queried gives an empty image and never matches.
        found = !image.empty() && image == wanted;
    }
    CloseHandle(snapshot);
    return found;
}
