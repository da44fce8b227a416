// Dates and times over the C library's clock and the user's locale; long
// dates through the ICU module.
#include "platform/datetime.h"

#include <unistd.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/icu/date_module.h"
#include "platform/posix/module_path.h"

namespace {

// The user's locale for time formatting, taken from the environment once.
void useUserTimeLocale()
{
    static std::once_flag once;
    std::call_once(once, [] { std::setlocale(LC_TIME, ""); });
}

// Days from civil date, proleptic Gregorian (days since 1970-01-01).
long daysFromCivil(long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

void civilFromDays(long z, int &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long yy = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yy + (m <= 2));
}

} // namespace

TDateTime EncodeDateTime(const std::tm &local)
{
    const long day = daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                   static_cast<unsigned>(local.tm_mday)) +
                     kUnixEpochDay;
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    return static_cast<double>(day) + seconds / 86400.0;
}

std::tm DecodeDateTime(TDateTime value)
{
    std::tm out{};
    const double dayPart = std::floor(value);
    long seconds = std::lround((value - dayPart) * 86400.0);
    long day = static_cast<long>(dayPart);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    int y;
    unsigned m, d;
    civilFromDays(day - kUnixEpochDay, y, m, d);
    out.tm_year = y - 1900;
    out.tm_mon = static_cast<int>(m) - 1;
    out.tm_mday = static_cast<int>(d);
    out.tm_hour = static_cast<int>(seconds / 3600);
    out.tm_min = static_cast<int>(seconds / 60 % 60);
    out.tm_sec = static_cast<int>(seconds % 60);
    // Weekday and day of the year, so that strftime can name them.
    out.tm_wday = static_cast<int>(((day - kUnixEpochDay) % 7 + 11) % 7);
    out.tm_yday = static_cast<int>(day - kUnixEpochDay - daysFromCivil(y, 1, 1));
    out.tm_isdst = -1;
    return out;
}

TDateTime Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return EncodeDateTime(local);
}

TDateTime Date()
{
    return std::floor(Now());
}

std::string DateTimeToStr(TDateTime value)
{
    useUserTimeLocale();
    const std::tm local = DecodeDateTime(value);
    char text[128];
    const std::size_t n = std::strftime(text, sizeof text, "%x %X", &local);
    return std::string(text, n);
}

DWORD GetTickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const unsigned long long ms =
        static_cast<unsigned long long>(ts.tv_sec) * 1000ULL + static_cast<unsigned long long>(ts.tv_nsec) / 1000000ULL;
    return static_cast<DWORD>(ms);
}

// FormatDateTime: the long date of the user's locale through the ICU module
// beside the running program, loaded at the first date to be formatted.
namespace {

// The module's entry point; null when the module or ICU cannot be loaded.
brenlow_format_long_date_fn dateModule()
{
    static ModuleEntry module(BRENLOW_DATE_MODULE_FILE, BRENLOW_DATE_MODULE_ENTRY);
    return reinterpret_cast<brenlow_format_long_date_fn>(module.get());
}

// The locale that governs dates, by the precedence setlocale(LC_TIME, "")
// uses; null when the environment names none.
const char *userTimeLocaleName()
{
    for (const char *name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char *value = std::getenv(name);
        if (value && *value) return value;
    }
    return nullptr;
}

std::string icuLongDate(long long unixDay)
{
    brenlow_format_long_date_fn format = dateModule();
    if (!format) return {};
    std::vector<char> text(128);
    int length = format(unixDay, userTimeLocaleName(), text.data(), static_cast<int>(text.size()));
    if (length >= static_cast<int>(text.size())) {
        text.resize(static_cast<std::size_t>(length) + 1);
        length = format(unixDay, userTimeLocaleName(), text.data(), static_cast<int>(text.size()));
    }
    if (length < 0 || length >= static_cast<int>(text.size())) return {};
    return std::string(text.data(), static_cast<std::size_t>(length));
}

// Without the module or ICU: the C library's names of the user's locale in a
// fixed order. It is not the locale's own long date pattern, but it names the
// same weekday, day, month and year. (%-e: glibc's unpadded day.)
std::string strftimeLongDate(TDateTime day)
{
    static std::once_flag once;
    std::call_once(once, [] { std::setlocale(LC_TIME, ""); });
    const std::tm local = DecodeDateTime(day);
    char text[256];
    const std::size_t n = std::strftime(text, sizeof text, "%A, %-e %B %Y", &local);
    return std::string(text, n);
}

} // namespace

std::string FormatDateTime(const std::string &format, TDateTime value)
{
    // Only the long date pattern is supported.
    if (format != "dddddd" || !std::isfinite(value)) return {};
    // The integer part of a TDateTime is a local calendar day.
    const double day = std::floor(value);
    if (day < INT_MIN || day > INT_MAX) return {};
    std::string text = icuLongDate(static_cast<long long>(day) - kUnixEpochDay);
    if (text.empty()) text = strftimeLongDate(day);
    return text;
}
