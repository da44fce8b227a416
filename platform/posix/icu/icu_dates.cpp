// ICU's full date style for a calendar day: the long date format of a locale.
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <cmath>
#include <vector>

#include "platform/posix/icu/date_module.h"

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

// A day number is a date without a time zone. Formatting noon of that day in
// UTC yields that very day whatever the machine's zone and its daylight
// saving rules.
const UChar kUtc[] = {u'U', u'T', u'C', 0};

// An owning holder of a UDateFormat.
struct Formatter {
    UDateFormat *format = nullptr;
    ~Formatter()
    {
        if (format) udat_close(format);
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) int brenlow_format_long_date(long long unix_day, const char *locale,
                                                                               char *buffer, int size)
{
    if (buffer == nullptr || size < 0) return -1;

    // "de_DE.UTF-8@euro" and the like become ICU's "de_DE_EURO".
    char localeId[ULOC_FULLNAME_CAPACITY] = "";
    if (locale != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        uloc_canonicalize(locale, localeId, sizeof localeId, &status);
        if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return -1;
    }

    UErrorCode status = U_ZERO_ERROR;
    Formatter formatter;
    formatter.format =
        udat_open(UDAT_NONE, UDAT_FULL, locale != nullptr ? localeId : nullptr, kUtc, -1, nullptr, 0, &status);
    if (U_FAILURE(status)) return -1;

    const UDate noon = static_cast<double>(unix_day) * kMillisecondsPerDay + kMillisecondsPerDay / 2;
    // Beyond the calendar's range ICU clamps the date silently; better no
    // text than a wrong one.
    if (!std::isfinite(noon) || std::fabs(noon) > 1.0e17) return -1;

    std::vector<UChar> text(64);
    int32_t length =
        udat_format(formatter.format, noon, text.data(), static_cast<int32_t>(text.size()), nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        text.resize(static_cast<std::size_t>(length) + 1);
        length = udat_format(formatter.format, noon, text.data(), static_cast<int32_t>(text.size()), nullptr, &status);
    }
    if (U_FAILURE(status)) return -1;

    int32_t utf8Length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(buffer, size, &utf8Length, text.data(), length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING)
        return utf8Length; // too small: the caller retries with this length + 1
    if (U_FAILURE(status)) return -1;
    return utf8Length;
}
