// A file that one process at a time writes: opening it takes an exclusive
// lock for as long as it stays open, and only then cuts it to length 0, so a
// second writer can never empty the file of one that is still running.
#pragma once

#include <functional>
#include <string>

class ExclusiveFile {
public:
    ExclusiveFile() = default;
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile &) = delete;
    ExclusiveFile &operator=(const ExclusiveFile &) = delete;

    // The file's contents as they were, handed over while the lock is held and
    // before the file is emptied.
    using Previous = std::function<void(const std::string &contents)>;

    // Creates the file or empties it. False (with the last error set) when it
    // cannot be written, is no plain file, is read-only, or another process
    // holds it open (32). A name that another user could have put in a shared
    // folder is never followed or emptied: a symbolic link, a FIFO or other
    // special file, a file of another user, or a file with other names (hard
    // links); refusal() then says which.
    // With `previous`, the old contents go there first, once the lock is held.
    bool open(const std::string &path, const Previous &previous = nullptr);
    // Why the last open refused the file, e.g. "a symbolic link"; empty when
    // it was not refused for what the name is.
    const std::string &refusal() const { return refused; }
    bool isOpen() const { return handle != -1; }
    // Writes all of `size` bytes straight to the system, as text: on Windows
    // each line feed becomes CR LF. False on failure.
    bool write(const char *data, std::size_t size);
    void close();

private:
    int handle = -1;
    std::string refused;
};
