// The registry: a tree of keys holding typed values, in two hives shared by
// every process of the machine.
//
// HKEY_LOCAL_MACHINE is the machine hive, HKEY_CURRENT_USER the hive of the
// user who runs the process. Each hive is one SQLite database; the files are
// named by BRENLOW_HKLM and BRENLOW_HKCU, or default to
// /var/lib/brenlow/registry/machine.db and
// ${XDG_CONFIG_HOME:-$HOME/.config}/brenlow/registry/user.db. A missing file is
// an empty hive; the first change creates it.
//
// Key and value names compare without regard to ASCII case and keep the case
// they were created with. Every call is one transaction of its own. The calls
// return a Windows error code (0 for success) and also leave a failure's code
// as the thread's last error.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/wintypes.h"

#ifdef _WIN32
#include <winreg.h>
#else
// An open key. Its object is private to the registry; only the predefined
// roots below and handles returned by the calls are valid.
struct RegistryKey;
using HKEY = RegistryKey *;
using PHKEY = HKEY *;

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access rights of a key handle.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Options and dispositions of RegCreateKeyExA.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Codes of the registry beside those in platform/errors.h.
constexpr DWORD ERROR_REGISTRY_IO_FAILED = 1016;

// Opens `subKey` (backslash-separated, relative to `key`; empty opens `key`
// again). 2 when it does not exist; 5 when `access` asks to change a hive that
// this process may only read.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);

// Opens `subKey`, creating the keys of its path that are missing.
// `disposition` (may be null) tells which happened. `keyClass` and `security`
// are accepted for the Windows shape and ignored.
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                     void *security, PHKEY result, LPDWORD disposition);

LONG RegCloseKey(HKEY key);

// Reads a value. `data` may be null to ask for the type and size only. When
// `*size` is too small the result is 234 and `*size` is the size needed.
// String data is always returned with its terminating zero (two for
// REG_MULTI_SZ), also when it was stored without one.
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);

// Writes a value; needs KEY_SET_VALUE on `key`. The bytes are stored as given.
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE *data, DWORD size);

// Deletes a value; 2 when it does not exist.
LONG RegDeleteValueA(HKEY key, LPCSTR valueName);

// Deletes `subKey` and its values; 5 when it still has subkeys.
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);

// Deletes `subKey` with everything below it; with a null or empty `subKey`
// deletes every subkey and value of `key` but keeps the key itself.
LONG RegDeleteTreeA(HKEY key, LPCSTR subKey);

// The subkey at `index`, in order of their names: its name into `name`
// (`*nameLength` characters without the terminating zero on return). 259 past
// the last one. `keyClass`, `classLength` and `lastWriteTime` are ignored.
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved, LPSTR keyClass,
                   LPDWORD classLength, void *lastWriteTime);

// The value at `index`, in the order the values were created: its name, and
// as RegQueryValueExA its type and data. 259 past the last one.
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD size);

// Not a Windows call: runs `body`, and the changes that the registry calls in
// it make to the hive of `key` are committed together when it returns 0, or
// none of them otherwise. Its result is that of `body`, or the code of a
// failed commit. Other processes see either all of the changes or none.
// `body` may run more than once when the hive is contended, so it should do
// nothing beside its registry calls that cannot be repeated.
LONG RegRunInTransaction(HKEY key, const std::function<LONG()> &body);

// Not a Windows call: as RegRunInTransaction, for the changes that `body`
// makes to both hives. The two hive files are committed together: after a
// crash or a failed commit both hold all of the changes or neither holds any.
LONG RegRunInTransactionOnBothHives(const std::function<LONG()> &body);
#endif // the system declares the keys, values and calls on Windows, which has
       // no hive transactions of this kind

#include <string>

// Not a Windows call: the hive file of `root` (HKEY_LOCAL_MACHINE or
// HKEY_CURRENT_USER) and what was wrong with it when this process last tried
// to open, read or change it, as "<file>: <reason>" with the reason the
// database or the system gave ("file is not a database", "Permission
// denied", ...; "No such file or directory" for a missing file, which reads
// as an empty hive). Empty when that went well, and always on Windows, whose
// registry is the system's.
std::string RegHiveProblem(HKEY root);

// That problem as the launcher's log and the registry tool give it,
// "Registry hive <file>: <reason>"; empty when there is none.
inline std::string describeHiveProblem(HKEY root)
{
    const std::string problem = RegHiveProblem(root);
    return problem.empty() ? problem : "Registry hive " + problem;
}

// A failed registry call's text with the problem of the hive it went to
// after it, so that the record names the file and the reason.
inline std::string withHiveProblem(const std::string &message, HKEY root)
{
    const std::string problem = describeHiveProblem(root);
    if (problem.empty()) return message;
    return message + (!message.empty() && message.back() == '.' ? " " : ". ") + problem;
}
