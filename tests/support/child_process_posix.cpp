/*
 * Forks a child that runs the body and writes its text into a pipe, then ends with its own exit
 * code; the parent reads the pipe to end of file, reaps the child and returns both. Directories
 * come from mkdtemp under /tmp.
 */
#include "tests/support/child_process.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

ChildResult runInChild(const std::function<std::string()> &body)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    // Flushing before fork keeps buffered stdio output from being written twice, once by each
    // process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string text;
        int code = 0;
        try {
            text = body();
        } catch (...) {
            code = 3;
        }
        const char *data = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t n = write(fds[1], data, left);
            if (n <= 0) break;
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        close(fds[1]);
        std::fflush(nullptr);
        // _exit skips the atexit handlers and static destructors of the copied test program.
        _exit(code);
    }
    close(fds[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t n;
    // Reading to end of file before waitpid keeps a child whose text exceeds the pipe's buffer
    // from blocking forever in write.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal leaves exitCode at -1.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

bool inRerunChild()
{
    return false;
}

std::string makeTestDirectory(const std::string &prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    return pattern;
}
