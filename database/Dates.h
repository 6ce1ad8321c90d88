// Dates as the database keeps them, days since 1 January 1970 of the
// proleptic Gregorian calendar, and as the tools write them, YYYY-MM-DD.
// Plain C++, without Win32.
#pragma once

#include <cstdint>
#include <string>

struct CivilDate {
    int64_t year = 1970;
    unsigned month = 1;  // 1 to 12
    unsigned day = 1;    // 1 to 31
    bool operator==(const CivilDate&) const = default;
};

// Days from 1 January 1970 to date; negative before it.
int64_t DaysFromCivil(const CivilDate& date);
// The date days after 1 January 1970 (before it when negative).
CivilDate CivilFromDays(int64_t days);

// "YYYY-MM-DD", the year with at least four digits.
std::string FormatDate(const CivilDate& date);
// The date day days after 1 January 1970, as "YYYY-MM-DD".
std::string FormatDate(uint32_t day);
// A date written YYYY-MM-DD from 1970 to 9999 as days since 1 January 1970;
// false for any other text, 31 February and the like included.
bool ParseDate(const std::string& text, uint32_t& day);
