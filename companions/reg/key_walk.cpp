#include "companions/reg/key_walk.h"

#include "companions/reg/reg_error.h"
#include "platform/errors.h"

std::vector<std::string> subkeyNames(HKEY key)
{
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof name;
        LONG code = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (code == ERROR_NO_MORE_ITEMS) return names;
        if (code != ERROR_SUCCESS) throw RegError(describeCode(code));
        names.emplace_back(name, length);
    }
}

std::vector<RegValue> valuesOf(HKEY key)
{
    std::vector<RegValue> values;
    for (DWORD index = 0;;) {
        std::string name(16384, '\0');
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD type = 0, size = 0;
        LONG code = RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type, nullptr, &size);
        if (code == ERROR_NO_MORE_ITEMS) return values;
        if (code != ERROR_SUCCESS) throw RegError(describeCode(code));
        std::string data(size, '\0');
        nameLength = static_cast<DWORD>(name.size());
        code = RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type,
                             reinterpret_cast<BYTE *>(data.data()), &size);
        if (code == ERROR_MORE_DATA) continue; // it grew meanwhile: ask again
        if (code != ERROR_SUCCESS) throw RegError(describeCode(code));
        data.resize(size);
        name.resize(nameLength);
        values.push_back(RegValue{name, type, data});
        ++index;
    }
}
