// Shows one dialog through the platform and exits with its result.
//
//   dialog_probe msgdlg <warning|error|information|confirmation|custom> <buttons> <text>
//       MessageDlg; <buttons> is a comma list of ok, cancel, yes, no, abort,
//       retry, ignore. Exits with the modal result.
//   dialog_probe msgbox <type, e.g. 0x30> <caption> <text>
//       MessageBoxA. Exits with the button's ID.
// In the text, "\n" stands for a line break.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/dialogs.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: dialog_probe msgdlg <type> <buttons> <text>\n"
                         "       dialog_probe msgbox <type> <caption> <text>\n");
    return 100;
}

std::string unescaped(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool parseType(const std::string &name, TMsgDlgType &type)
{
    const std::pair<const char *, TMsgDlgType> types[] = {{"warning", mtWarning},
                                                          {"error", mtError},
                                                          {"information", mtInformation},
                                                          {"confirmation", mtConfirmation},
                                                          {"custom", mtCustom}};
    for (auto &[text, value] : types)
        if (name == text) {
            type = value;
            return true;
        }
    return false;
}

bool parseButtons(const std::string &list, TMsgDlgButtons &buttons)
{
    const std::pair<const char *, TMsgDlgBtn> names[] = {{"yes", mbYes},       {"no", mbNo},       {"ok", mbOK},
                                                         {"cancel", mbCancel}, {"abort", mbAbort}, {"retry", mbRetry},
                                                         {"ignore", mbIgnore}};
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        bool found = false;
        for (auto &[text, value] : names)
            if (item == text) {
                buttons = buttons << value;
                found = true;
            }
        if (!found && !item.empty()) return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) return usage();
    std::string kind = argv[1];
    if (kind == "msgdlg") {
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        if (!parseType(argv[2], type) || !parseButtons(argv[3], buttons)) return usage();
        return MessageDlg(unescaped(argv[4]), type, buttons, 0);
    }
    if (kind == "msgbox") {
        char *end = nullptr;
        unsigned long type = std::strtoul(argv[2], &end, 0);
        if (*end) return usage();
        return MessageBoxA(nullptr, unescaped(argv[4]).c_str(), unescaped(argv[3]).c_str(), static_cast<UINT>(type));
    }
    return usage();
}
