/*
 * Reads launcher/Brenlow.rc from the source tree into one string table per language; stringTable
 * parses it once and keeps the result.
 */
#include "tests/support/resource_script.h"

#include <fstream>
#include <regex>
#include <stdexcept>

std::vector<LanguageTable> programStringTables()
{
    std::ifstream in(std::string(BRENLOW_SOURCE_DIR) + "/launcher/Brenlow.rc");
    const std::regex languageLine(R"(^\s*LANGUAGE\s+(\w+\s*,\s*\w+)\s*$)");
    // The text runs to the last quote on the line with its escapes untouched; the comma after the
    // number is optional.
    const std::regex entryLine(R"re(^\s*(\d+)\s*,?\s*"(.*)"\s*$)re");
    std::vector<LanguageTable> tables;
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_match(line, match, languageLine))
            tables.push_back({match[1], {}});
        else if (std::regex_match(line, match, entryLine) && !tables.empty())
            tables.back().texts[std::stoi(match[1])] = match[2];
    }
    return tables;
}

const LanguageTable &stringTable(const std::string &language)
{
    // Parsed on first use only; a missing script gives no tables, so every lookup throws.
    static const std::vector<LanguageTable> tables = programStringTables();
    for (const LanguageTable &table : tables)
        if (table.language.rfind(language, 0) == 0) return table;
    throw std::runtime_error("no string table for " + language);
}
