// The backend for a run with no one to ask: the dialog is written to standard
// error, so that it is not lost, and counts as closed.
#include <unistd.h>

#include "platform/dialog_service.h"

DialogAnswer SilentDialog(const DialogRequest &request)
{
    std::string text = request.caption.empty() ? std::string(DialogTypeName(request.type)) : request.caption;
    text += ": " + request.text + "\n";
    ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
    return DialogAnswer::Close;
}
