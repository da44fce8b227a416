// Faults put into the POSIX platform layer's system calls for one test: a
// disk that fills up, a call that fails with a given errno. The real calls
// are back when the guard ends.
#pragma once

#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "platform/posix/system_calls.h"

class SystemCallFaults {
public:
    SystemCallFaults() : saved(systemCalls) {}
    ~SystemCallFaults() { systemCalls = saved; }
    SystemCallFaults(const SystemCallFaults &) = delete;
    SystemCallFaults &operator=(const SystemCallFaults &) = delete;

    // The file system of `directory` (a host path) has room for `room` more
    // bytes: the write that reaches the end is cut short there, every later
    // one to a file below `directory` fails with `err`. Counts the bytes of
    // write, pwrite, copy_file_range and sendfile alike; files elsewhere are
    // written as ever.
    void fillDisk(const std::string &directory, std::size_t room, int err = ENOSPC)
    {
        // Named as the kernel names the files open below it.
        char *real = ::realpath(directory.c_str(), nullptr);
        disk() = {std::string(real ? real : directory.c_str()) + "/", room, err, 0};
        std::free(real);
        systemCalls.write = [](int fd, const void *data, size_t size) -> ssize_t {
            return take(fd, size, [&](size_t n) { return ::write(fd, data, n); });
        };
        systemCalls.pwrite = [](int fd, const void *data, size_t size, off_t offset) -> ssize_t {
            return take(fd, size, [&](size_t n) { return ::pwrite(fd, data, n, offset); });
        };
        systemCalls.copy_file_range = [](int in, off_t *inOffset, int out, off_t *outOffset, size_t size,
                                         unsigned flags) -> ssize_t {
            return take(out, size, [&](size_t n) { return ::copy_file_range(in, inOffset, out, outOffset, n, flags); });
        };
        systemCalls.sendfile = [](int out, int in, off_t *offset, size_t size) -> ssize_t {
            return take(out, size, [&](size_t n) { return ::sendfile(out, in, offset, n); });
        };
    }

    // The writes the full disk turned away so far: a test that meant to
    // fill the disk checks that it did.
    static int refusedWrites() { return disk().refused; }

private:
    struct Disk {
        std::string directory;
        std::size_t room = 0;
        int err = ENOSPC;
        int refused = 0;
    };
    static Disk &disk()
    {
        static Disk state;
        return state;
    }
    static bool onDisk(int fd)
    {
        char path[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
        return n > 0 && std::string(path, static_cast<std::size_t>(n)).rfind(disk().directory, 0) == 0;
    }
    template <typename Write> static ssize_t take(int fd, size_t size, Write write)
    {
        Disk &d = disk();
        if (!onDisk(fd)) return write(size);
        if (size > 0 && d.room == 0) {
            ++d.refused;
            errno = d.err;
            return -1;
        }
        const ssize_t n = write(std::min(size, d.room));
        if (n > 0) d.room -= static_cast<std::size_t>(n);
        return n;
    }

    const SystemCalls saved;
};
