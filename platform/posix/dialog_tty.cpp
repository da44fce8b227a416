// The terminal backend: the dialog on the terminal, the button read as a key.
//
//   Confirm (confirmation)
//   It appears you are running Orlanix for the first time.
//   ...
//   [O]K / [C]ancel, Enter for OK:
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>

#include "platform/dialog_service.h"

namespace {

void writeAll(int fd, const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// One line from `fd`, read a byte at a time so that nothing after it is taken
// from a child process that shares the input. False at end of input.
bool readLine(int fd, std::string &line)
{
    line.clear();
    for (;;) {
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (c == '\n') return true;
        line += c;
    }
}

std::string lowered(const std::string &text)
{
    std::string out;
    for (char c : text)
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "[O]K / [C]ancel, Enter for OK: "
std::string prompt(const DialogRequest &request)
{
    std::string text;
    for (DialogAnswer button : request.buttons) {
        std::string label = DialogButtonLabel(button);
        if (!text.empty()) text += " / ";
        text += "[" + label.substr(0, 1) + "]" + label.substr(1);
    }
    return text + ", Enter for " + DialogButtonLabel(request.defaultButton) + ": ";
}

// The button a reply names: its key letter or its whole label, in any case.
bool buttonOfReply(const DialogRequest &request, const std::string &reply, DialogAnswer &answer)
{
    std::string wanted = lowered(reply);
    for (DialogAnswer button : request.buttons) {
        std::string label = lowered(DialogButtonLabel(button));
        if (wanted == label || wanted == label.substr(0, 1)) {
            answer = button;
            return true;
        }
    }
    return false;
}

} // namespace

DialogAnswer TerminalDialog(const DialogRequest &request, int inFd, int outFd)
{
    std::string heading = request.caption.empty() ? std::string(DialogTypeName(request.type))
                                                  : request.caption + " (" + DialogTypeName(request.type) + ")";
    writeAll(outFd, "\n" + heading + "\n" + request.text + "\n");
    for (;;) {
        writeAll(outFd, prompt(request));
        std::string line;
        if (!readLine(inFd, line)) {
            writeAll(outFd, "\n");
            return DialogAnswer::Close;
        }
        std::string reply = TrimmedAnswer(line);
        if (reply.empty()) return request.defaultButton;
        DialogAnswer answer;
        if (buttonOfReply(request, reply, answer)) return answer;
        writeAll(outFd, "\"" + reply + "\" is not one of the buttons.\n");
    }
}
