// Dates in the VCL's form over the system's clock, calendar and locale.
#include "platform/datetime.h"

#include <cmath>

#include "platform/win32/wide.h"

namespace {

// Day 0 of TDateTime (30 December 1899) counted from 1 January 1601, the
// start of the system's FILETIME.
constexpr double kFileTimeEpochDay = 109205.0;
// 86400 seconds times 10^7 ticks of 100 ns each.
constexpr double kTicksPerDay = 864000000000.0; // 100 ns units

SYSTEMTIME systemTimeOf(const std::tm &local)
{
    SYSTEMTIME st{};
    // tm counts years from 1900 and months from 0; milliseconds and the day of week stay zero.
    st.wYear = static_cast<WORD>(local.tm_year + 1900);
    st.wMonth = static_cast<WORD>(local.tm_mon + 1);
    st.wDay = static_cast<WORD>(local.tm_mday);
    st.wHour = static_cast<WORD>(local.tm_hour);
    st.wMinute = static_cast<WORD>(local.tm_min);
    st.wSecond = static_cast<WORD>(local.tm_sec);
    return st;
}

// The calendar fields alone; the caller adds what else it knows.
std::tm localTimeOf(const SYSTEMTIME &st)
{
    std::tm local{};
    local.tm_year = st.wYear - 1900;
    local.tm_mon = st.wMonth - 1;
    local.tm_mday = st.wDay;
    local.tm_hour = st.wHour;
    local.tm_min = st.wMinute;
    local.tm_sec = st.wSecond;
    return local;
}

bool systemTimeOf(TDateTime value, SYSTEMTIME &st)
{
    // NaN and infinity have no date.
    if (!std::isfinite(value)) return false;
    const double dayPart = std::floor(value);
    // The fraction of the day is rounded to whole seconds, e.g. 0.25 gives 21600 s.
    const double seconds = std::round((value - dayPart) * 86400.0);
    // Day 0 maps to 109205 days of ticks since 1601.
    const double ticks = (dayPart + kFileTimeEpochDay) * kTicksPerDay + seconds * 1e7;
    // Before 1601, or past about 9.2e18 ticks, there is no FILETIME.
    if (ticks < 0 || ticks > 9.2e18) return false;
    const auto whole = static_cast<unsigned long long>(ticks);
    FILETIME ft{static_cast<DWORD>(whole & 0xFFFFFFFFu), static_cast<DWORD>(whole >> 32)};
    return FileTimeToSystemTime(&ft, &st) != 0;
}

std::string dateText(DWORD flags, const SYSTEMTIME &st)
{
    wchar_t text[256];
    // n counts the terminating zero, hence n - 1 below.
    const int n = GetDateFormatW(LOCALE_USER_DEFAULT, flags, &st, nullptr, text, sizeof text / sizeof text[0]);
    return n > 0 ? wideToUtf8(std::wstring_view(text, static_cast<std::size_t>(n - 1))) : std::string();
}

} // namespace

TDateTime EncodeDateTime(const std::tm &local)
{
    const SYSTEMTIME st = systemTimeOf(local);
    FILETIME ft{};
    // A date the system cannot convert yields 0.
    if (!SystemTimeToFileTime(&st, &ft)) return 0;
    const unsigned long long ticks = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    const unsigned long long ticksPerDay = static_cast<unsigned long long>(kTicksPerDay);
    // Integer division keeps whole days only; e.g. 1 January 1900 gives 109207 - 109205 = 2. The
    // time of day is added from the tm fields.
    const double day = static_cast<double>(ticks / ticksPerDay) - kFileTimeEpochDay;
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    return day + seconds / 86400.0;
}

std::tm DecodeDateTime(TDateTime value)
{
    SYSTEMTIME st{};
    // A value out of range yields an all-zero tm.
    if (!systemTimeOf(value, st)) return std::tm{};
    std::tm out = localTimeOf(st);
    out.tm_wday = st.wDayOfWeek;
    std::tm newYear{};
    newYear.tm_year = out.tm_year;
    newYear.tm_mday = 1;
    // Days since 1 January of the same year (newYear's month is 0), so 1 January gives 0.
    out.tm_yday = static_cast<int>(std::floor(value) - std::floor(EncodeDateTime(newYear)));
    // Daylight saving is left for the C library to determine.
    out.tm_isdst = -1;
    return out;
}

TDateTime Now()
{
    SYSTEMTIME st{};
    GetLocalTime(&st);
    // The milliseconds of the local time are dropped.
    return EncodeDateTime(localTimeOf(st));
}

TDateTime Date()
{
    return std::floor(Now());
}

std::string DateTimeToStr(TDateTime value)
{
    SYSTEMTIME st{};
    if (!systemTimeOf(value, st)) return {};
    wchar_t time[128];
    // If formatting the time fails, only the date is returned.
    const int n = GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, sizeof time / sizeof time[0]);
    std::string text = dateText(DATE_SHORTDATE, st);
    if (n > 0) text += " " + wideToUtf8(std::wstring_view(time, static_cast<std::size_t>(n - 1)));
    return text;
}

std::string FormatDateTime(const std::string &format, TDateTime value)
{
    // Only the long date pattern is supported.
    SYSTEMTIME st{};
    // Any other format yields empty text. The time of day is floored away before the long date is
    // formatted.
    if (format != "dddddd" || !systemTimeOf(std::floor(value), st)) return {};
    return dateText(DATE_LONGDATE, st);
}
