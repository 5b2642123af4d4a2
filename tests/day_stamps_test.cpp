// The day-offset stamps, run as a caller runs them, with the clock pinned.
#include "run_program.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// This date is day 20619 counted from 1970-01-01, and the limit rows rest on that: 20619 - 739781
// = -719162 is 1 January of year 1, and 20619 + 2912277 = 2932896 is 31 December 9999. Moving the
// date shifts those offsets.
const auto mid_june = utc(2026, 6, 15, 10, 30, 0);

} // namespace

// Leap and common years are set side by side: a day back from 2025 is day 366 of 2024, a day back
// from 2027 is day 365 of 2026, and the day before 1 March is the 29th in 2024 but the 28th in
// 2023.
TEST(DayStamps, CrossYearAndMonthEnds)
{
    // Stands ahead of the runs, since an expected text holds only at the instant its row names.
    REQUIRE_PINNED_CLOCK();
    expect_stamps({
        {"ordstamp", {"1"}, utc(2026, 12, 31, 23, 59, 59), "2027001"},
        {"ordstamp", {"-1"}, utc(2027, 1, 1), "2026365"},
        {"ordstamp", {"-1"}, utc(2025, 1, 1, 12), "2024366"},
        {"ordstamp", {}, utc(2024, 12, 31, 6), "2024366"},
        {"ordstamp", {}, utc(2026, 1, 1), "2026001"},
        {"calstamp", {"-1"}, utc(2024, 3, 1, 8), "20240229"},
        {"calstamp", {"-1"}, utc(2023, 3, 1, 8), "20230228"},
        {"isostamp", {"-1"}, utc(2024, 3, 1), "2024-02-29"},
        {"isostamp", {"1"}, utc(2026, 12, 31, 23), "2027-01-01"},
        {"isostamp", {"-7"}, utc(2026, 1, 5), "2025-12-29"},
        {"fullstamp", {"-1"}, utc(2026, 12, 16, 22, 17, 51), "20261215221751"},
        {"fullstamp", {"1"}, utc(2000, 2, 28, 23, 59, 59), "20000229235959"},
        {"fullstamp", {}, utc(1999, 12, 31, 23, 59, 59), "19991231235959"},
    });
}

TEST(DayStamps, OneValueAllDayLongChangingAtUtcMidnight)
{
    REQUIRE_PINNED_CLOCK();
    std::vector<stamp_case> cases;
    // The first, a middle and the last second of one UTC day. Its ordinal is 166: 151 days from
    // January to May, plus 15.
    for (const auto at : {utc(2026, 6, 15, 0, 0, 0), utc(2026, 6, 15, 12, 0, 0), utc(2026, 6, 15, 23, 59, 59)}) {
        cases.push_back({"ordstamp", {}, at, "2026166"});
        cases.push_back({"calstamp", {}, at, "20260615"});
        cases.push_back({"isostamp", {}, at, "2026-06-15"});
    }
    // One second after the loop's last instant and one second before its first, so the change of
    // date is fixed from both sides.
    cases.push_back({"calstamp", {}, utc(2026, 6, 16), "20260616"});
    cases.push_back({"calstamp", {}, utc(2026, 6, 14, 23, 59, 59), "20260614"});
    expect_stamps(cases);
}

TEST(DayStamps, CallersTimeZoneChangesNothing)
{
    REQUIRE_PINNED_CLOCK();
    // 01:30 UTC on 1 July is still 30 June in New York and already past
    // midnight in Tokyo; only the UTC date may show.
    const auto at = utc(2026, 7, 1, 1, 30, 15);
    // Read as local time, the instant would be 21:30 on 30 June in New York, and fullstamp would
    // print 20260630213015. The list also has a POSIX-style rule, a file path and a word that
    // names no zone.
    for (const char* zone : {"TZ=America/New_York", "TZ=Asia/Tokyo", "TZ=Europe/London", "TZ=EST5EDT",
                             "TZ=:/etc/localtime", "TZ=garbage"}) {
        SCOPED_TRACE(zone);
        expect_stamps(
            {
                {"calstamp", {}, at, "20260701"},
                {"ordstamp", {"-1"}, at, "2026181"},
                {"isostamp", {"1"}, at, "2026-07-02"},
                {"fullstamp", {}, at, "20260701013015"},
            },
            {zone});
    }
}

TEST(DayStamps, ReadTheOffsetAsAtoiDoes)
{
    REQUIRE_PINNED_CLOCK();
    std::vector<stamp_case> cases;
    // Leading blanks are skipped, one sign is taken, and reading stops at the first character that
    // is no digit: "5x" is 5, while "--3" has no digit after its first sign and counts as 0. Only
    // the first argument matters, so {"5", "9"} moves by 5.
    const std::vector<std::pair<std::vector<std::string>, std::string>> forms = {
        {{}, "20260615"},      {{""}, "20260615"},       {{"abc"}, "20260615"},  {{"+5"}, "20260620"},
        {{"5x"}, "20260620"},  {{"  5"}, "20260620"},    {{"\t5"}, "20260620"},  {{"-3"}, "20260612"},
        {{"--3"}, "20260615"}, {{"5", "9"}, "20260620"}, {{"0005"}, "20260620"},
    };
    for (const auto& [args, expected] : forms)
        cases.push_back({"calstamp", args, mid_june, expected});
    expect_stamps(cases);
}

TEST(DayStamps, LargeOffsetsAreExactTo64Bits)
{
    REQUIRE_PINNED_CLOCK();
    // 30000 days are 2,592,000,000 seconds, more than the 2,147,483,647 that a signed 32-bit count
    // holds.
    expect_stamps({
        // Past the reach of 32-bit seconds in both directions.
        {"calstamp", {"30000"}, mid_june, "21080804"},
        {"isostamp", {"-30000"}, mid_june, "1944-04-26"},
        // The first and last days that the layouts can show; "%4d" pads
        // year 1 with blanks, "%04d" with zeros.
        {"calstamp", {"-739781"}, mid_june, "   10101"},
        {"isostamp", {"-739781"}, mid_june, "0001-01-01"},
        {"ordstamp", {"2912277"}, mid_june, "9999365"},
        {"fullstamp", {"2912277"}, mid_june, "99991231103000"},
    });
}

TEST(DayStamps, YearsBelow1000KeepTheWidthOfTheirLayouts)
{
    REQUIRE_PINNED_CLOCK();
    // "%4d" pads the year with blanks and "%04d" with zeros, in the day and
    // the hour layouts alike; a two-digit year is the year minus 2000.
    const auto at = utc(999, 7, 4, 5, 6, 7);
    expect_stamps({
        {"ordstamp", {}, at, " 999185"},
        {"calstamp", {}, at, " 9990704"},
        {"isostamp", {}, at, "0999-07-04"},
        {"fullstamp", {}, at, " 9990704050607"},
        {"hourstamp", {}, at, " 999070405"},
        {"ordhourstamp", {}, at, " 99918505"},
        {"hourtag", {}, at, "-1001070405"},
    });
}

// The first two offsets go one day beyond the last ones that still give a date. The two 64-bit
// extremes can be read, so they are refused for their result; one past the greatest is refused as
// a number. Adding today's day count to the greatest would overflow, so a wrapped sum must not
// pass for a date.
TEST(DayStamps, RefuseResultsOutsideTheYears1To9999)
{
    REQUIRE_PINNED_CLOCK();
    const std::string beyond = "result lies outside the years 1 to 9999";
    expect_failure({"calstamp", {"-739782"}, mid_june}, beyond);
    expect_failure({"ordstamp", {"2912278"}, mid_june}, beyond);
    expect_failure({"isostamp", {"9223372036854775807"}, mid_june}, beyond);
    expect_failure({"fullstamp", {"-9223372036854775808"}, mid_june}, beyond);
    expect_failure({"calstamp", {"9223372036854775808"}, mid_june}, "offset does not fit in 64 bits");
    expect_failure({"fullstamp", {"-99999999999999999999"}, mid_june}, "offset does not fit in 64 bits");
}

// No instant is given and no clock is pinned, because the failing write matters here and not the
// date.
TEST(DayStamps, FailedWritesAreReportedNeverPassedOff)
{
    for (const char* program : {"ordstamp", "calstamp", "isostamp", "fullstamp"})
        expect_write_failures({program});
}
