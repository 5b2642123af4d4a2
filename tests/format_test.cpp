// The formatter against snprintf, row by row; fuzz/fuzz_format.cpp does the
// same at random.
#include "format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <string>

namespace {

// The types come from the values alone, and the literal is converted to the layout for them.
// snprintf gets the same values, so each must have exactly the type its conversion names; mixed
// types need fixed expected texts instead.
template <typename... Values>
void expect_like_snprintf(dates::layout_for<Values...> layout, Values... values)
{
    // Room for the longest case in these tests, 101 characters and the NUL; a cut text would hide
    // differences in the tail.
    char want[128], got[128];
    const int want_length = std::snprintf(want, sizeof want, layout.text(), values...);
    const int got_length = dates::format(got, sizeof got, layout, values...);
    EXPECT_EQ(std::string(got), std::string(want)) << layout.text();
    EXPECT_EQ(got_length, want_length) << layout.text();
}

} // namespace

TEST(Format, WritesTheLayoutsAsSnprintfDoes)
{
    // Values on both sides of each width: -99 fills "%04d" as "-099", while -1000 outgrows it.
    // INT_MIN has no positive counterpart in int.
    const int values[] = {INT_MIN, -100000, -1000, -101, -100, -99, -10,  -9,   -1,   0,     1,      5,
                          9,       10,      99,    100,  366,  999, 1000, 2026, 9999, 10000, 123456, INT_MAX};
    for (int a : values) {
        for (int b : {-1, 0, 7, 12, 31, 366}) {
            expect_like_snprintf("%4d%03d", a, b);
            expect_like_snprintf("%4d%02d%02d", a, b, b);
            expect_like_snprintf("%04d-%02d-%02d", a, b, a);
            expect_like_snprintf("%02d.%02d.%02d.%02d.", b, a, a, b);
            expect_like_snprintf("%02d%03d.%02dw", a, b, b);
            expect_like_snprintf("%4d%02d%02d%02d%02d%02d", a, b, b, b, b, a);
        }
    }
    for (std::int64_t v : {INT64_MIN, std::int64_t{-1}, std::int64_t{0}, std::int64_t{2208988800}, INT64_MAX}) {
        expect_like_snprintf("%" PRId64, v);
        // Halved before it is negated, since -INT64_MIN does not fit in 64 bits.
        expect_like_snprintf("%" PRId64 " %" PRId64, v, -(v / 2));
        expect_like_snprintf("%lld", static_cast<long long>(v));
    }
}

TEST(Format, StringsPercentAndEverythingElse)
{
    expect_like_snprintf("%.19s", "20261216221751");
    // Cut to 19 of its 25 characters; the row above is shorter than the precision and stays whole.
    expect_like_snprintf("%.19s", "0123456789012345678901234");
    expect_like_snprintf("%s: %.4s!", "name", "truncated");
    expect_like_snprintf("100%% %d", 5);
}

TEST(Format, EachIntegerIsPrintedByItsOwnType)
{
    // A count whose type differs between standard libraries (days is int in
    // one and long in another) prints the same under any length modifier.
    char text[64];
    const auto days = (std::chrono::sys_days{std::chrono::year{2026} / 6 / 8}
                       - std::chrono::sys_days{std::chrono::year{2026} / 6 / 15})
                          .count();
    dates::format(text, sizeof text, "%d %ld %lld", days, days, days);
    EXPECT_STREQ(text, "-7 -7 -7");
    // snprintf could not serve as the model here: a 64-bit value under "%d" is undefined there.
    const short small = -3;
    const std::int64_t wide = -4'000'000'000'000;
    dates::format(text, sizeof text, "%d|%05d|%d", small, small, wide);
    EXPECT_STREQ(text, "-3|-0003|-4000000000000");
}

TEST(Format, CutsAtTheBufferAndCountsTheWholeText)
{
    // Four characters and the NUL fit, so "20261216" is cut to "2026" but counted as 8.
    char small[5];
    EXPECT_EQ(dates::format(small, sizeof small, "%4d%02d%02d", 2026, 12, 16), 8);
    EXPECT_STREQ(small, "2026");
    EXPECT_EQ(dates::format(small, 0, "%d", 12345), 5);
}

TEST(Format, FillsWidthsWiderThanAnyNumber)
{
    // The sign and digits of a 64-bit number take at most 20 characters, so here 98 blanks precede
    // "-5", and 80 zeros stand between the sign and digits of INT64_MIN.
    expect_like_snprintf("%100d|", -5);
    expect_like_snprintf("%0100lld|", static_cast<long long>(INT64_MIN));
    expect_like_snprintf("[%070d]", 0);
}
