#include "companions/reg/value_text.h"

#include <iconv.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "companions/reg/reg_error.h"
#include "platform/registry.h"

namespace {

struct TypeEntry {
    DWORD type;
    const char *name;
};

constexpr TypeEntry types[] = {
    {REG_NONE, "REG_NONE"},
    {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},
    // Another name of REG_DWORD: values of it read back as REG_DWORD.
    {REG_DWORD, "REG_DWORD_LITTLE_ENDIAN"},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_QWORD, "REG_QWORD"},
};

std::string hexPairs(const std::string &data)
{
    std::string text;
    char pair[3];
    for (unsigned char byte : data) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

unsigned long long fromLittleEndian(const std::string &data, size_t bytes)
{
    unsigned long long value = 0;
    for (size_t i = bytes; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(data[i]);
    return value;
}

// A whole number in decimal or 0x hexadecimal, at most `max`. With
// `negative`, a minus sign gives the number's two's complement, as -1 for
// all bits set.
std::optional<unsigned long long> parseNumber(std::string text, unsigned long long max, bool negative = false)
{
    bool minus = negative && !text.empty() && text[0] == '-';
    if (minus) text.erase(0, 1);
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::string digits = hex ? text.substr(2) : text;
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return std::nullopt;
    errno = 0;
    unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno == ERANGE || value > max) return std::nullopt;
    return minus ? (0 - value) & max : value;
}

// `text` in UTF-16LE, as Windows keeps strings; text that is no UTF-8 is
// taken as Latin-1.
std::string textAsUtf16(const std::string &text)
{
    for (const char *from : {"UTF-8", "ISO-8859-1"}) {
        iconv_t convert = iconv_open("UTF-16LE", from);
        if (convert == reinterpret_cast<iconv_t>(-1)) continue;
        std::string out(text.size() * 4, '\0');
        char *in = const_cast<char *>(text.data()), *to = out.data();
        size_t inLeft = text.size(), outLeft = out.size();
        size_t result = iconv(convert, &in, &inLeft, &to, &outLeft);
        iconv_close(convert);
        if (result != static_cast<size_t>(-1)) {
            out.resize(out.size() - outLeft);
            return out;
        }
    }
    throw RegError("Invalid text '" + text + "': it cannot be stored as UTF-16.");
}

} // namespace

std::string littleEndian(unsigned long long value, int bytes)
{
    std::string data;
    for (int i = 0; i < bytes; ++i)
        data += static_cast<char>((value >> (8 * i)) & 0xff);
    return data;
}

std::string typeName(DWORD type)
{
    for (const auto &entry : types)
        if (entry.type == type) return entry.name;
    return "REG_UNKNOWN";
}

std::optional<DWORD> typeFromName(const std::string &name)
{
    for (const auto &entry : types)
        if (!strcasecmp(entry.name, name.c_str())) return entry.type;
    return std::nullopt;
}

std::string formatForQuery(DWORD type, const std::string &data, const std::string &separator)
{
    char number[32];
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return data.substr(0, data.find('\0'));
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
        // Both kinds are stored little-endian, as Windows stores them.
        if (data.size() != 4) break;
        std::snprintf(number, sizeof number, "0x%llx", fromLittleEndian(data, 4));
        return number;
    case REG_QWORD:
        if (data.size() != 8) break;
        std::snprintf(number, sizeof number, "0x%llx", fromLittleEndian(data, 8));
        return number;
    case REG_MULTI_SZ: {
        std::string text, rest = data;
        while (!rest.empty() && rest.back() == '\0')
            rest.pop_back();
        for (char c : rest)
            text += c == '\0' ? separator : std::string(1, c);
        return text;
    }
    }
    return hexPairs(data);
}

std::string dataFromArgument(DWORD type, const std::optional<std::string> &argument, const std::string &separator)
{
    const std::string text = argument.value_or("");
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return text + '\0';
    case REG_MULTI_SZ: {
        // Each string ends with a zero and the list with one more. A
        // separator at the very end closes the last string, as in
        // "fax\0mail\0"; an empty string anywhere else is refused.
        std::string data;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find(separator, start);
            std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (part.empty()) throw RegError("Invalid REG_MULTI_SZ data '" + text + "': it holds an empty string.");
            data += part + '\0';
            if (end == std::string::npos) break;
            start = end + separator.size();
        }
        return data + '\0';
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
        // Stored little-endian whichever of the two: Windows does so.
        auto value = parseNumber(text, 0xFFFFFFFFull);
        if (!value)
            throw RegError("Invalid REG_DWORD data '" + text +
                           "': give a number from 0 to 4294967295, in decimal or as 0x hexadecimal.");
        return littleEndian(*value, 4);
    }
    case REG_QWORD: {
        auto value = parseNumber(text, ~0ull, true);
        if (!value)
            throw RegError("Invalid REG_QWORD data '" + text + "': give a number in decimal or as 0x hexadecimal.");
        return littleEndian(*value, 8);
    }
    case REG_NONE:
        // Text given to a value without a type is kept as a string, as
        // Windows keeps it.
        return argument ? textAsUtf16(text + '\0') : std::string();
    default: {
        // An odd count of digits has a zero before the first one: "abc" is
        // 0a bc.
        std::string digits = text.size() % 2 ? "0" + text : text;
        std::string data;
        for (size_t i = 0; i < digits.size(); i += 2) {
            if (!std::isxdigit(static_cast<unsigned char>(digits[i])) ||
                !std::isxdigit(static_cast<unsigned char>(digits[i + 1])))
                throw RegError("Invalid binary data '" + text + "': give hexadecimal digits.");
            data += static_cast<char>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16));
        }
        return data;
    }
    }
}
