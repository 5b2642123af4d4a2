// epochof and rangeoffset, which read dates from their command lines.
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testing_support;

namespace {

const auto mid_june = utc(2026, 6, 15, 10, 30, 0); // epoch 1781519400

// One test for each zone: the table in every zone is minutes of runs under
// the sanitizers on a busy machine.
class EpochofInZone : public testing::TestWithParam<const char*> {};

// A conversion that went through local time would pass under UTC alone: in New York, midnight on
// 1970-01-01 would give 18000 instead of 0.
INSTANTIATE_TEST_SUITE_P(AnyZone, EpochofInZone, testing::Values("UTC", "America/New_York", "Australia/Lord_Howe"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter's name, so America/New_York becomes America_New_York.
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

} // namespace

TEST_P(EpochofInZone, ConvertsUtcDatesAndTimes)
{
    REQUIRE_PINNED_CLOCK();
    // Years up to 1900 have 1900 added: 70 is 1970, 103 is 2003, and 1900 becomes 3800. The year
    // is settled before the other fields are normalised, so 0-0-0 starts as month 0, day 0 of
    // 1900: month 0 is December 1899, and its day 0 is 30 November 1899.
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"2040-01-01", "00:00:00"}, "2208988800"},
        {{"1970-01-01", "00:00:00"}, "0"},
        {{"70-01-01", "00:00:00"}, "0"},
        {{"2003-05-05", "0:0:0"}, "1052092800"},
        {{"103-05-05", "0:0:0"}, "1052092800"},
        {{"03-01-01", "00:00:00"}, "-2114380800"},
        // 1900 itself still counts from 1900; 1901 is the first year taken as written.
        {{"1900-01-01", "00:00:00"}, "57749241600"},
        {{"1901-01-01", "00:00:00"}, "-2177452800"},
        {{"1969-12-31", "23:59:59"}, "-1"},
        // Fields out of range are normalised.
        {{"2026-00-15", "00:00:00"}, "1765756800"},
        {{"2026-03-00", "00:00:00"}, "1772236800"},
        {{"2026-04-31", "00:00:00"}, "1777593600"},
        {{"2026-06-15", "24:00:00"}, "1781568000"},
        {{"2026-06-15", "10:60:00"}, "1781521200"},
        {{"0-0-0", "0:0:0"}, "-2211753600"},
        // Leading zeros are decimal; blanks and signs before numbers and
        // anything after the third number are allowed.
        {{"2026-08-09", "08:09:00"}, "1786262940"},
        {{" 2026- 06-+15T", " 10:0:0 UTC"}, "1781517600"},
    };
    std::vector<stamp_case> cases;
    for (const auto& [args, expected] : rows)
        cases.push_back({"epochof", args, mid_june, expected});
    expect_stamps(cases, {std::string("TZ=") + GetParam()});
}

TEST(Epochof, PrintsTheClockUnlessGivenExactlyTwoArguments)
{
    REQUIRE_PINNED_CLOCK();
    // The date in the second and third rows would convert to 2208988800, so getting the clock's
    // 1781519400 shows that the arguments were not used. The last row moves the clock, and the
    // output must follow it.
    expect_stamps({
        {"epochof", {}, mid_june, "1781519400"},
        {"epochof", {"2040-01-01"}, mid_june, "1781519400"},
        {"epochof", {"2040-01-01", "00:00:00", "x"}, mid_june, "1781519400"},
        {"epochof", {}, utc(2040, 1, 1), "2208988800"},
    });
}

TEST(Epochof, RefusesWhatItCannotReadOrRepresent)
{
    // The date is judged before the time, so two empty arguments are reported as a bad date.
    // 2147483648 is one more than a signed 32-bit integer holds and counts as too large a number;
    // 2147483647 as a day is read, and only the resulting date is refused. -1900 has 1900 added
    // and ends as year 0, just outside the range.
    expect_failures("epochof",
                    {
                        {{"2026-12", "12:00:00"}, "date is not of the form YYYY-MM-DD: '2026-12'"},
                        {{"2026-12-01", "12:00"}, "time is not of the form HH:MM:SS: '12:00'"},
                        {{"abc", "12:00:00"}, "date is not of the form YYYY-MM-DD: 'abc'"},
                        {{"", ""}, "date is not of the form YYYY-MM-DD: ''"},
                        {{"2026/12/01", "12:00:00"}, "date is not of the form YYYY-MM-DD: '2026/12/01'"},
                        {{"2026-12-01", "12-00-00"}, "time is not of the form HH:MM:SS: '12-00-00'"},
                        {{"2147483648-01-01", "00:00:00"}, "date has a number too large: '2147483648-01-01'"},
                        {{"2026-01-01", "0:0:99999999999"}, "time has a number too large: '0:0:99999999999'"},
                        {{"10000-01-01", "00:00:00"}, "date lies outside the years 1 to 9999"},
                        {{"-1900-01-01", "00:00:00"}, "date lies outside the years 1 to 9999"},
                        {{"2026-01-2147483647", "00:00:00"}, "date lies outside the years 1 to 9999"},
                    });
}

TEST(Rangeoffset, CountsDaysFromTodaysUtcDate)
{
    REQUIRE_PINNED_CLOCK();
    // Offsets are target minus today, each date on its own, so the order of the arguments does not
    // matter. Dates are normalised first: 20240230 is 1 March 2024, 836 days before 15 June 2026,
    // and 20260700 is 30 June, 15 days after it. Whatever follows the eighth character is ignored,
    // as is a third argument.
    std::vector<stamp_case> cases = {
        {"rangeoffset", {"20260615", "20260615"}, mid_june, "0 0"},
        {"rangeoffset", {"20260608", "20260618"}, mid_june, "-7 3"},
        {"rangeoffset", {"20260618", "20260608"}, mid_june, "3 -7"},
        {"rangeoffset", {"20240230", "20230230"}, mid_june, "-836 -1201"},
        {"rangeoffset", {"20261301", "20260700"}, mid_june, "200 15"},
        {"rangeoffset", {"20260615235959", "20260615T1200"}, mid_june, "0 0"},
        {"rangeoffset", {"20260615", "20260615", "20990101"}, mid_june, "0 0"},
        // Seven characters still hold three numbers of widths 4, 2 and 2.
        {"rangeoffset", {"2026121", "2026 1 5"}, mid_june, "169 -161"},
        {"rangeoffset", {"00010101", "99991231"}, mid_june, "-739781 2912277"},
        // The answer changes at midnight UTC, not at local midnight.
        {"rangeoffset", {"20260615", "20260616"}, utc(2026, 6, 15, 23, 59, 59), "0 1"},
        {"rangeoffset", {"20260615", "20260616"}, utc(2026, 6, 16), "-1 0"},
    };
    expect_stamps(cases);
    // Kiritimati is 14 hours ahead, so at 10:30 UTC on 15 June it is already the 16th there.
    // Counting from the local day would turn the first row's "0 0" into "-1 -1".
    expect_stamps(cases, {"TZ=Pacific/Kiritimati"});
}

TEST(Rangeoffset, BeforeEpochTodayIsTheDayThatHasBegun)
{
    REQUIRE_PINNED_CLOCK();
    // Noon on the last day of 1969 is that day, not the epoch's.
    expect_stamps({
        {"rangeoffset", {"19691231", "19700101"}, utc(1969, 12, 31, 12), "0 1"},
        {"calstamp", {}, utc(1969, 12, 31, 12), "19691231"},
        {"rangeoffset", {"19691230", "19691231"}, utc(1969, 12, 31, 23, 59, 59), "-1 0"},
    });
}

TEST(Rangeoffset, ShortCommandLineGetsTheUsageLine)
{
    // The usage line goes to standard output, not standard error, yet the status is still 1, so a
    // caller must check the status and not just whether something was printed. One date is as much
    // too short as none.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"20260615"}}) {
        const outcome result = run({"rangeoffset", args});
        EXPECT_EQ(result.out, "Usage: rangeoffset begYYYYMMDD endYYYYMMDD\n");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 1);
    }
}

TEST(Rangeoffset, RefusesWhatItCannotReadOrRepresent)
{
    // The message names which of the two dates could not be read. 202606 fails because nothing is
    // left for the day. Unlike epochof, rangeoffset adds no 1900 to small years: 00000101 reads
    // well but stays year 0 and is refused for its range.
    expect_failures("rangeoffset",
                    {
                        {{"abc", "20260615"}, "begin date is not of the form YYYYMMDD: 'abc'"},
                        {{"20260615", ""}, "end date is not of the form YYYYMMDD: ''"},
                        {{"202606", "20260615"}, "begin date is not of the form YYYYMMDD: '202606'"},
                        {{"20260615", "2026-x"}, "end date is not of the form YYYYMMDD: '2026-x'"},
                        {{"00000101", "20260615"}, "date lies outside the years 1 to 9999"},
                        {{"20260101", "00000101"}, "date lies outside the years 1 to 9999"},
                    });
}

TEST(Converters, FailedWritesAreReportedNeverPassedOff)
{
    // The first word of each list is the program and the rest its arguments. epochof appears twice
    // because printing the clock and converting a date are separate uses, and both must report a
    // failed write.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"epochof"}, {"epochof", "2026-01-01", "00:00:00"}, {"rangeoffset", "20260101", "20260102"}})
        expect_write_failures({args[0], {args.begin() + 1, args.end()}});
}
