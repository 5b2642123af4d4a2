/*
 * Checks how argument text becomes numbers, without running a program. Offsets are compared with a
 * table of expected values, and dates and times with what sscanf makes of the same text. Input
 * that overflows is kept apart in tests of its own, because sscanf's behaviour is undefined for a
 * number that does not fit its type.
 */
#include "readers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using dates::read_status;

TEST(ReadOffset, TakesAtoiSyntax)
{
    struct row {
        const char* arg;
        std::int64_t expected;
    };
    const row rows[] = {
        {"", 0},
        {"abc", 0},
        {"5", 5},
        {"+5", 5},
        {"5x", 5},
        {"  5", 5},
        {"\t\n\v\f\r 5", 5},
        {"-3", -3},
        {"--3", 0},
        {"+-3", 0},
        {"- 3", 0},
        {"5 9", 5},
        {"007", 7},
        {"1e3", 1},
        {"0000000000000000000000000042", 42},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const row& r : rows) {
        const auto got = dates::read_offset(r.arg);
        // Stops the test on an empty result, which must not be dereferenced below.
        ASSERT_TRUE(got.has_value()) << r.arg;
        EXPECT_EQ(*got, r.expected) << '"' << r.arg << '"';
    }
    // A null argument counts as offset 0; an empty optional would not equal 0.
    EXPECT_EQ(dates::read_offset(nullptr), 0);
}

TEST(ReadOffset, RefusesWhatDoesNotFitIn64Bits)
{
    // The first two lie one past either end of the range. The last is 2 to the 64th, which would
    // wrap round to a plausible 0 in unchecked 64-bit arithmetic.
    for (const char* arg :
         {"9223372036854775808", "-9223372036854775809", "99999999999999999999999999", "+18446744073709551616x"})
        EXPECT_FALSE(dates::read_offset(arg).has_value()) << arg;
    EXPECT_FALSE(dates::read_offset(std::string(100000, '9').c_str()).has_value());
}

// Whatever scanf reads completely, the readers read to the same numbers.
TEST(ReadFields, AgreeWithScanf)
{
    const char* args[] = {
        "2026-12-16",
        "2026-1-5",
        " 2026- 12-\t16",
        "+2026-+12--16",
        "70-01-01",
        "08-09-010",
        "2026-12-16T10:00",
        "2026-12-16-17",
        "2026-12",
        "2026",
        "",
        "abc",
        "2026 -12-16",
        "2026--12-16",
        "-1-1-1",
        "2026-12-",
        "2026-12-x",
        "12:30:45",
        "12:30",
        "0:0:0",
    };
    for (const char* arg : args) {
        // Every text is tried with both separators, so a date also serves as incomplete input for
        // ':' and a time for '-'.
        for (char separator : {'-', ':'}) {
            // %d skips blanks before a number, but the separator must follow the digits at once:
            // "2026- 12-\t16" reads whole, while "2026 -12-16" stops after 2026. In "2026--12-16"
            // the second dash is a sign, giving -12.
            const std::string format = std::string("%d") + separator + "%d" + separator + "%d";
            int want[3] = {}, got[3] = {};
            // Yields the count of numbers read, or EOF for empty text; anything but 3 must be
            // incomplete.
            const int read = std::sscanf(arg, format.c_str(), &want[0], &want[1], &want[2]);
            const read_status status = dates::read_fields(arg, separator, got);
            if (read == 3) {
                ASSERT_EQ(status, read_status::ok) << arg;
                EXPECT_EQ(got[0], want[0]) << arg;
                EXPECT_EQ(got[1], want[1]) << arg;
                EXPECT_EQ(got[2], want[2]) << arg;
            } else {
                EXPECT_EQ(status, read_status::incomplete) << arg << ' ' << separator;
            }
        }
    }
}

TEST(ReadCompactDate, AgreesWithScanf)
{
    const char* args[] = {
        "20261216",   "2026121",     "202612",       "2026",      "",         "abc",      "20261216235959",
        "2026121699", " 2026 12 16", "2026-1-5",     "+20261216", "-0991231", "2026+1+2", "00000000",
        "2026 1x",    "2026121x",    "20261216junk", "1 2 3",     "12345678",
    };
    for (const char* arg : args) {
        int want[3] = {}, got[3] = {};
        // A sign uses up width but leading blanks do not: "+20261216" gives 202, 61, 21, and
        // "2026-1-5" gives 2026, -1, -5.
        const int read = std::sscanf(arg, "%4d%2d%2d", &want[0], &want[1], &want[2]);
        const read_status status = dates::read_compact_date(arg, got);
        if (read == 3) {
            ASSERT_EQ(status, read_status::ok) << arg;
            EXPECT_EQ(got[0], want[0]) << arg;
            EXPECT_EQ(got[1], want[1]) << arg;
            EXPECT_EQ(got[2], want[2]) << arg;
        } else {
            EXPECT_EQ(status, read_status::incomplete) << arg;
        }
    }
}

TEST(ReadFields, RefusesNumbersTooLargeForAnInt)
{
    int fields[3];
    EXPECT_EQ(dates::read_fields("2147483648-01-01", '-', fields), read_status::too_large);
    EXPECT_EQ(dates::read_fields("2026-01-99999999999", '-', fields), read_status::too_large);
    // The lowest int has no positive counterpart, so a limit of 2147483647 on the digits alone
    // would wrongly refuse it.
    EXPECT_EQ(dates::read_fields("-2147483648-1-1", '-', fields), read_status::ok);
    EXPECT_EQ(fields[0], INT32_MIN);
    EXPECT_EQ(dates::read_fields(nullptr, '-', fields), read_status::incomplete);
}
