/* The interface of the date formatting module, a shared object over ICU that
 * is loaded with dlopen only when a date is to be formatted, so that a run
 * that formats none never loads ICU. Plain C, so that the two sides agree
 * without sharing C++ types across the boundary. */
#ifndef BRENLOW_DATE_MODULE_H
#define BRENLOW_DATE_MODULE_H

#ifdef __cplusplus
extern "C" {
#endif

#define BRENLOW_DATE_MODULE_FILE "libbrenlow_icu_dates.so"
#define BRENLOW_DATE_MODULE_ENTRY "brenlow_format_long_date"

/* Writes the long date of a calendar day, as the locale writes it (weekday,
 * day, month name and year), into `buffer` as UTF-8 ended by a zero.
 *
 * unix_day  the day as days since 1 January 1970; a calendar date, so no
 *           time zone shifts it;
 * locale    a POSIX locale name such as "de_DE.UTF-8", or NULL for ICU's
 *           default locale.
 *
 * Returns the length of the whole text without its zero, like snprintf (a
 * result of `size` or more means the buffer was too small), or -1 when the
 * day cannot be formatted. */
typedef int (*brenlow_format_long_date_fn)(long long unix_day, const char *locale, char *buffer, int size);

#ifdef __cplusplus
}
#endif

#endif
