// The program's string table, loaded by number in the user's language.
#pragma once

#include <cstddef>
#include <string>

struct StringResource {
    const char *locale; // "de", "pt_BR", ...; empty for the English table
    int id;
    const char *text;
};

// Supplied by the program: its string table, compiled from its resource script.
extern const StringResource kStringResources[];
extern const std::size_t kStringResourceCount;

// The text of entry `id` in the user's language, else in English; empty when
// the table has no such entry.
std::string LoadStr(int id);

// The captions of the message dialogs, entries of the program's table.
enum CaptionId { idCaptionConfirm = 101, idCaptionError = 102, idCaptionWarning = 103, idCaptionInformation = 104 };

// The English text of a table entry given in any language of the table; any
// other text as it is. For the log, whose records stay English.
std::string EnglishText(const std::string &text);
