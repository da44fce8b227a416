#include "companions/reg/reg_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "companions/reg/reg_error.h"
#include "companions/reg/value_text.h"

namespace {

const char *const header5 = "Windows Registry Editor Version 5.00";
const char *const header4 = "REGEDIT4";
// Windows 3.1's format, of keys of HKEY_CLASSES_ROOT and their default values.
const char *const header3 = "REGEDIT";

// The string types whose hex(N) data version 5 files hold as UTF-16LE.
bool isTextType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

void appendUtf8(std::string &out, unsigned long cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Bytes of registry text that are no UTF-8 travel through UTF-16 as the
// unpaired low surrogates U+DC80 to U+DCFF, one per byte, and come back as
// the bytes they stand for: an export imports to the same bytes. Windows
// keeps such a unit as it is.
constexpr unsigned long escapedByteBase = 0xDC00;

bool isEscapedByte(unsigned long unit)
{
    return unit >= escapedByteBase + 0x80 && unit <= escapedByteBase + 0xFF;
}

std::string utf16ToUtf8(const std::string &bytes)
{
    std::string out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned long unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            unsigned long low =
                static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (isEscapedByte(unit))
            out += static_cast<char>(unit - escapedByteBase);
        else
            appendUtf8(out, unit);
    }
    return out;
}

// The length of the UTF-8 sequence at `at`, 0 when the bytes there are no
// UTF-8 (overlong forms and encoded surrogates included, so that their bytes
// are escaped one by one and come back unchanged). `cp` gets the code point.
size_t utf8Sequence(const std::string &text, size_t at, unsigned long &cp)
{
    unsigned char c = text[at];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (!length || at + length > text.size()) return 0;
    cp = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = text[at + k];
        if ((next & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
    return length;
}

bool isUtf8(const std::string &text)
{
    unsigned long cp = 0;
    for (size_t i = 0; i < text.size();) {
        size_t length = utf8Sequence(text, i, cp);
        if (!length) return false;
        i += length;
    }
    return true;
}

std::string utf8ToUtf16(const std::string &text)
{
    std::string out;
    auto unit = [&](unsigned long u) {
        out += static_cast<char>(u & 0xff);
        out += static_cast<char>(u >> 8);
    };
    for (size_t i = 0; i < text.size();) {
        unsigned long cp = 0;
        size_t length = utf8Sequence(text, i, cp);
        if (!length) {
            unit(escapedByteBase + static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
        i += length;
    }
    return out;
}

std::string trim(const std::string &text)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// Thrown for a line the reader does not accept; the line is skipped.
struct LineRejected {
    int line;
    std::string problem;
};

class Parser {
public:
    explicit Parser(const std::string &bytes) { splitLines(decode(bytes)); }

    RegFileContents run()
    {
        // The header must be the first line: a blank line before it makes
        // the file no registry script.
        std::string first = lines.empty() ? "" : trim(lines[0]);
        bool version3 = false;
        if (first.compare(0, std::strlen(header5), header5) == 0) {
            unicode = true;
        } else if (first == header3 || first.compare(0, std::strlen(header3) + 1, std::string(header3) + ' ') == 0 ||
                   first.compare(0, std::strlen(header3) + 1, std::string(header3) + '\t') == 0) {
            version3 = true;
        } else if (first.compare(0, std::strlen(header4), header4) != 0) {
            throw RegError(std::string("line 1: the file does not begin with \"") + header5 + "\", \"" + header4 +
                           "\" or \"" + header3 + "\".");
        }
        for (size_t i = 1; i < lines.size(); ++i) {
            lineNumber = static_cast<int>(i) + 1;
            std::string line = trim(lines[i]);
            if (line.empty() || line[0] == ';') continue;
            try {
                if (version3) {
                    version3Line(line);
                } else if (line[0] == '[') {
                    keyLine(line);
                } else if (line[0] == '"' || line[0] == '@') {
                    valueLine(line, i);
                } else {
                    fail(lineNumber, "unrecognised line '" + line + "'.");
                }
            } catch (const LineRejected &rejected) {
                contents.skipped.push_back(RegFileSkip{rejected.line, rejected.problem});
            }
        }
        return std::move(contents);
    }

private:
    [[noreturn]] static void fail(int line, const std::string &problem) { throw LineRejected{line, problem}; }

    static std::string decode(const std::string &bytes)
    {
        if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
            static_cast<unsigned char>(bytes[1]) == 0xFE)
            return utf16ToUtf8(bytes.substr(2));
        if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
        return bytes;
    }

    void splitLines(const std::string &text)
    {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }

    void keyLine(const std::string &line)
    {
        // The values under a key line that was not accepted go nowhere.
        inKey = false;
        if (line.back() != ']') fail(lineNumber, "a key line must end with ']'.");
        std::string inner = line.substr(1, line.size() - 2);
        bool remove = !inner.empty() && inner[0] == '-';
        if (remove) inner.erase(0, 1);
        KeyName key;
        try {
            key = parseKeyNameAsWritten(inner);
        } catch (const RegError &e) {
            fail(lineNumber, e.what());
        }
        if (remove && key.isRoot()) fail(lineNumber, "a root key cannot be deleted.");
        contents.changes.push_back(RegFileChange{remove ? RegFileChange::DeleteKey : RegFileChange::CreateKey, key, "",
                                                 REG_NONE, "", lineNumber});
        current = key;
        inKey = !remove;
    }

    // A line of the version 3 format: "HKEY_CLASSES_ROOT\key = text" sets the
    // key's default value to the text as it stands (no quotes, no escapes);
    // without " = text" the key is only created. A line that does not begin
    // with HKEY_CLASSES_ROOT is a comment.
    void version3Line(const std::string &line)
    {
        const std::string root = "HKEY_CLASSES_ROOT";
        if (line.size() < root.size() || strncasecmp(line.c_str(), root.c_str(), root.size()) != 0) return;
        size_t equals = line.find(" = ");
        std::string keyText = trim(line.substr(0, equals));
        KeyName key;
        try {
            key = parseKeyNameAsWritten(keyText);
        } catch (const RegError &e) {
            fail(lineNumber, e.what());
        }
        if (!key.classes) fail(lineNumber, "a version 3 file names keys of HKEY_CLASSES_ROOT only.");
        contents.changes.push_back(RegFileChange{RegFileChange::CreateKey, key, "", REG_NONE, "", lineNumber});
        if (equals != std::string::npos)
            contents.changes.push_back(RegFileChange{RegFileChange::SetValue, key, "", REG_SZ,
                                                     line.substr(equals + 3) + '\0', lineNumber});
    }

    // Reads a quoted text at `pos` (just after the opening quote) with the
    // escapes \\ and \"; `pos` ends after the closing quote.
    std::string quoted(const std::string &line, size_t &pos)
    {
        std::string text;
        for (; pos < line.size(); ++pos) {
            char c = line[pos];
            if (c == '"') {
                ++pos;
                return text;
            }
            if (c == '\\') {
                if (pos + 1 >= line.size()) break;
                char next = line[++pos];
                if (next != '\\' && next != '"')
                    fail(lineNumber, std::string("unknown escape '\\") + next + "' (only \\\\ and \\\" are allowed).");
                text += next;
            } else {
                text += c;
            }
        }
        fail(lineNumber, "a quoted text has no closing quote.");
    }

    void valueLine(const std::string &line, size_t &index)
    {
        if (!inKey) fail(lineNumber, "a value must follow a key line such as [HKEY_CURRENT_USER\\Software].");
        size_t pos = 1;
        std::string name = line[0] == '@' ? "" : quoted(line, pos);
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= line.size() || line[pos] != '=') fail(lineNumber, "'=' expected after the value name.");
        std::string data = trim(line.substr(pos + 1));
        RegFileChange change{RegFileChange::SetValue, current, name, REG_NONE, "", lineNumber};
        if (data == "-") {
            change.kind = RegFileChange::DeleteValue;
        } else if (!data.empty() && data[0] == '"') {
            size_t at = 1;
            change.type = REG_SZ;
            change.data = quoted(data, at) + '\0';
            std::string rest = trim(data.substr(at));
            if (!rest.empty() && rest[0] != ';') fail(lineNumber, "unexpected text '" + rest + "' after the string.");
        } else if (data.compare(0, 6, "dword:") == 0) {
            std::string digits = trim(data.substr(6));
            if (digits.empty() || digits.size() > 8 ||
                digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                fail(lineNumber, "bad dword data '" + data + "' (expected dword: and up to 8 hexadecimal digits).");
            change.type = REG_DWORD;
            change.data = littleEndian(std::strtoul(digits.c_str(), nullptr, 16), 4);
        } else if (data.compare(0, 3, "hex") == 0) {
            hexData(data, index, change);
        } else {
            fail(lineNumber, "unrecognised value data '" + data + "'.");
        }
        contents.changes.push_back(change);
    }

    // Hex data without its comment: a ';' starts one, after the data or
    // after the backslash that continues it.
    static std::string hexPiece(const std::string &text) { return trim(text.substr(0, text.find(';'))); }

    // The hex data that starts with `first` on line `index`, joined with the
    // lines that continue it after a trailing backslash. Blank lines inside
    // the data are passed over, and the data may end with the file. A
    // continuation line that starts with a comma, or holds only a backslash,
    // makes the whole value rejected; its lines are read to the end all the
    // same, so that none of them is taken for a line of its own.
    std::string continuedHex(const std::string &first, size_t &index)
    {
        int firstLine = lineNumber;
        std::string bytes = hexPiece(first);
        bool broken = false;
        while (!bytes.empty() && bytes.back() == '\\') {
            bytes.pop_back();
            size_t next = index + 1;
            while (next < lines.size() && trim(lines[next]).empty())
                ++next;
            if (next >= lines.size()) break;
            index = next;
            std::string piece = hexPiece(lines[index]);
            if (piece == "\\" || (!piece.empty() && piece[0] == ',')) broken = true;
            bytes += piece;
        }
        lineNumber = static_cast<int>(index) + 1;
        if (broken)
            fail(firstLine, "a line continuing the hex data starts with a comma or holds only a backslash; the value "
                            "was left out.");
        return bytes;
    }

    void hexData(std::string data, size_t &index, RegFileChange &change)
    {
        size_t colon = data.find(':');
        if (colon == std::string::npos) fail(lineNumber, "':' expected after hex.");
        // The continuation lines belong to this value even when it is refused.
        int firstLine = lineNumber;
        std::string bytes = continuedHex(data.substr(colon + 1), index);
        std::string kind = data.substr(0, colon);
        if (kind == "hex") {
            change.type = REG_BINARY;
        } else if (kind.size() > 5 && kind.compare(0, 4, "hex(") == 0 && kind.back() == ')' && kind.size() - 5 <= 8 &&
                   kind.substr(4, kind.size() - 5).find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
            change.type = static_cast<DWORD>(std::strtoul(kind.substr(4, kind.size() - 5).c_str(), nullptr, 16));
        } else {
            fail(firstLine, "bad value type '" + kind + "' (expected hex or hex(N)).");
        }
        std::string item;
        for (size_t i = 0; i <= bytes.size(); ++i) {
            if (i < bytes.size() && bytes[i] != ',') {
                item += bytes[i];
                continue;
            }
            item = trim(item);
            bool last = i == bytes.size();
            if (item.empty() && last) break; // empty data, or a trailing comma
            if (item.empty() || item.size() > 2 ||
                item.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                fail(firstLine, "bad hex byte '" + item + "' (expected two hexadecimal digits).");
            change.data += static_cast<char>(std::strtoul(item.c_str(), nullptr, 16));
            item.clear();
        }
        if (unicode && isTextType(change.type)) {
            if (change.data.size() % 2)
                fail(firstLine, "text data of a version 5 file must be UTF-16 (an even count of bytes).");
            change.data = utf16ToUtf8(change.data);
        }
    }

    std::vector<std::string> lines;
    RegFileContents contents;
    bool unicode = false;
    bool inKey = false;
    KeyName current;
    int lineNumber = 0;
};

std::string escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

void writeHex(std::ostream &out, std::string prefix, const std::string &bytes)
{
    std::string line = prefix;
    char pair[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(bytes[i]));
        line += pair;
        if (i + 1 < bytes.size()) {
            line += ',';
            // Lines stay below 80 columns, as regedit writes them.
            if (line.size() > 75) {
                out << line << "\\\n";
                line = "  ";
            }
        }
    }
    out << line << '\n';
}

} // namespace

RegFileContents parseRegFile(const std::string &bytes)
{
    return Parser(bytes).run();
}

void writeRegHeader(std::ostream &out)
{
    out << header5 << "\n\n";
}

void writeRegKey(std::ostream &out, const KeyName &key, const std::vector<RegValue> &values)
{
    out << '[' << key.full() << "]\n";
    for (const auto &value : values) {
        std::string name = value.name.empty() ? "@" : '"' + escaped(value.name) + '"';
        const std::string &data = value.data;
        std::string text = data.substr(0, data.find('\0'));
        // Anything a quoted string would not bring back as it was goes out
        // as hex(1): a line break, an embedded zero, a missing terminator or
        // bytes that are no UTF-8 text.
        bool plainString = value.type == REG_SZ && text.find_first_of("\r\n") == std::string::npos &&
                           data.size() == text.size() + 1 && isUtf8(text);
        if (plainString) {
            out << name << "=\"" << escaped(text) << "\"\n";
        } else if (value.type == REG_DWORD && data.size() == 4) {
            char digits[16];
            unsigned long number = 0;
            for (int i = 3; i >= 0; --i)
                number = (number << 8) | static_cast<unsigned char>(data[i]);
            std::snprintf(digits, sizeof digits, "%08lx", number);
            out << name << "=dword:" << digits << '\n';
        } else if (value.type == REG_BINARY) {
            writeHex(out, name + "=hex:", data);
        } else {
            char kind[24];
            std::snprintf(kind, sizeof kind, "=hex(%x):", static_cast<unsigned>(value.type));
            writeHex(out, name + kind, isTextType(value.type) ? utf8ToUtf16(data) : data);
        }
    }
    out << '\n';
}

std::string regFileBytes(const std::string &text)
{
    std::string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    return "\xFF\xFE" + utf8ToUtf16(lines);
}
