// isProgramRunningFrom over /proc: the executable of every process of the
// user, as the kernel names it (also after the file was deleted).
#include "platform/running_programs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <string>

#include "platform/paths.h"
#include "platform/posix/host_path.h"

bool isProgramRunningFrom(const std::string &directory)
{
    // The trailing slash keeps a directory from matching its namesakes: for "/opt/app",
    // "/opt/apps/tool" does not start with "/opt/app/".
    const std::string wanted = withoutTrailingSlashes(toHostPath(directory)) + "/";
    std::unique_ptr<DIR, int (*)(DIR *)> processes(opendir("/proc"), &closedir);
    if (!processes) return false;
    while (const dirent *entry = readdir(processes.get())) {
        // Only entries whose names start with a digit are process directories; entries such as
        // "self" are skipped.
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
        const std::string process = std::string("/proc/") + entry->d_name;
        struct stat st;
        // A /proc/<pid> directory belongs to the process's user, so only the user's own processes
        // are looked at.
        if (stat(process.c_str(), &st) != 0 || st.st_uid != geteuid()) continue;
        char target[4096];
        // readlink does not end the text with a NUL, so `length` bounds the string. A link that
        // cannot be read is skipped.
        const ssize_t length = readlink((process + "/exe").c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        std::string program(target, static_cast<std::size_t>(length));
        const std::string deleted = " (deleted)";
        if (program.size() > deleted.size() &&
            program.compare(program.size() - deleted.size(), deleted.size(), deleted) == 0)
            program.resize(program.size() - deleted.size());
        // Only a program directly in the directory counts: "/opt/app/x" matches, while
        // "/opt/app/bin/x" has a further slash and does not.
        if (program.size() > wanted.size() && program.compare(0, wanted.size(), wanted) == 0 &&
            program.find('/', wanted.size()) == std::string::npos)
            return true;
    }
    return false;
}
