// Dates and times in the VCL's form: a TDateTime counts days since
// 30 December 1899, the time of day being the fraction.
#pragma once

#include <ctime>
#include <string>

#include "platform/wintypes.h"

using TDateTime = double;

// Day 0 of TDateTime as a Unix day number (days since 1 January 1970).
constexpr int kUnixEpochDay = 25569;

// The current local date and time, and the date alone (midnight).
TDateTime Now();
TDateTime Date();

// Local broken-down time and TDateTime, both ways.
TDateTime EncodeDateTime(const std::tm &local);
std::tm DecodeDateTime(TDateTime value);

// The value in the user's locale: short date and long time (strftime "%x %X").
std::string DateTimeToStr(TDateTime value);

// Formats a date by a VCL pattern. "dddddd" is the user's long date format.
std::string FormatDateTime(const std::string &format, TDateTime value);

#ifndef _WIN32
// Milliseconds since the system started; wraps around after 49.7 days.
DWORD GetTickCount();
#endif
