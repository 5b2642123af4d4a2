// The clock as every time program reads it: exact past 2038 and 2106, where
// a 32-bit count of seconds wraps, and a clock that cannot be read.
#include "run_program.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace testing_support;

namespace {

struct instant {
    const char* name;
    std::chrono::sys_seconds at;
    std::vector<std::string> expected; // in the order of time_command_lines
};

const instant instants[] = {
    {"Dec2026",
     utc(2026, 12, 17, 4, 5, 6),
     {"2026350", "20261216", "2026-12-18", "20261216040506", "2026121703", "26121705", "12.17.26.03.",
      "2612170305", "261217050506", "202635103", "26351.05w", "1797480300", "1797480306", "4051 28907"}},
    // One second past the last that a signed 32-bit count holds.
    {"Jan2038",
     utc(2038, 1, 19, 3, 14, 8),
     {"2038018", "20380118", "2038-01-20", "20380118031408", "2038011902", "38011904", "01.19.38.02.",
      "3801190214", "380119041408", "203801902", "38019.04w", "2147483400", "2147483648", "0 24856"}},
    {"Feb2040",
     utc(2040, 2, 29, 1, 2, 3),
     {"2040059", "20400228", "2040-03-01", "20400228010203", "2040022900", "40022902", "02.29.40.00.",
      "4002290002", "400229020203", "204006000", "40060.02w", "2214090000", "2214090123", "-771 24085"}},
    // The first second past what an unsigned 32-bit count holds.
    {"Feb2106",
     utc(2106, 2, 7, 6, 28, 16),
     {"2106037", "21060206", "2106-02-08", "21060206062816", "2106020705", "106020707", "02.07.106.05.",
      "10602070528", "1060207072816", "210603805", "106038.07w", "4294967100", "4294967296", "-24855 1"}},
};

// Shown by its name in a test's name and output.
void PrintTo(const instant& i, std::ostream* out)
{
    *out << i.name;
}

// One test for each instant: every program at every instant is minutes of
// runs under the sanitizers on a busy machine.
class ClockReading : public testing::TestWithParam<instant> {};

INSTANTIATE_TEST_SUITE_P(EitherSideOf2038And2106, ClockReading, testing::ValuesIn(instants),
                         testing::PrintToStringParamName());

} // namespace

TEST_P(ClockReading, EveryProgramIsRight)
{
    REQUIRE_PINNED_CLOCK();
    const instant& i = GetParam();
    ASSERT_EQ(i.expected.size(), time_command_lines.size())
        << "a command line has no stamp here, or a stamp no line";
    std::vector<stamp_case> cases;
    for (std::size_t p = 0; p < time_command_lines.size(); ++p)
        cases.push_back({time_command_lines[p][0].c_str(),
                         {time_command_lines[p].begin() + 1, time_command_lines[p].end()},
                         i.at,
                         i.expected[p]});
    expect_stamps(cases);
}

TEST(Clock, AClockThatCannotBeReadIsAnErrorNeverAStamp)
{
    if (const auto why = preloading_unavailable())
        GTEST_SKIP() << *why;
    for (const auto& line : time_command_lines) {
        SCOPED_TRACE(line[0]);
        invocation what{line[0], {line.begin() + 1, line.end()}};
        what.env = failing_clock();
        expect_failure(what, "cannot read the clock: Operation not permitted");
    }
}

TEST(Clock, UnpinnedEveryProgramGivesTheStampOfAReadingTakenAroundIt)
{
    REQUIRE_PINNED_CLOCK();
    // A second, hour or day can begin between the readings, and on a busy
    // machine many seconds can pass: the stamp must be that of one of them.
    for (const auto& line : time_command_lines) {
        SCOPED_TRACE(line[0]);
        const std::vector<std::string> args{line.begin() + 1, line.end()};
        const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        const outcome real = run({line[0], args});
        const auto after = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        ASSERT_EQ(real.status, 0) << real.err;
        bool found = false;
        for (auto second = before; second <= after && !found; second += std::chrono::seconds{1})
            found = run({line[0], args, second}).out == real.out;
        EXPECT_TRUE(found) << real.out << " is the stamp of no second from " << run({line[0], args, before}).out
                           << " to " << run({line[0], args, after}).out;
    }
}
