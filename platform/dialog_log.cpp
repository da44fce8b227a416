// The dialog log: one JSON object per dialog, one line each, appended.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dialog_service.h"

namespace {

// Length of the UTF-8 sequence starting at text[i], 0 when it is not one.
std::size_t utf8SequenceLength(const std::string &text, std::size_t i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    std::size_t length;
    unsigned min;
    // Only lead bytes 0xC2 to 0xF4 can start a sequence. 0xC0, 0xC1 and 0xF5 and up never do, and
    // continuation bytes 0x80 to 0xBF never lead.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, min = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, min = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, min = 0x10000;
    else
        return 0;
    // A sequence cut off by the end of the text is not one.
    if (i + length > text.size()) return 0;
    // The lead keeps its low bits, 0x7F >> length of them: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    unsigned code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are refused. For example, E0 80 80
    // decodes to 0, below the three-byte minimum 0x800, and ED A0 80 decodes to 0xD800, a
    // surrogate.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

void appendHex(std::string &out, unsigned char c)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\u00";
    out += digits[c >> 4];
    out += digits[c & 0xF];
}

// A JSON string literal. The launcher's texts are 8-bit ANSI: valid UTF-8
// passes through, any other byte is taken as Latin-1 so the line stays JSON.
std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up are copied whole when they start valid UTF-8; otherwise each one is
        // escaped on its own, so the output is always valid JSON text.
        if (c >= 0x80) {
            std::size_t length = utf8SequenceLength(text, i);
            if (length) {
                out.append(text, i, length);
                i += length;
            } else {
                appendHex(out, c);
                ++i;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20)
                appendHex(out, c);
            else
                out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}

} // namespace

// The fields always come in the same order: type, caption, text, buttons in the order shown, then
// answer.
std::string DialogLogLine(const DialogRequest &request, DialogAnswer answer)
{
    std::string line = "{\"type\": ";
    line += jsonString(DialogTypeName(request.type));
    line += ", \"caption\": " + jsonString(request.caption);
    line += ", \"text\": " + jsonString(request.text);
    line += ", \"buttons\": [";
    for (std::size_t i = 0; i < request.buttons.size(); ++i) {
        if (i) line += ", ";
        line += jsonString(DialogAnswerName(request.buttons[i]));
    }
    line += "], \"answer\": " + jsonString(DialogAnswerName(answer)) + "}";
    return line;
}

void AppendDialogLog(const std::string &path, const DialogRequest &request, DialogAnswer answer)
{
    // This is set at the first failure, so an unwritable log is reported once per process rather
    // than at every dialog.
    static bool told = false;
    std::string line = DialogLogLine(request, answer) + "\n";
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    int err = 0;
    if (fd < 0) {
        err = errno;
    } else {
        // One write with O_APPEND: lines of several processes do not interleave.
        ssize_t written = write(fd, line.data(), line.size());
        // A short write that sets no errno of its own is reported as ENOSPC.
        if (written != static_cast<ssize_t>(line.size())) err = written < 0 ? errno : ENOSPC;
        // close can report a failed write as well; its error counts only when no earlier one was
        // recorded.
        if (close(fd) != 0 && !err) err = errno;
    }
    // Failures are only reported and never raised, so the dialog's answer stands.
    if (err && !told) {
        told = true;
        ReportDialogProblem("cannot write the dialog log " + path + ": " + std::strerror(err));
    }
}
