// Long dates: the ICU module on its own, and FormatDateTime in a program that
// has no module beside it (its strftime fallback). The launcher with the
// module is covered end to end by the update tests.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/datetime.h"
#include "platform/posix/icu/date_module.h"
#include "platform/process_params.h"
#include "tests/support/sandbox.h"

namespace {

constexpr int kDay = 46000; // Tuesday, 9 December 2025

brenlow_format_long_date_fn moduleEntry()
{
    const std::string path = binDir() + "/" BRENLOW_DATE_MODULE_FILE;
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return nullptr;
    return reinterpret_cast<brenlow_format_long_date_fn>(dlsym(module, BRENLOW_DATE_MODULE_ENTRY));
}

std::string moduleDate(long long tDateTimeDay, const char *locale)
{
    brenlow_format_long_date_fn format = moduleEntry();
    if (!format) return "<no module>";
    char text[256];
    const int n = format(tDateTimeDay - kUnixEpochDay, locale, text, sizeof text);
    return n < 0 ? "<failed>" : std::string(text, static_cast<std::size_t>(n));
}

struct ModuleCase {
    const char *locale;
    const char *zone; // the machine's zone must not move the day
    int day;
    const char *expected;
};

void PrintTo(const ModuleCase &c, std::ostream *os)
{
    *os << c.locale << " in " << c.zone << ", day " << c.day;
}

class IcuDateModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(IcuDateModule, FormatsTheCalendarDayInTheLocalesLongFormat)
{
    const ModuleCase &c = GetParam();
    setenv("TZ", c.zone, 1);
    tzset();
    EXPECT_EQ(moduleDate(c.day, c.locale), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, IcuDateModule,
    ::testing::Values(ModuleCase{"en_US.UTF-8", "UTC", kDay, "Tuesday, December 9, 2025"},
                      ModuleCase{"de_DE.UTF-8", "UTC", kDay, "Dienstag, 9. Dezember 2025"},
                      ModuleCase{"en_US.UTF-8", "Pacific/Kiritimati", kDay, "Tuesday, December 9, 2025"},
                      ModuleCase{"de_DE.UTF-8", "Etc/GMT+12", kDay, "Dienstag, 9. Dezember 2025"},
                      // The night of a daylight-saving change keeps its day.
                      ModuleCase{"en_GB.UTF-8", "Europe/London", 45746, "Sunday, 30 March 2025"},
                      // The POSIX spelling with a modifier still names the language.
                      ModuleCase{"de_DE.ISO-8859-1@euro", "UTC", kDay, "Dienstag, 9. Dezember 2025"},
                      ModuleCase{"C.UTF-8", "UTC", kDay, "Tuesday, December 9, 2025"},
                      // Day 0 and 1 January 2000.
                      ModuleCase{"en_US.UTF-8", "UTC", 0, "Saturday, December 30, 1899"},
                      ModuleCase{"en_US.UTF-8", "UTC", 36526, "Saturday, January 1, 2000"}));

TEST(IcuDateModuleEntry, ReportsTheLengthWhenTheBufferIsTooSmall)
{
    brenlow_format_long_date_fn format = moduleEntry();
    ASSERT_NE(format, nullptr) << dlerror();
    const std::string expected = "Tuesday, December 9, 2025";
    char small[8] = "xxxxxxx";
    EXPECT_EQ(format(kDay - kUnixEpochDay, "en_US", small, sizeof small), static_cast<int>(expected.size()));
    char exact[64];
    ASSERT_EQ(format(kDay - kUnixEpochDay, "en_US", exact, static_cast<int>(expected.size()) + 1),
              static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(exact), expected);
}

TEST(IcuDateModuleEntry, RefusesDaysBeyondTheCalendar)
{
    brenlow_format_long_date_fn format = moduleEntry();
    ASSERT_NE(format, nullptr) << dlerror();
    char text[256];
    EXPECT_EQ(format(static_cast<long long>(INT_MAX) - kUnixEpochDay, "en_US", text, sizeof text), -1);
    EXPECT_EQ(format(static_cast<long long>(INT_MIN) - kUnixEpochDay, "en_US", text, sizeof text), -1);
}

// This test program has no module beside it, so FormatDateTime falls back to
// the C library.
class FormatDateTimeFallback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(access((programDirectory() + BRENLOW_DATE_MODULE_FILE).c_str(), F_OK), 0)
            << "these cases need a program without the date module beside it";
        setenv("LC_ALL", "C.UTF-8", 1);
    }
};

TEST_F(FormatDateTimeFallback, NamesWeekdayDayMonthAndYear)
{
    EXPECT_EQ(FormatDateTime("dddddd", kDay), "Tuesday, 9 December 2025");
    // The time of day does not move the date, whatever the zone.
    setenv("TZ", "Pacific/Kiritimati", 1);
    tzset();
    EXPECT_EQ(FormatDateTime("dddddd", kDay + 0.999), "Tuesday, 9 December 2025");
    EXPECT_EQ(FormatDateTime("dddddd", 36526), "Saturday, 1 January 2000");
}

TEST_F(FormatDateTimeFallback, ExtremeDaysStillGiveAText)
{
    // "LastUpdate" may hold any 32-bit value.
    EXPECT_FALSE(FormatDateTime("dddddd", INT_MAX).empty());
    EXPECT_FALSE(FormatDateTime("dddddd", INT_MIN).empty());
    EXPECT_EQ(FormatDateTime("dddddd", -1), "Friday, 29 December 1899");
}

TEST(FormatDateTime, OnlyTheLongDatePatternIsSupported)
{
    for (const char *pattern : {"", "ddddd", "ddddddd", "yyyy-mm-dd", "DDDDDD"})
        EXPECT_EQ(FormatDateTime(pattern, kDay), "") << pattern;
    EXPECT_EQ(FormatDateTime("dddddd", NAN), "");
    EXPECT_EQ(FormatDateTime("dddddd", INFINITY), "");
    EXPECT_EQ(FormatDateTime("dddddd", 1e300), "");
}

} // namespace
