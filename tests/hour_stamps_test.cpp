// The hour-offset stamps and epochfloor, run with the clock pinned.
#include "run_program.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Midnight of this day is 1781481600, and 14:23:05 adds 51785 seconds. The epochfloor rows are
// worked out from this number, so the date and they change together.
const auto afternoon = utc(2026, 6, 15, 14, 23, 5); // epoch 1781533385

} // namespace

// The hour, minute and second all differ, so a layout that took one for another would show it. The
// ordinal programs print day 166 in place of month and day.
TEST(HourStamps, EveryLayoutAtOneInstant)
{
    REQUIRE_PINNED_CLOCK();
    expect_stamps({
        {"hourstamp", {}, afternoon, "2026061514"},
        {"hourtag", {}, afternoon, "26061514"},
        {"dottag", {}, afternoon, "06.15.26.14."},
        {"minutetag", {}, afternoon, "2606151423"},
        {"secondtag", {}, afternoon, "260615142305"},
        {"ordhourstamp", {}, afternoon, "202616614"},
        {"ordtag", {}, afternoon, "26166.14w"},
    });
}

// The offset counts from the hour of the clock: 14 - 15 hours is 23 on the day before, and 14 + 10
// is 00 on the next. -300000 hours are exactly 12500 days, so the hour stays 14 and the date falls
// on day 85 of 1992, printed as -8 and 085.
TEST(HourStamps, OffsetsCrossDayMonthAndYearEnds)
{
    REQUIRE_PINNED_CLOCK();
    const auto new_years_eve = utc(2026, 12, 31, 23, 45, 30);
    expect_stamps({
        {"hourstamp", {"-15"}, afternoon, "2026061423"},
        {"hourstamp", {"10"}, afternoon, "2026061600"},
        {"hourstamp", {"3"}, utc(2026, 4, 30, 22, 10), "2026050101"},
        {"hourtag", {"1"}, utc(2024, 2, 28, 23), "24022900"},
        {"hourtag", {"-1"}, utc(2024, 3, 1, 0, 30), "24022923"},
        {"hourstamp", {"1"}, new_years_eve, "2027010100"},
        {"dottag", {"1"}, new_years_eve, "01.01.27.00."},
        {"ordhourstamp", {"1"}, new_years_eve, "202700100"},
        {"ordtag", {"1"}, new_years_eve, "27001.00w"},
        {"secondtag", {"1"}, new_years_eve, "270101004530"},
        {"ordhourstamp", {"-1"}, utc(2025, 1, 1, 0, 5), "202436623"},
        // Far past 32-bit seconds: 700000 hours is about 80 years.
        {"hourstamp", {"700000"}, afternoon, "2106042406"},
        {"ordtag", {"-300000"}, afternoon, "-8085.14w"},
    });
}

TEST(HourStamps, MinuteAndSecondKeptOnlyByMinutetagAndSecondtag)
{
    REQUIRE_PINNED_CLOCK();
    // A whole-hour offset leaves the minute and second alone, so 14:23:05 less three hours is
    // 11:23:05. At 14:23:59 minutetag still prints 23: the seconds are dropped, not rounded.
    std::vector<stamp_case> cases = {
        {"minutetag", {"-3"}, afternoon, "2606151123"},
        {"secondtag", {"-3"}, afternoon, "260615112305"},
        {"minutetag", {}, utc(2026, 6, 15, 14, 23, 59), "2606151423"},
        {"secondtag", {}, utc(2026, 6, 15, 14, 23, 59), "260615142359"},
    };
    // The first and last second of one hour must print alike in the layouts that end at the hour.
    for (const auto at : {utc(2026, 6, 15, 14, 0, 0), utc(2026, 6, 15, 14, 59, 59)}) {
        cases.push_back({"hourstamp", {}, at, "2026061514"});
        cases.push_back({"hourtag", {}, at, "26061514"});
        cases.push_back({"dottag", {}, at, "06.15.26.14."});
        cases.push_back({"ordhourstamp", {}, at, "202616614"});
        cases.push_back({"ordtag", {}, at, "26166.14w"});
    }
    expect_stamps(cases);
}

// The two digits are a least width, not a remainder by 100: 2009 gives 09, 1999 gives -1 and 2100
// gives 100, which makes that stamp one character longer. Taking the year modulo 100 would print
// 99 and 00 for the last two.
TEST(HourStamps, TwoDigitYearIsTheYearMinus2000)
{
    REQUIRE_PINNED_CLOCK();
    expect_stamps({
        {"hourtag", {}, utc(2000, 1, 1, 5), "00010105"},
        {"minutetag", {}, utc(2009, 7, 4, 8, 9), "0907040809"},
        {"dottag", {}, utc(2009, 7, 4, 8, 9), "07.04.09.08."},
        {"ordtag", {}, utc(2009, 7, 4, 8, 9), "09185.08w"},
        {"hourtag", {}, utc(1999, 12, 31, 23, 30), "-1123123"},
        {"dottag", {}, utc(1999, 12, 31, 23, 30), "12.31.-1.23."},
        {"ordtag", {}, utc(1999, 12, 31, 23, 30), "-1365.23w"},
        {"secondtag", {"1"}, utc(1999, 12, 31, 23, 30, 1), "000101003001"},
        {"hourtag", {}, utc(2100, 1, 1), "100010100"},
    });
}

TEST(HourStamps, CallersTimeZoneChangesNothing)
{
    REQUIRE_PINNED_CLOCK();
    // Kolkata is five and a half hours ahead, so local time would be 19:53 there and change the
    // minute as well as the hour.
    for (const char* zone : {"TZ=America/New_York", "TZ=Asia/Kolkata", "TZ=EST5EDT"}) {
        SCOPED_TRACE(zone);
        expect_stamps({{"hourstamp", {}, afternoon, "2026061514"},
                       {"minutetag", {}, afternoon, "2606151423"},
                       {"ordtag", {}, afternoon, "26166.14w"}},
                      {zone});
    }
}

TEST(HourStamps, BeforeEpochTheHourStartIsFloored)
{
    REQUIRE_PINNED_CLOCK();
    // Half an hour before 1970: the start of this hour is 23:00 on the last
    // day of 1969, not the epoch that a truncation towards zero would give.
    const auto at = utc(1969, 12, 31, 23, 30, 7);
    // The clock reads -1793 here, and its hour starts at -3600. An offset of 1 crosses into 1970,
    // so the year field goes from -31 to -30, and secondtag keeps the 30 minutes and 7 seconds.
    expect_stamps({
        {"hourstamp", {}, at, "1969123123"},
        {"hourtag", {"-1"}, at, "-31123122"},
        {"dottag", {}, at, "12.31.-31.23."},
        {"minutetag", {}, at, "-3112312330"},
        {"secondtag", {"1"}, at, "-300101003007"},
        {"ordhourstamp", {}, at, "196936523"},
        {"ordtag", {"1"}, at, "-30001.00w"},
    });
}

// The result is the greatest multiple of the modulus that is not above the clock: with 300,
// 1781533385 loses 185 seconds and becomes 1781533200. A modulus larger than the clock's count
// leaves 0.
TEST(EpochFloor, FloorsTheClockToAMultiple)
{
    REQUIRE_PINNED_CLOCK();
    // The last two rows read -600, already a multiple, and -599, which must also go down to -600;
    // truncation would give -300.
    std::vector<stamp_case> cases = {
        {"epochfloor", {"300"}, afternoon, "1781533200"},
        {"epochfloor", {"3600"}, afternoon, "1781532000"},
        {"epochfloor", {"86400"}, afternoon, "1781481600"},
        {"epochfloor", {"1"}, afternoon, "1781533385"},
        {"epochfloor", {"99999999999"}, afternoon, "0"},
        // Past 2038, where a 32-bit count would have wrapped.
        {"epochfloor", {"60"}, utc(2040, 1, 1, 0, 0, 59), "2208988800"},
        // Before 1970 the floor still rounds down, not towards zero.
        {"epochfloor", {"300"}, utc(1969, 12, 31, 23, 50), "-600"},
        {"epochfloor", {"300"}, utc(1969, 12, 31, 23, 50, 1), "-600"},
    };
    // Without a positive modulus there is nothing to floor to, and zero could not be divided by,
    // so a missing, zero, negative or unreadable one prints the clock unchanged.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"0"}, {"-300"}, {"abc"}, {""}})
        cases.push_back({"epochfloor", args, afternoon, "1781533385"});
    expect_stamps(cases);
}

TEST(HourStamps, RefuseWhatCannotBeShown)
{
    REQUIRE_PINNED_CLOCK();
    const std::string beyond = "result lies outside the years 1 to 9999";
    // 70000000 hours are about 7985 years, which leads past 9999 although the number is small for
    // 64 bits. The least 64-bit offset can be read too, but turning it into seconds would
    // overflow; it has to end in the same refusal, not in a wrapped date.
    for (const char* program :
         {"hourstamp", "hourtag", "dottag", "minutetag", "secondtag", "ordhourstamp", "ordtag"}) {
        SCOPED_TRACE(program);
        expect_failure({program, {"-9223372036854775808"}, afternoon}, beyond);
        expect_failure({program, {"70000000"}, afternoon}, beyond);
        expect_failure({program, {"9223372036854775808"}, afternoon}, "offset does not fit in 64 bits");
    }
    // One below the least 64-bit number, and one far above the greatest. The message says modulus
    // here, where the stamps say offset.
    expect_failure({"epochfloor", {"-9223372036854775809"}, afternoon}, "modulus does not fit in 64 bits");
    expect_failure({"epochfloor", {"99999999999999999999"}, afternoon}, "modulus does not fit in 64 bits");
}

TEST(HourStamps, FailedWritesAreReportedNeverPassedOff)
{
    // epochfloor needs no argument to have output that can fail, since it then prints the clock
    // itself.
    for (const char* program :
         {"hourstamp", "hourtag", "dottag", "minutetag", "secondtag", "ordhourstamp", "ordtag", "epochfloor"})
        expect_write_failures({program});
}
