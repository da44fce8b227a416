// The Reg* calls on top of the SQLite hives.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/errors.h"
#include "platform/posix/registry_hive.h"
#include "platform/registry.h"

using brenlow::registry::Hive;
using brenlow::registry::HiveDb;
using brenlow::registry::HiveId;
using brenlow::registry::Statement;

namespace {

struct ListedValue {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

// The subkeys and values of a key as one read listed them, kept while the
// hive's view inside a transaction stays the same: enumerating by index then
// costs one query per listing instead of one per index.
template <typename Row> struct Rows {
    unsigned long view = 0; // the hive's view they were read in
    std::vector<Row> rows;
};

struct Listing {
    std::mutex mutex;
    Rows<std::string> keys;
    Rows<ListedValue> values;
};

// Entry `index` of `rows` into `entry`, the rows read again with `read`
// unless they were read in `view`.
template <typename Row, typename Read>
LONG listedEntry(Listing &listing, Rows<Row> &rows, unsigned long view, DWORD index, Read read, Row &entry)
{
    std::lock_guard lock(listing.mutex);
    if (rows.view != view) {
        rows.rows.clear();
        read(rows.rows);
        rows.view = view;
    }
    if (index >= rows.rows.size()) return ERROR_NO_MORE_ITEMS;
    entry = rows.rows[index];
    return ERROR_SUCCESS;
}

} // namespace

// What a handle stands for: a key of a hive, by its row id (0 is the root).
struct RegistryKey {
    HiveId hive;
    sqlite3_int64 id;
    REGSAM access;
    unsigned generation;
    std::shared_ptr<Listing> listing = std::make_shared<Listing>();
};

namespace {

// Rights that change the hive.
constexpr REGSAM writeRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000 /*DELETE*/ |
                               0x00040000 /*WRITE_DAC*/ | 0x00080000 /*WRITE_OWNER*/;

std::mutex &handlesMutex()
{
    static auto *m = new std::mutex;
    return *m;
}

std::unordered_set<RegistryKey *> &handles()
{
    // Never destroyed, like the hives: keys may be closed during exit.
    static auto *set = new std::unordered_set<RegistryKey *>;
    return *set;
}

LONG finish(LONG code)
{
    if (code != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(code));
    return code;
}

std::optional<RegistryKey> resolve(HKEY key)
{
    // The roots keep their listings as handles do.
    static auto *machineListing = new std::shared_ptr<Listing>(std::make_shared<Listing>());
    static auto *userListing = new std::shared_ptr<Listing>(std::make_shared<Listing>());
    if (key == HKEY_LOCAL_MACHINE)
        return RegistryKey{HiveId::Machine, 0, KEY_ALL_ACCESS, Hive::get(HiveId::Machine).generation(),
                           *machineListing};
    if (key == HKEY_CURRENT_USER)
        return RegistryKey{HiveId::User, 0, KEY_ALL_ACCESS, Hive::get(HiveId::User).generation(), *userListing};
    std::lock_guard lock(handlesMutex());
    if (!handles().count(key)) return std::nullopt;
    RegistryKey copy = *key;
    // A handle into a hive file that is no longer the one in use.
    if (copy.generation != Hive::get(copy.hive).generation()) return std::nullopt;
    return copy;
}

HKEY newHandle(const RegistryKey &key)
{
    auto *handle = new RegistryKey(key);
    std::lock_guard lock(handlesMutex());
    handles().insert(handle);
    return handle;
}

std::string fold(const std::string &name)
{
    std::string folded = name;
    for (char &c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

std::vector<std::string> splitPath(LPCSTR path)
{
    std::vector<std::string> parts;
    if (!path) return parts;
    std::string part;
    for (const char *p = path;; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
            if (*p == '\0') break;
        } else {
            part += *p;
        }
    }
    return parts;
}

// The root is no row of `keys`: a row with its id makes the root a key of
// its own subtree, and every walk down the tree would go round for ever.
[[noreturn]] void rootInACycle()
{
    throw brenlow::registry::SqliteError{SQLITE_CORRUPT, 0, "a key is its own ancestor"};
}

bool keyExists(const HiveDb &db, sqlite3_int64 id)
{
    if (id == 0) return true;
    Statement q(db, "SELECT 1 FROM main.keys WHERE id=?1");
    q.bind(1, id);
    return q.step();
}

std::optional<sqlite3_int64> findChild(const HiveDb &db, sqlite3_int64 parent, const std::string &name)
{
    Statement q(db, "SELECT id FROM main.keys WHERE parent=?1 AND folded=?2");
    q.bind(1, parent).bind(2, fold(name));
    if (!q.step()) return std::nullopt;
    if (q.int64(0) == 0) rootInACycle();
    return q.int64(0);
}

// Follows `parts` from `start`. With `create`, missing keys are made and
// `created` tells whether the last one was new.
LONG walk(const HiveDb &db, sqlite3_int64 start, const std::vector<std::string> &parts, bool create, sqlite3_int64 &id,
          bool *created = nullptr)
{
    if (!keyExists(db, start)) return ERROR_KEY_DELETED;
    id = start;
    if (created) *created = false;
    for (const auto &part : parts) {
        if (part.size() > 255) return ERROR_INVALID_PARAMETER;
        auto child = findChild(db, id, part);
        if (child) {
            id = *child;
            if (created) *created = false;
            continue;
        }
        if (!create) return ERROR_FILE_NOT_FOUND;
        Statement insert(db, "INSERT INTO main.keys(parent, name, folded) VALUES(?1, ?2, ?3)");
        insert.bind(1, id).bind(2, part).bind(3, fold(part));
        insert.step();
        id = sqlite3_last_insert_rowid(db.db);
        if (created) *created = true;
    }
    return ERROR_SUCCESS;
}

// Deletes the values and subkeys of `id`, and `id` itself unless it is the
// root or `keepSelf` is set.
void deleteSubtree(const HiveDb &db, sqlite3_int64 id, bool keepSelf)
{
    if (Statement(db, "SELECT 1 FROM main.keys WHERE id=0").step()) rootInACycle();
    // UNION, not UNION ALL: the walk ends even on rows that loop.
    const char *tree =
        "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION SELECT k.id FROM main.keys k JOIN sub ON k.parent=sub.id) ";
    Statement values(db, (std::string(tree) + "DELETE FROM main.vals WHERE key IN (SELECT id FROM sub)").c_str());
    values.bind(1, id);
    values.step();
    Statement keys(db, (std::string(tree) + "DELETE FROM main.keys WHERE id IN (SELECT id FROM sub) AND id<>?2").c_str());
    keys.bind(1, id).bind(2, keepSelf ? id : sqlite3_int64{0});
    keys.step();
}

// String data as callers get it: what was stored, with a terminating zero
// added where the text would otherwise run to its end unterminated. Data
// stored empty stays empty, and a terminated string or list is left as it
// is, as Windows returns them.
std::string withTerminator(DWORD type, std::string data)
{
    bool text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
    if (text && !data.empty() && data.back() != '\0') data.push_back('\0');
    return data;
}

// Copies `value` out as RegQueryValueExA does.
LONG deliver(const std::string &value, DWORD type, LPDWORD typeOut, LPBYTE data, LPDWORD size)
{
    if (typeOut) *typeOut = type;
    if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD needed = static_cast<DWORD>(value.size());
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed) std::memcpy(data, value.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

} // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM access, PHKEY result)
{
    if (!result) return finish(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    auto base = resolve(key);
    if (!base) return finish(ERROR_INVALID_HANDLE);
    Hive &hive = Hive::get(base->hive);
    auto parts = splitPath(subKey);
    sqlite3_int64 id = 0;
    LONG code = hive.read([&](const HiveDb &db) { return walk(db, base->id, parts, false, id); });
    if (code != ERROR_SUCCESS) return finish(code);
    if ((access & writeRights) && hive.readOnly()) return finish(hive.denyWrite());
    *result = newHandle(RegistryKey{base->hive, id, access, base->generation});
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD /*reserved*/, LPSTR /*keyClass*/, DWORD /*options*/, REGSAM access,
                     void * /*security*/, PHKEY result, LPDWORD disposition)
{
    if (!result) return finish(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    auto base = resolve(key);
    if (!base) return finish(ERROR_INVALID_HANDLE);
    Hive &hive = Hive::get(base->hive);
    auto parts = splitPath(subKey);
    sqlite3_int64 id = 0;
    bool created = false;
    LONG code;
    if (hive.readOnly()) {
        // An existing key may still be opened for reading.
        code = hive.read([&](const HiveDb &db) { return walk(db, base->id, parts, false, id); });
        if (code == ERROR_FILE_NOT_FOUND || (code == ERROR_SUCCESS && (access & writeRights))) code = hive.denyWrite();
    } else {
        code = hive.write([&](const HiveDb &db) { return walk(db, base->id, parts, true, id, &created); });
    }
    if (code != ERROR_SUCCESS) return finish(code);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = newHandle(RegistryKey{base->hive, id, access, base->generation});
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    std::lock_guard lock(handlesMutex());
    if (!handles().erase(key)) return finish(ERROR_INVALID_HANDLE);
    delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size)
{
    if (reserved) return finish(ERROR_INVALID_PARAMETER);
    auto k = resolve(key);
    if (!k) return finish(ERROR_INVALID_HANDLE);
    if (!(k->access & KEY_QUERY_VALUE)) return finish(ERROR_ACCESS_DENIED);
    std::string name = valueName ? valueName : "";
    std::string value;
    DWORD valueType = REG_NONE;
    LONG code = Hive::get(k->hive).read([&](const HiveDb &db) -> LONG {
        // A key's values go with it, in the transaction that deletes it: a
        // value found names a live key, which is looked up only when the
        // value is missing.
        Statement q(db, "SELECT type, data FROM main.vals WHERE key=?1 AND folded=?2");
        q.bind(1, k->id).bind(2, fold(name));
        if (!q.step()) return keyExists(db, k->id) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        valueType = static_cast<DWORD>(q.int64(0));
        value = q.blob(1);
        return ERROR_SUCCESS;
    });
    if (code != ERROR_SUCCESS) return finish(code);
    return finish(deliver(withTerminator(valueType, std::move(value)), valueType, type, data, size));
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE *data, DWORD size)
{
    if (reserved || (!data && size)) return finish(ERROR_INVALID_PARAMETER);
    auto k = resolve(key);
    if (!k) return finish(ERROR_INVALID_HANDLE);
    if (!(k->access & KEY_SET_VALUE)) return finish(ERROR_ACCESS_DENIED);
    std::string name = valueName ? valueName : "";
    return finish(Hive::get(k->hive).write([&](const HiveDb &db) -> LONG {
        if (!keyExists(db, k->id)) return ERROR_KEY_DELETED;
        // An existing value keeps the case of its name and its place.
        Statement upsert(db, "INSERT INTO main.vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                             " ON CONFLICT(key, folded) DO UPDATE SET type=excluded.type, data=excluded.data");
        upsert.bind(1, k->id).bind(2, name).bind(3, fold(name)).bind(4, sqlite3_int64{type});
        upsert.bindBlob(5, data, static_cast<int>(size));
        upsert.step();
        return ERROR_SUCCESS;
    }));
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    auto k = resolve(key);
    if (!k) return finish(ERROR_INVALID_HANDLE);
    if (!(k->access & KEY_SET_VALUE)) return finish(ERROR_ACCESS_DENIED);
    std::string name = valueName ? valueName : "";
    Hive &hive = Hive::get(k->hive);
    if (hive.readOnly()) return finish(hive.denyWrite());
    return finish(hive.write([&](const HiveDb &db) -> LONG {
        if (!keyExists(db, k->id)) return ERROR_KEY_DELETED;
        Statement del(db, "DELETE FROM main.vals WHERE key=?1 AND folded=?2");
        del.bind(1, k->id).bind(2, fold(name));
        del.step();
        return sqlite3_changes(db.db) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }));
}

namespace {

LONG deleteKey(HKEY key, LPCSTR subKey, bool tree)
{
    auto base = resolve(key);
    if (!base) return finish(ERROR_INVALID_HANDLE);
    auto parts = splitPath(subKey);
    if (parts.empty() && !tree) return finish(ERROR_INVALID_PARAMETER);
    Hive &hive = Hive::get(base->hive);
    // Refuse before looking, so that a read-only hive is never opened for
    // writing.
    if (hive.readOnly()) {
        sqlite3_int64 id = 0;
        LONG code = hive.read([&](const HiveDb &db) { return walk(db, base->id, parts, false, id); });
        return finish(code == ERROR_SUCCESS ? hive.denyWrite() : code);
    }
    return finish(hive.write([&](const HiveDb &db) -> LONG {
        sqlite3_int64 id = 0;
        LONG code = walk(db, base->id, parts, false, id);
        if (code != ERROR_SUCCESS) return code;
        if (!tree) {
            Statement children(db, "SELECT 1 FROM main.keys WHERE parent=?1");
            children.bind(1, id);
            if (children.step()) return ERROR_ACCESS_DENIED;
        }
        deleteSubtree(db, id, parts.empty());
        return ERROR_SUCCESS;
    }));
}

} // namespace

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    return deleteKey(key, subKey, false);
}

LONG RegDeleteTreeA(HKEY key, LPCSTR subKey)
{
    return deleteKey(key, subKey, true);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD reserved, LPSTR /*keyClass*/,
                   LPDWORD /*classLength*/, void * /*lastWriteTime*/)
{
    if (reserved || !name || !nameLength) return finish(ERROR_INVALID_PARAMETER);
    auto k = resolve(key);
    if (!k) return finish(ERROR_INVALID_HANDLE);
    std::string found;
    Hive &hive = Hive::get(k->hive);
    LONG code = hive.read([&](const HiveDb &db) -> LONG {
        if (!keyExists(db, k->id)) return ERROR_KEY_DELETED;
        if (unsigned long view = hive.stableView()) {
            auto read = [&](std::vector<std::string> &rows) {
                Statement q(db, "SELECT name, id FROM main.keys WHERE parent=?1 ORDER BY folded");
                q.bind(1, k->id);
                while (q.step()) {
                    if (q.int64(1) == 0) rootInACycle();
                    rows.push_back(q.text(0));
                }
            };
            return listedEntry(*k->listing, k->listing->keys, view, index, read, found);
        }
        Statement q(db, "SELECT name, id FROM main.keys WHERE parent=?1 ORDER BY folded LIMIT 1 OFFSET ?2");
        q.bind(1, k->id).bind(2, sqlite3_int64{index});
        if (!q.step()) return ERROR_NO_MORE_ITEMS;
        if (q.int64(1) == 0) rootInACycle();
        found = q.text(0);
        return ERROR_SUCCESS;
    });
    if (code != ERROR_SUCCESS) return finish(code);
    if (*nameLength < found.size() + 1) return finish(ERROR_MORE_DATA);
    std::memcpy(name, found.c_str(), found.size() + 1);
    *nameLength = static_cast<DWORD>(found.size());
    return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD size)
{
    if (reserved || !valueName || !nameLength) return finish(ERROR_INVALID_PARAMETER);
    auto k = resolve(key);
    if (!k) return finish(ERROR_INVALID_HANDLE);
    std::string name, value;
    DWORD valueType = REG_NONE;
    Hive &hive = Hive::get(k->hive);
    LONG code = hive.read([&](const HiveDb &db) -> LONG {
        if (!keyExists(db, k->id)) return ERROR_KEY_DELETED;
        if (unsigned long view = hive.stableView()) {
            auto read = [&](std::vector<ListedValue> &rows) {
                Statement q(db, "SELECT name, type, data FROM main.vals WHERE key=?1 ORDER BY seq");
                q.bind(1, k->id);
                while (q.step())
                    rows.push_back({q.text(0), static_cast<DWORD>(q.int64(1)), q.blob(2)});
            };
            ListedValue listed;
            LONG code = listedEntry(*k->listing, k->listing->values, view, index, read, listed);
            name = std::move(listed.name);
            valueType = listed.type;
            value = std::move(listed.data);
            return code;
        }
        Statement q(db, "SELECT name, type, data FROM main.vals WHERE key=?1 ORDER BY seq LIMIT 1 OFFSET ?2");
        q.bind(1, k->id).bind(2, sqlite3_int64{index});
        if (!q.step()) return ERROR_NO_MORE_ITEMS;
        name = q.text(0);
        valueType = static_cast<DWORD>(q.int64(1));
        value = q.blob(2);
        return ERROR_SUCCESS;
    });
    if (code != ERROR_SUCCESS) return finish(code);
    if (*nameLength < name.size() + 1) {
        *nameLength = static_cast<DWORD>(name.size() + 1);
        return finish(ERROR_MORE_DATA);
    }
    std::memcpy(valueName, name.c_str(), name.size() + 1);
    *nameLength = static_cast<DWORD>(name.size());
    return finish(deliver(withTerminator(valueType, std::move(value)), valueType, type, data, size));
}

LONG RegRunInTransaction(HKEY key, const std::function<LONG()> &body)
{
    auto k = resolve(key);
    if (!k) return finish(ERROR_INVALID_HANDLE);
    return finish(Hive::get(k->hive).transact(body));
}

LONG RegRunInTransactionOnBothHives(const std::function<LONG()> &body)
{
    return finish(Hive::transactBoth(body));
}

std::string RegHiveProblem(HKEY root)
{
    if (root != HKEY_LOCAL_MACHINE && root != HKEY_CURRENT_USER) return {};
    return Hive::get(root == HKEY_LOCAL_MACHINE ? HiveId::Machine : HiveId::User).problem();
}
