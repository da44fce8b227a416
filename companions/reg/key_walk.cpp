/*
 * Lists a key's subkeys and values inside one registry transaction. Each listing enumerates by
 * index until ERROR_NO_MORE_ITEMS, and any other failure throws ListingFailed. readConsistently
 * turns that into the transaction's return code and then into a RegError.
 */
#include "companions/reg/key_walk.h"

#include "companions/reg/reg_error.h"
#include "platform/errors.h"

namespace {

// A failed call inside a listing, passed out of its transaction.
struct ListingFailed {
    // The failing Reg* call's code, returned from the transaction.
    LONG code;
};

} // namespace

void readConsistently(HKEY key, const std::function<void()> &read)
{
    // Only ListingFailed is caught here; other exceptions leave the transaction unchanged.
    LONG code = RegRunInTransaction(key, [&]() -> LONG {
        try {
            read();
            return ERROR_SUCCESS;
        } catch (const ListingFailed &failed) {
            return failed.code;
        }
    });
    if (code != ERROR_SUCCESS) throw RegError(describeCode(code));
}

std::vector<std::string> subkeyNames(HKEY key)
{
    std::vector<std::string> names;
    readConsistently(key, [&] {
        // Cleared so a repeated run does not append to an earlier listing.
        names.clear();
        for (DWORD index = 0;; ++index) {
            char name[256];
            DWORD length = sizeof name;
            LONG code = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (code == ERROR_NO_MORE_ITEMS) return;
            // Any code other than success or the end, a name too long for the buffer included,
            // ends the listing.
            if (code != ERROR_SUCCESS) throw ListingFailed{code};
            names.emplace_back(name, length);
        }
    });
    return names;
}

std::vector<RegValue> valuesOf(HKEY key)
{
    std::vector<RegValue> values;
    readConsistently(key, [&] {
        values.clear();
        for (DWORD index = 0;; ++index) {
            std::string name(16384, '\0');
            DWORD nameLength = static_cast<DWORD>(name.size());
            DWORD type = 0, size = 0;
            // A null data buffer asks only for the data's size.
            LONG code = RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type, nullptr, &size);
            if (code == ERROR_NO_MORE_ITEMS) return;
            if (code != ERROR_SUCCESS) throw ListingFailed{code};
            std::string data(size, '\0');
            // The first call overwrote nameLength, so it is reset before the read.
            nameLength = static_cast<DWORD>(name.size());
            code = RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type,
                                 reinterpret_cast<BYTE *>(data.data()), &size);
            if (code != ERROR_SUCCESS) throw ListingFailed{code};
            // The second call may report fewer bytes than first asked for.
            data.resize(size);
            name.resize(nameLength);
            values.push_back(RegValue{name, type, data});
        }
    });
    return values;
}
