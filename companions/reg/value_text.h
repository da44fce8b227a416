// Value types and data as reg shows them and takes them on its command line.
#pragma once

#include <optional>
#include <string>

#include "platform/wintypes.h"

// "REG_SZ", "REG_DWORD", ...
std::string typeName(DWORD type);
std::optional<DWORD> typeFromName(const std::string &name);

// The data column of `reg query`: strings as they are, numbers as 0x and
// lowercase hexadecimal, binary data as uppercase hexadecimal pairs, the
// strings of REG_MULTI_SZ joined by `separator`.
std::string formatForQuery(DWORD type, const std::string &data, const std::string &separator = "\\0");

// The bytes to store for /d `argument` (none when /d was not given) of
// `type`; `separator` splits REG_MULTI_SZ strings. Throws RegError naming bad
// data.
std::string dataFromArgument(DWORD type, const std::optional<std::string> &argument, const std::string &separator);

// Little-endian bytes of a number.
std::string littleEndian(unsigned long long value, int bytes);
