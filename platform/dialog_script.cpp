// The scripted backend: answers taken in order from a file, for automation.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dialog_service.h"

namespace {

// The file's lines, read at the first dialog of the run, and how many of them
// earlier dialogs have taken.
struct Script {
    bool loaded = false;
    std::vector<std::string> lines;
    std::size_t next = 0;
};

Script script;

void load(const std::string &path)
{
    script.loaded = true;
    std::ifstream in(path);
    if (!in) {
        // An answers file that cannot be read answers nothing: every dialog
        // of the run closes, and nothing waits for a person who is not there.
        ReportDialogProblem("cannot read the dialog answers file " + path + ": " + std::strerror(errno) +
                            "; dialogs are closed");
        return;
    }
    for (std::string line; std::getline(in, line);)
        script.lines.push_back(TrimmedAnswer(line));
}

} // namespace

DialogAnswer ScriptedDialog(const DialogRequest &request, const std::string &path)
{
    if (!script.loaded) load(path);
    if (script.next >= script.lines.size()) return DialogAnswer::Close;
    std::size_t number = ++script.next;
    const std::string &word = script.lines[number - 1];
    DialogAnswer answer;
    if (!DialogAnswerFromName(word, answer)) {
        ReportDialogProblem("dialog answers file " + path + ", line " + std::to_string(number) + ": \"" + word +
                            "\" is no answer (ok, cancel, yes, no, abort, retry, "
                            "ignore, close); the dialog is closed");
        return DialogAnswer::Close;
    }
    if (answer != DialogAnswer::Close &&
        std::find(request.buttons.begin(), request.buttons.end(), answer) == request.buttons.end()) {
        ReportDialogProblem("dialog answers file " + path + ", line " + std::to_string(number) + ": the dialog \"" +
                            request.caption + "\" has no button \"" + word + "\"; the dialog is closed");
        return DialogAnswer::Close;
    }
    return answer;
}
