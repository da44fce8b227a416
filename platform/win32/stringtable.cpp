// The string table is a resource of the program, read with LoadStringA.
#include "platform/stringtable.h"

#include <vector>

#include "platform/wintypes.h"

std::string LoadStr(int id)
{
    std::vector<char> buffer(512);
    for (;;) {
        const int length = LoadStringA(GetModuleHandleA(nullptr), static_cast<UINT>(id), buffer.data(),
                                       static_cast<int>(buffer.size()));
        if (length <= 0) return {};
        // A text that fills the buffer may have been cut: try a larger one.
        if (static_cast<std::size_t>(length) + 1 < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}
