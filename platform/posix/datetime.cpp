#include "platform/datetime.h"

#include <clocale>
#include <cmath>
#include <mutex>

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
