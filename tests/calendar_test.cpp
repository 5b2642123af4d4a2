/*
 * Holds the calendar arithmetic to outside references. Broad sweeps compare breaking down and
 * composing times with the C library's gmtime_r and timegm; tables of dates written out with
 * std::chrono settle single edge cases. Results must stay within dates::earliest and
 * dates::latest, and whatever falls outside must come back as an empty optional, never as a
 * wrapped value.
 */
#include "calendar.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>

using namespace std::chrono;
using dates::civil_fields;

namespace {

// timegm normalises fields out of range and ignores TZ, which makes it a fair reference. The casts
// narrow to int, so callers must keep every field within int's range.
std::time_t reference_compose(const civil_fields& f)
{
    std::tm tm{};
    tm.tm_year = static_cast<int>(f.year - 1900);
    tm.tm_mon = static_cast<int>(f.month - 1);
    tm.tm_mday = static_cast<int>(f.day);
    tm.tm_hour = static_cast<int>(f.hour);
    tm.tm_min = static_cast<int>(f.minute);
    tm.tm_sec = static_cast<int>(f.second);
    return timegm(&tm);
}

std::int64_t seconds_of(sys_seconds t)
{
    return t.time_since_epoch().count();
}

} // namespace

TEST(BreakDown, AgreesWithTheCLibraryFromYear1To9999)
{
    // A step that is not a whole number of days or hours walks through every
    // time of day as well as every part of the calendar.
    const std::int64_t step = 86400 * 5 + 3599 * 3 + 7;
    for (sys_seconds t = dates::earliest; t <= dates::latest; t += seconds{step}) {
        const std::time_t raw = seconds_of(t);
        std::tm ref{};
        ASSERT_NE(gmtime_r(&raw, &ref), nullptr);
        const dates::utc_fields f = dates::break_down(t);
        ASSERT_EQ(f.year, ref.tm_year + 1900) << raw;
        ASSERT_EQ(f.month, ref.tm_mon + 1) << raw;
        ASSERT_EQ(f.day, ref.tm_mday) << raw;
        // tm_yday counts from 0 and yday from 1: 1 January is 0 there and 1 here.
        ASSERT_EQ(f.yday, ref.tm_yday + 1) << raw;
        ASSERT_EQ(f.hour, ref.tm_hour) << raw;
        ASSERT_EQ(f.minute, ref.tm_min) << raw;
        ASSERT_EQ(f.second, ref.tm_sec) << raw;
    }
}

TEST(BreakDown, EndsOfTheRange)
{
    const auto first = dates::break_down(dates::earliest);
    EXPECT_EQ(first.year, 1);
    EXPECT_EQ(first.yday, 1);
    const auto last = dates::break_down(dates::latest);
    EXPECT_EQ(last.year, 9999);
    EXPECT_EQ(last.yday, 365);
    // 86399 is 23:59:59 as seconds of the day, the last second before year 10000.
    EXPECT_EQ(last.hour * 3600 + last.minute * 60 + last.second, 86399);
}

TEST(Compose, NormalisesLikeTimegmForFieldsOutOfRange)
{
    // A fixed seed repeats the same cases on every run, so a failure can be reproduced with the
    // same standard library.
    std::mt19937_64 random(20261216);
    std::uniform_int_distribution<std::int64_t> years(1, 9999), months(-30, 40), days(-400, 400), hours(-60, 60),
        minutes(-200, 200), seconds(-5000, 5000);
    for (int i = 0; i < 200000; ++i) {
        const civil_fields f{years(random), months(random),  days(random),
                             hours(random), minutes(random), seconds(random)};
        const std::time_t expected = reference_compose(f);
        const auto got = dates::compose(f);
        // The reference decides which outcome is due. Year 1 with month 0 is December of year 0
        // and must be refused, though its year field alone looks valid.
        if (dates::representable(sys_seconds{std::chrono::seconds{expected}})) {
            ASSERT_TRUE(got.has_value()) << f.year << '-' << f.month << '-' << f.day;
            ASSERT_EQ(seconds_of(*got), expected) << f.year << '-' << f.month << '-' << f.day;
        } else {
            ASSERT_FALSE(got.has_value()) << f.year << '-' << f.month << '-' << f.day;
        }
    }
}

TEST(Compose, CalendarCases)
{
    struct row {
        civil_fields in;
        sys_seconds expected;
    };
    // Excess carries into the next larger unit: February 2023 has 28 days, so its day 30 is 2
    // March, and in leap year 2024 it is 1 March. Month 0 is the December before.
    const row rows[] = {
        {{2023, 2, 30, 0, 0, 0}, sys_days{2023y / March / 2}},
        {{2024, 2, 30, 0, 0, 0}, sys_days{2024y / March / 1}},
        {{2026, 12, 31, 24, 0, 0}, sys_days{2027y / January / 1}},
        {{2026, 13, 1, 0, 0, 0}, sys_days{2027y / January / 1}},
        {{2026, 0, 15, 0, 0, 0}, sys_days{2025y / December / 15}},
        {{2026, 3, 0, 0, 0, 0}, sys_days{2026y / February / 28}},
        {{2026, 4, 31, 0, 0, 0}, sys_days{2026y / May / 1}},
        {{2026, 1, 1, 10, 60, 0}, sys_days{2026y / January / 1} + 11h},
        {{1969, 12, 31, 23, 59, 59}, sys_seconds{-1s}},
        {{1, 1, 1, 0, 0, 0}, dates::earliest},
        {{9999, 12, 31, 23, 59, 59}, dates::latest},
    };
    for (const row& r : rows) {
        const auto got = dates::compose(r.in);
        ASSERT_TRUE(got.has_value()) << r.in.year << '-' << r.in.month << '-' << r.in.day;
        EXPECT_EQ(*got, r.expected) << r.in.year << '-' << r.in.month << '-' << r.in.day;
    }
}

TEST(Compose, RefusesWhatCannotBeRepresented)
{
    // The first two rows lie one second outside either end. The rows with INT64 extremes would
    // overflow if a field were scaled to seconds unchecked.
    const civil_fields refused[] = {
        {0, 12, 31, 23, 59, 59},       {9999, 12, 31, 23, 59, 60},    {10000, 1, 1, 0, 0, 0},
        {INT64_MAX, 1, 1, 0, 0, 0},    {2026, INT64_MIN, 1, 0, 0, 0}, {2026, 1, INT64_MAX, 0, 0, 0},
        {2026, 1, 1, INT64_MIN, 0, 0}, {2026, 1, 1, 0, 0, INT64_MAX},
    };
    for (const civil_fields& f : refused)
        EXPECT_FALSE(dates::compose(f).has_value()) << f.year << ' ' << f.month << ' ' << f.day;
}

TEST(Compose, FarYearsComeBackThroughLargeDayCounts)
{
    // 5,000,000 years before 2026 is a whole number of 400-year cycles.
    const std::int64_t cycles = 5'000'000 / 400;
    // 400 Gregorian years are 146097 days, so the 12500 cycles added to the day cancel the years
    // taken away. The limit must therefore apply to the result, not to the year field, which is
    // -4997974 here.
    const auto far = dates::compose({2026 - 5'000'000, 6, 15 + cycles * 146097, 12, 0, 0});
    ASSERT_TRUE(far.has_value());
    EXPECT_EQ(*far, sys_days{2026y / June / 15} + 12h);
}

TEST(Shifted, CountsWholeUnitsAndRefusesOverflow)
{
    const sys_seconds start = sys_days{2026y / December / 16};
    // 16 December plus 16 days is 1 January. Below, the INT64 counts overflow once turned into
    // seconds, while 3,000,000 days, over 8200 years, fit but end past 9999.
    const auto next_year = dates::shifted(start, 16, days{1});
    ASSERT_TRUE(next_year.has_value());
    EXPECT_EQ(next_year->year, 2027);
    EXPECT_EQ(next_year->yday, 1);
    EXPECT_FALSE(dates::shifted(start, INT64_MAX, days{1}).has_value());
    EXPECT_FALSE(dates::shifted(start, INT64_MIN, hours{1}).has_value());
    EXPECT_FALSE(dates::shifted(start, 3'000'000, days{1}).has_value());
}
