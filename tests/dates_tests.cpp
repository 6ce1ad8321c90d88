// The database's dates: days since 1 January 1970 and their YYYY-MM-DD form.
#include "database/Dates.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Dates, DaysAndCalendarDatesConvertBothWays)
{
    struct Case {
        int64_t days;
        CivilDate date;
        const char* text;
    } cases[] = {
        {0, {1970, 1, 1}, "1970-01-01"},
        {-1, {1969, 12, 31}, "1969-12-31"},  // the day before the epoch
        {59, {1970, 3, 1}, "1970-03-01"},
        {11016, {2000, 2, 29}, "2000-02-29"},  // a leap day of a century divisible by 400
        {11017, {2000, 3, 1}, "2000-03-01"},
        {47540, {2100, 2, 28}, "2100-02-28"},  // 2100 has no leap day
        {47541, {2100, 3, 1}, "2100-03-01"},
        {-25509, {1900, 2, 28}, "1900-02-28"},  // nor has 1900
        {-25508, {1900, 3, 1}, "1900-03-01"},
        {-135081, {1600, 2, 29}, "1600-02-29"},
        {-719162, {1, 1, 1}, "0001-01-01"},
        {20634, {2026, 6, 30}, "2026-06-30"},
        {2932896, {9999, 12, 31}, "9999-12-31"},
        {UINT32_MAX, {11761191, 1, 20}, "11761191-01-20"},  // the last day a database can name
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DaysFromCivil(c.date), c.days) << c.text;
        EXPECT_EQ(FormatDate(CivilFromDays(c.days)), c.text) << c.days;
        EXPECT_EQ(FormatDate(c.date), c.text);
    }
}

// Every day from 1 January of year 1 to 31 December 9999, against a calendar
// counted one day at a time.
TEST(Dates, EveryDayMatchesACalendarCountedDayByDay)
{
    constexpr unsigned kMonthLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    CivilDate date{1, 1, 1};
    for (int64_t days = -719162; days <= 2932896; ++days) {
        ASSERT_EQ(DaysFromCivil(date), days) << FormatDate(date);
        ASSERT_TRUE(CivilFromDays(days) == date) << days << ": " << FormatDate(CivilFromDays(days));
        const bool leap = date.year % 4 == 0 && (date.year % 100 != 0 || date.year % 400 == 0);
        const unsigned length = kMonthLengths[date.month - 1] + (date.month == 2 && leap);
        if (++date.day > length) {
            date.day = 1;
            if (++date.month > 12) {
                date.month = 1;
                ++date.year;
            }
        }
    }
}

TEST(Dates, ParsesOnlyRealDatesFrom1970)
{
    struct Case {
        const char* text;
        uint32_t day;
    } good[] = {{"1970-01-01", 0}, {"2000-02-29", 11016}, {"2026-12-16", 20803}, {"9999-12-31", 2932896}};
    for (const Case& c : good) {
        uint32_t day = 0;
        EXPECT_TRUE(ParseDate(c.text, day)) << c.text;
        EXPECT_EQ(day, c.day) << c.text;
        EXPECT_EQ(FormatDate(c.day), c.text);
    }
    for (const char* bad : {"1969-12-31", "1900-03-01", "2025-13-01", "2025-00-10", "2025-01-00", "2025-04-31",
                            "2025-02-29", "2100-02-29", "2025-4-01", "2025-04-1x", "2025-04-010", "2025/04/01",
                            "yesterday", ""}) {
        uint32_t day = 7;
        EXPECT_FALSE(ParseDate(bad, day)) << bad;
        EXPECT_EQ(day, 7u) << bad;
    }
}

}  // namespace
