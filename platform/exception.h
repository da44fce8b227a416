// The exception that carries a message text, as the launcher's steps raise it,
// and the system's error code of the failure that raised it (0 when the
// failure has none). The code travels with the exception: the thread's last
// error may have changed by the time the exception is caught.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/wintypes.h"

class Exception : public std::exception {
public:
    explicit Exception(std::string message, DWORD code = 0) : Message(std::move(message)), Code(code) {}
    const char *what() const noexcept override { return Message.c_str(); }

    std::string Message;
    DWORD Code;
};
