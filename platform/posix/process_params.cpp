// The process's parameters and path as the kernel keeps them.
#include "platform/process_params.h"

#include <fstream>
#include <iterator>

#include <unistd.h>

// The kernel's copy of argv: the parameters exactly as the process got them.
const std::vector<std::string> &processParams()
{
    static const std::vector<std::string> params = [] {
        std::vector<std::string> out;
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t start = 0;
        while (start < all.size()) {
            const std::size_t end = all.find('\0', start);
            out.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        if (!out.empty()) out.erase(out.begin()); // the program as it was named, not its full path
        return out;
    }();
    return params;
}

std::string programPath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}
