// FormatDateTime: the long date of the user's locale through the ICU module
// beside the running program, loaded at the first date to be formatted.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/posix/module_path.h"
#include "platform/posix/icu/date_module.h"

namespace {

// The module's entry point; null when the module or ICU cannot be loaded.
brenlow_format_long_date_fn dateModule()
{
    static std::once_flag once;
    static brenlow_format_long_date_fn entry = nullptr;
    std::call_once(once, [] {
        const std::string path = modulePath(BRENLOW_DATE_MODULE_FILE);
        // Kept loaded for the rest of the run: ICU keeps caches that are not
        // worth tearing down.
        void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (module) entry = reinterpret_cast<brenlow_format_long_date_fn>(dlsym(module, BRENLOW_DATE_MODULE_ENTRY));
    });
    return entry;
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
