// The .reg text format of registry exports: a header line ("Windows Registry
// Editor Version 5.00" or "REGEDIT4"), keys in brackets ("[-key]" deletes a
// key), and values as "name"=data or @=data ("name"=- deletes a value), with
// data "string", dword:0000000e, hex:01,02 or hex(N):01,02; lines of hex data
// continue after a trailing backslash.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "companions/reg/key_name.h"
#include "companions/reg/key_walk.h"

struct RegFileChange {
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
    KeyName key;
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
    int line = 0;
};

// A line that the reader did not accept, and why.
struct RegFileSkip {
    int line = 0;
    std::string problem;
};

struct RegFileContents {
    std::vector<RegFileChange> changes;
    std::vector<RegFileSkip> skipped;
};

// Parses a whole file (8-bit, UTF-8 or UTF-16LE with its byte-order mark;
// in UTF-16 an unpaired U+DC80 to U+DCFF is the byte 80 to FF).
// As Windows does, each line that is not understood is skipped (with the
// values of a key line that was skipped) and the rest is kept. Throws RegError
// only for a file without a header line; nothing is applied then.
RegFileContents parseRegFile(const std::string &bytes);

// The bytes of an exported file as Windows writes them, from the text that
// writeRegHeader and writeRegKey wrote: UTF-16LE after a byte-order mark,
// with CR LF line ends. Bytes of `text` that are no UTF-8 are kept as
// unpaired surrogates U+DC80 to U+DCFF, which the reader turns back into
// them.
std::string regFileBytes(const std::string &text);

// Writes the header of the "Windows Registry Editor Version 5.00" format.
void writeRegHeader(std::ostream &out);
// Writes one key with its values, followed by a blank line.
void writeRegKey(std::ostream &out, const KeyName &key, const std::vector<RegValue> &values);
