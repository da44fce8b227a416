// The .reg reader under a bounded mutation loop: whatever bytes it is given,
// it returns (or refuses a file without a header) without crashing or
// hanging, and every change and skipped line names a line of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "companions/reg/reg_error.h"
#include "companions/reg/reg_file.h"

namespace {

const std::vector<std::string> seeds = {
    "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Velmora\\Orlanix]\r\n"
    "@=\"Orlanix \\\"main\\\"\"\r\n\"InstallDir_0\"=\"C:\\\\Program Files\\\\Orlanix\"\r\n"
    "\"Version\"=dword:0000000e\r\n\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,\\\r\n"
    "  16,17,18,19,1a\r\n\"Path\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\r\n"
    "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n\"Gone\"=-\r\n",
    "REGEDIT4\n[-HKEY_CURRENT_USER\\Software\\Old]\n[HKCU\\Software\\New]\n\"a\"=hex(2):41,42,00\n"
    "\"b\"=hex:01,\\ ;comment\n\n  02\n#comment\n[ HKEY_CURRENT_USER\\x]\n\"c\"=dword:1\n",
    "REGEDIT\nHKEY_CLASSES_ROOT\\.txt = txtfile\nHKEY_CLASSES_ROOT\\txtfile\\shell\nnot a key\n"
    "HKEY_USERS\\.DEFAULT\\x = y\nHKEY_CLASSES_ROOT = z\n",
    std::string("\xFF\xFE", 2) + std::string("R\0E\0G\0E\0D\0I\0T\0"
                                             "4\0\n\0[\0H\0K\0C\0U\0]\0\n\0",
                                             32),
};

// Pieces of the format, so that mutations reach past the first check.
const std::vector<std::string> tokens = {
    "\\",
    ",",
    ",\\",
    "\n",
    "\r\n",
    "[",
    "]",
    "[-",
    "\"",
    "@=",
    "=-",
    ";",
    "#",
    "hex:",
    "hex(7):",
    "hex(ffffffff):",
    "dword:",
    "ffffffff",
    "HKEY_LOCAL_MACHINE\\",
    "HKCU\\",
    "HKEY_CLASSES_ROOT\\",
    "HKEY_USERS\\.DEFAULT\\",
    "HKCC",
    " = ",
    "\xED\xB3\xA9",
    "\\\\",
    "\\\"",
    std::string("\0", 1),
    "\xFF\xFE",
    "\xC3",
};

std::string mutate(std::string text, std::mt19937 &random)
{
    int rounds = 1 + static_cast<int>(random() % 4);
    for (int r = 0; r < rounds; ++r) {
        size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 5) {
        case 0: // flip a byte
            if (!text.empty()) text[std::min(at, text.size() - 1)] = static_cast<char>(random());
            break;
        case 1: // remove a run
            if (!text.empty()) text.erase(std::min(at, text.size() - 1), 1 + random() % 8);
            break;
        case 2: // insert a piece of the format
            text.insert(at, tokens[random() % tokens.size()]);
            break;
        case 3: { // repeat a run
            if (text.empty()) break;
            size_t from = random() % text.size();
            text.insert(at, text.substr(from, 1 + random() % 40));
            break;
        }
        default: // cut the file short
            text.resize(at);
            break;
        }
    }
    return text;
}

TEST(RegFileReader, MutatedFilesNeverCrashOrHangAndNameRealLines)
{
    std::mt19937 random(20261213);
    auto started = std::chrono::steady_clock::now();
    int parsed = 0, refused = 0;
    const int inputs = 100000;
    for (int n = 0; n < inputs; ++n) {
        std::string text = mutate(seeds[n % seeds.size()], random);
        size_t lineCount = std::count(text.begin(), text.end(), '\n') + 1;
        try {
            RegFileContents contents = parseRegFile(text);
            ++parsed;
            for (const auto &change : contents.changes) {
                ASSERT_GE(change.line, 2) << text;
                // Every decoded line break, UTF-16 ones too, holds a 0x0A byte.
                ASSERT_LE(static_cast<size_t>(change.line), lineCount) << text;
                ASSERT_NE(change.key.root, nullptr) << text;
            }
            for (const auto &skip : contents.skipped) {
                ASSERT_GE(skip.line, 2) << text;
                ASSERT_LE(static_cast<size_t>(skip.line), lineCount) << text;
                ASSERT_FALSE(skip.problem.empty()) << text;
            }
        } catch (const RegError &) {
            ++refused;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Most inputs keep their header, so the loop does test the line reader.
    EXPECT_GT(parsed, inputs / 2);
    EXPECT_GT(refused, 0);
    RecordProperty("seconds", std::to_string(seconds));
    std::printf("%d inputs (%d read, %d refused) in %.1f s\n", inputs, parsed, refused, seconds);
}

// Random bytes of `length`, drawn mostly from a few that matter to the
// format: line breaks, quotes, backslashes, zeros, bytes that are no UTF-8
// on their own and pieces of UTF-8 sequences.
std::string randomBytes(std::mt19937 &random, size_t length, const std::string &excluded)
{
    static const char bytesThatMatter[] = "\r\n\"\\;=[]@,\0 aZ\x7F\x80\xBF\xC3\xA9\xE9\xED\xB3\xF0\x9F\xFF";
    // All of them, the zero inside included, but not the terminator.
    static const std::string interesting(bytesThatMatter, sizeof bytesThatMatter - 1);
    std::string bytes;
    while (bytes.size() < length) {
        char c = random() % 2 ? interesting[random() % interesting.size()] : static_cast<char>(random());
        if (excluded.find(c) == std::string::npos) bytes += c;
    }
    return bytes;
}

// What the writer writes, the reader reads back to the same bytes: names and
// data of every type, text that is no UTF-8 included.
TEST(RegFileReader, WhatIsExportedReadsBackToTheSameBytes)
{
    std::mt19937 random(1312);
    const DWORD types[] = {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_BINARY, REG_DWORD, REG_NONE, 0x12345};
    for (int n = 0; n < 20000; ++n) {
        KeyName key{n % 2 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                    "Software\\" + randomBytes(random, 1 + random() % 12, std::string("\\\r\n\0", 4))};
        std::vector<RegValue> values;
        for (int v = static_cast<int>(random() % 4); v > 0; --v) {
            DWORD type = types[random() % std::size(types)];
            std::string data = randomBytes(random, type == REG_DWORD ? 4 : random() % 40, "");
            // Strings mostly end as the registry hands them out.
            if (type == REG_SZ && random() % 2) data = data.substr(0, data.find('\0')) + '\0';
            values.push_back(RegValue{randomBytes(random, random() % 10, std::string("\r\n\0", 3)), type, data});
        }
        std::ostringstream text;
        writeRegHeader(text);
        writeRegKey(text, key, values);
        RegFileContents contents = parseRegFile(regFileBytes(text.str()));
        ASSERT_TRUE(contents.skipped.empty()) << text.str() << contents.skipped[0].problem;
        ASSERT_EQ(contents.changes.size(), values.size() + 1) << text.str();
        EXPECT_EQ(contents.changes[0].key.path, key.path);
        for (size_t i = 0; i < values.size(); ++i) {
            const RegFileChange &change = contents.changes[i + 1];
            ASSERT_EQ(change.kind, RegFileChange::SetValue);
            ASSERT_EQ(change.name, values[i].name) << text.str();
            ASSERT_EQ(change.type, values[i].type) << text.str();
            ASSERT_EQ(change.data, values[i].data) << text.str();
        }
    }
}

} // namespace
