// The string tables of the program's resource script, read as the tests see
// them: one table per LANGUAGE statement, its texts with their escapes (\n)
// as written, which is also how the dialog log writes them.
#pragma once

#include <map>
#include <string>
#include <vector>

struct LanguageTable {
    std::string language; // as the LANGUAGE statement names it, e.g. "LANG_GERMAN, SUBLANG_GERMAN"
    std::map<int, std::string> texts;
};

// The tables of launcher/Brenlow.rc, in the order of the script.
std::vector<LanguageTable> programStringTables();

// The table whose LANGUAGE statement starts with `language` ("LANG_GERMAN").
const LanguageTable &stringTable(const std::string &language);
