#include "companions/reg/value_text.h"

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
    {REG_NONE, "REG_NONE"},         {REG_SZ, "REG_SZ"},       {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"},     {REG_DWORD, "REG_DWORD"}, {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_MULTI_SZ, "REG_MULTI_SZ"}, {REG_QWORD, "REG_QWORD"},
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

// A whole number in decimal or 0x hexadecimal, at most `max`.
std::optional<unsigned long long> parseNumber(const std::string &text, unsigned long long max)
{
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::string digits = hex ? text.substr(2) : text;
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return std::nullopt;
    errno = 0;
    unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (errno == ERANGE || value > max) return std::nullopt;
    return value;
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

std::string formatForQuery(DWORD type, const std::string &data)
{
    char number[32];
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return data.substr(0, data.find('\0'));
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
        if (data.size() != 4) break;
        {
            unsigned long value = fromLittleEndian(data, 4);
            if (type == REG_DWORD_BIG_ENDIAN) value = __builtin_bswap32(static_cast<uint32_t>(value));
            std::snprintf(number, sizeof number, "0x%lx", value);
        }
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
            text += c == '\0' ? std::string("\\0") : std::string(1, c);
        return text;
    }
    }
    return hexPairs(data);
}

std::string dataFromArgument(DWORD type, const std::string &text, const std::string &separator)
{
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return text + '\0';
    case REG_MULTI_SZ: {
        if (text.empty()) return std::string(1, '\0');
        std::string data;
        size_t start = 0;
        for (;;) {
            size_t end = separator.empty() ? std::string::npos : text.find(separator, start);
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
        auto value = text.empty() ? std::optional<unsigned long long>(0) : parseNumber(text, 0xFFFFFFFFull);
        if (!value)
            throw RegError("Invalid REG_DWORD data '" + text +
                           "': give a number from 0 to 4294967295, in decimal or as 0x hexadecimal.");
        if (type == REG_DWORD_BIG_ENDIAN) return littleEndian(__builtin_bswap32(static_cast<uint32_t>(*value)), 4);
        return littleEndian(*value, 4);
    }
    case REG_QWORD: {
        auto value = text.empty() ? std::optional<unsigned long long>(0) : parseNumber(text, ~0ull);
        if (!value)
            throw RegError("Invalid REG_QWORD data '" + text + "': give a number in decimal or as 0x hexadecimal.");
        return littleEndian(*value, 8);
    }
    default: {
        if (text.size() % 2) throw RegError("Invalid binary data '" + text + "': give pairs of hexadecimal digits.");
        std::string data;
        for (size_t i = 0; i < text.size(); i += 2) {
            if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
                throw RegError("Invalid binary data '" + text + "': give pairs of hexadecimal digits.");
            data += static_cast<char>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16));
        }
        return data;
    }
    }
}
