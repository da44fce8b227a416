#include "companions/reg/key_name.h"

#include <strings.h>

#include "companions/reg/reg_error.h"

std::string KeyName::full() const
{
    std::string name = root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
    return path.empty() ? name : name + "\\" + path;
}

KeyName KeyName::child(const std::string &name) const
{
    return KeyName{root, path.empty() ? name : path + "\\" + name};
}

KeyName parseKeyName(const std::string &text)
{
    auto slash = text.find('\\');
    std::string rootText = text.substr(0, slash);
    KeyName key;
    if (!strcasecmp(rootText.c_str(), "HKLM") || !strcasecmp(rootText.c_str(), "HKEY_LOCAL_MACHINE"))
        key.root = HKEY_LOCAL_MACHINE;
    else if (!strcasecmp(rootText.c_str(), "HKCU") || !strcasecmp(rootText.c_str(), "HKEY_CURRENT_USER"))
        key.root = HKEY_CURRENT_USER;
    else
        throw RegError("Invalid key name '" + text + "': unknown root '" + rootText +
                       "' (use HKLM, HKEY_LOCAL_MACHINE, HKCU or HKEY_CURRENT_USER).");
    // Empty parts (doubled or trailing backslashes) name nothing.
    std::string part;
    std::string rest = slash == std::string::npos ? "" : text.substr(slash + 1);
    for (size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == '\\') {
            if (!part.empty()) key.path += (key.path.empty() ? "" : "\\") + part;
            part.clear();
        } else {
            part += rest[i];
        }
    }
    return key;
}

void checkCommandLineKeyName(const std::string &text)
{
    KeyName key = parseKeyName(text);
    if (key.path.empty() && text.find('\\') != std::string::npos)
        throw RegError("Invalid key name '" + text + "': a root key is named without a trailing backslash.");
}
