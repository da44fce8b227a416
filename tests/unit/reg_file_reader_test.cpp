// The .reg reader under a bounded mutation loop: whatever bytes it is given,
// it returns (or refuses a file without a header) without crashing or
// hanging, and every change and skipped line names a line of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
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

} // namespace
