/*
 * Converts between calendar dates, day counts and text by integer arithmetic alone. A day count is
 * formatted by way of CivilFromDays; ParseDate goes the other way through DaysFromCivil, then
 * formats its result again to prove that the day exists.
 */
#include "database/Dates.h"

#include <cstdio>

// Both conversions count in eras of 400 years (146,097 days), from 1 March of
// year 0, so that a leap day is the last day of its year.
namespace {

constexpr int64_t kDaysPerEra = 146097;
constexpr int64_t kDaysFromEraStartTo1970 = 719468;

}  // namespace

int64_t DaysFromCivil(const CivilDate& date)
{
    // January and February belong to the year before: 1 January 1970 is day 306 of 1969, in era 4,
    // and comes out as 0.
    const int64_t year = date.year - (date.month <= 2);
    // Division truncates towards zero, so negative years are moved down first: year -1 falls in
    // era -1, as its year 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * kDaysPerEra + static_cast<int64_t>(dayOfEra) - kDaysFromEraStartTo1970;
}

CivilDate CivilFromDays(int64_t days)
{
    const int64_t z = days + kDaysFromEraStartTo1970;
    const int64_t era = (z >= 0 ? z : z - (kDaysPerEra - 1)) / kDaysPerEra;
    const unsigned dayOfEra = static_cast<unsigned>(z - era * kDaysPerEra);
    // Takes out the leap days before dividing by 365. On an era's last day, 146096 - 100 + 4 - 1 =
    // 145999 gives year 399; without the last term it would give 400.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    date.month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    date.year = static_cast<int64_t>(yearOfEra) + era * 400 + (date.month <= 2);
    return date;
}

std::string FormatDate(const CivilDate& date)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(date.year), date.month, date.day);
    return text;
}

std::string FormatDate(uint32_t day)
{
    return FormatDate(CivilFromDays(day));
}

bool ParseDate(const std::string& text, uint32_t& day)
{
    unsigned year = 0, month = 0, dayOfMonth = 0;
    char tail = 0;
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4u-%2u-%2u%c", &year, &month, &dayOfMonth, &tail) != 3 ||
        year < 1970 || month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31)
        return false;
    const int64_t days = DaysFromCivil({year, month, dayOfMonth});
    // Also refuses what sscanf lets through, such as the spaces in "1970- 1- 1".
    if (FormatDate(static_cast<uint32_t>(days)) != text)  // 31 February and the like
        return false;
    day = static_cast<uint32_t>(days);
    return true;
}
