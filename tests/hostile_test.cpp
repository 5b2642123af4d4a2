// Arguments and outputs that no careful caller would give, for every time
// program: each run ends in the right result or a clean error, never a signal.
#include "run_program.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <sys/resource.h>
#include <unistd.h>

using namespace testing_support;

namespace {

const auto mid_june = utc(2026, 6, 15, 10, 30, 0);

const char* const stamp_programs[] = {
    "ordstamp", "calstamp",  "isostamp",  "fullstamp",    "hourstamp", "hourtag",
    "dottag",   "minutetag", "secondtag", "ordhourstamp", "ordtag",
};

// Arguments with which the program gives a result.
std::vector<std::string> usual_arguments(const std::string& program)
{
    if (program == "rangeoffset")
        return {"20260101", "20260102"};
    return {};
}

// What the program prints with no argument at the pinned instant.
std::string plain_stamp(const std::string& program)
{
    const outcome result = run({program, {}, mid_june});
    EXPECT_EQ(result.status, 0) << program;
    return result.out;
}

// A program's runs of one kind are a test of their own: the same runs for
// every program take minutes under the sanitizers on a busy machine.
class StampProgram : public testing::TestWithParam<const char*> {};
class TimeProgram : public testing::TestWithParam<std::string> {};

template <typename Name>
std::string program_name(const testing::TestParamInfo<Name>& info)
{
    return info.param;
}

INSTANTIATE_TEST_SUITE_P(Hostile, StampProgram, testing::ValuesIn(stamp_programs), program_name<const char*>);
INSTANTIATE_TEST_SUITE_P(Hostile, TimeProgram, testing::ValuesIn(time_program_names()), program_name<std::string>);

} // namespace

TEST_P(StampProgram, OffsetsThatReadAsZero)
{
    REQUIRE_PINNED_CLOCK();
    const std::vector<std::string> zero_offsets = {
        std::string(100000, ' '),
        "\xff\xfe"
        "5",
        "\xc3\xa9"
        "5",
        "+ 5",
        "- 5",
        "+-5",
        "-+5",
        "++5",
        "--5",
        "\x01"
        "5",
        "-",
        "+",
        "0x10",
        std::string(100000, '0'),
    };
    const char* program = GetParam();
    const std::string expected = plain_stamp(program);
    std::vector<stamp_case> cases;
    for (const std::string& arg : zero_offsets)
        cases.push_back({program, {arg}, mid_june, expected});
    expect_stamps(cases);
}

TEST(Hostile, OffsetsWithBlanksAndSignsAroundDigits)
{
    REQUIRE_PINNED_CLOCK();
    const std::string one_day_on = "20260616";
    std::vector<stamp_case> cases;
    for (const std::string& arg : {std::string(" \t\n\v\f\r+1"), std::string("1 "), std::string("1-"),
                                   std::string("+1+"), std::string(100000, ' ') + "1",
                                   std::string(100000, '0') + "1", std::string("1") + std::string(100000, 'x')})
        cases.push_back({"calstamp", {arg}, mid_june, one_day_on});
    cases.push_back({"calstamp", {"-1 "}, mid_june, "20260614"});
    expect_stamps(cases);
}

TEST_P(StampProgram, OffsetsAtAndBeyondThe64BitLimit)
{
    REQUIRE_PINNED_CLOCK();
    const std::string beyond = "result lies outside the years 1 to 9999";
    const std::string too_large = "offset does not fit in 64 bits";
    const char* program = GetParam();
    expect_failure({program, {"9223372036854775807"}, mid_june}, beyond);
    expect_failure({program, {"-9223372036854775808"}, mid_june}, beyond);
    expect_failure({program, {"9223372036854775808"}, mid_june}, too_large);
    expect_failure({program, {"-9223372036854775809"}, mid_june}, too_large);
    expect_failure({program, {std::string(100000, '9')}, mid_june}, too_large);
    expect_failure({program, {"-" + std::string(100000, '9')}, mid_june}, too_large);
}

TEST(Hostile, ModuliAtAndBeyondThe64BitLimit)
{
    REQUIRE_PINNED_CLOCK();
    expect_stamps({
        {"epochfloor", {"9223372036854775807"}, mid_june, "0"},
        {"epochfloor", {"-9223372036854775808"}, mid_june, "1781519400"},
    });
    expect_failure({"epochfloor", {std::string(100000, '9')}, mid_june}, "modulus does not fit in 64 bits");
}

TEST(Hostile, DateArgumentsOfGarbage)
{
    const std::string digits(100000, '9');
    const std::string blanks(100000, ' ');
    const std::string quoted_digits = "'" + digits.substr(0, 64) + "'";
    const std::string quoted_blanks = "'" + blanks.substr(0, 64) + "'";
    expect_failure({"epochof", {digits, "00:00:00"}}, "date has a number too large: " + quoted_digits);
    expect_failure({"epochof", {"2026-01-01", digits}}, "time has a number too large: " + quoted_digits);
    expect_failure({"epochof", {blanks, "00:00:00"}}, "date is not of the form YYYY-MM-DD: " + quoted_blanks);
    expect_failure({"epochof", {"\xff\xfe", "00:00:00"}}, "date is not of the form YYYY-MM-DD: '\xff\xfe'");
    // zsh's Meta byte and a token byte: the shell shows them only escaped.
    expect_failure({"epochof", {"\x83\x9f", "00:00:00"}}, "date is not of the form YYYY-MM-DD: '\x83\x9f'");
    expect_failure({"epochof", {"2026-01-01", "-"}}, "time is not of the form HH:MM:SS: '-'");
    expect_failure({"rangeoffset", {digits, "20260101"}}, "date lies outside the years 1 to 9999");
    expect_failure({"rangeoffset", {blanks, "20260101"}},
                   "begin date is not of the form YYYYMMDD: " + quoted_blanks);
    expect_failure({"rangeoffset", {"20260101", "\xff"}}, "end date is not of the form YYYYMMDD: '\xff'");
    expect_failure({"rangeoffset", {"-", "20260101"}}, "begin date is not of the form YYYYMMDD: '-'");
}

TEST(Hostile, ControlCharactersInAQuotedArgumentAreEscaped)
{
    // Each message stays one line, whatever the argument holds. At most 64
    // bytes are shown, and every one of them may take four.
    std::string escaped_64;
    for (int i = 0; i < 64; ++i)
        escaped_64 += "\\x01";
    expect_failures(
        "epochof",
        {
            {{std::string(64, '\x01'), "0:0:0"}, "date is not of the form YYYY-MM-DD: '" + escaped_64 + "'"},
            {{std::string(65, '\x01'), "0:0:0"}, "date is not of the form YYYY-MM-DD: '" + escaped_64 + "'"},
            {{"2026\n-12", "00:00:00"}, "date is not of the form YYYY-MM-DD: '2026\\n-12'"},
            {{"2026-01-01", "\t1:2"}, "time is not of the form HH:MM:SS: '\\t1:2'"},
            {{"99999999999-1-1\r", "0:0:0"}, "date has a number too large: '99999999999-1-1\\r'"},
        });
    expect_failures("rangeoffset", {
                                       {{"\x01", "20260101"}, "begin date is not of the form YYYYMMDD: '\\x01'"},
                                       {{"20260101", "2026\x1b[2J\x7f"},
                                        "end date is not of the form YYYYMMDD: '2026\\x1b[2J\\x7f'"},
                                   });
}

TEST(Hostile, DateArgumentsWithBlanksAndSigns)
{
    REQUIRE_PINNED_CLOCK();
    expect_stamps({
        {"epochof", {" +1970-+1-+1", " -0:-0:+1"}, mid_june, "1"},
        {"epochof", {"1970-1-1", "0:0:-1"}, mid_june, "-1"},
        {"epochof", {std::string(1000, ' ') + "1970-1-2", "0:0:0" + std::string(100000, 'x')}, mid_june, "86400"},
        // A sign takes one of a field's characters: +6 is month 6, -5 is day -5.
        {"rangeoffset", {"2026+6+5", "2026-6-5"}, mid_june, "-10 -385"},
        {"rangeoffset", {"  2026 06 15", "2026061" + std::string(100000, '5')}, mid_june, "0 0"},
    });
}

TEST(Hostile, ClockReadingsAtTheEndsOf64Bits)
{
    REQUIRE_PINNED_CLOCK();
    const std::chrono::sys_seconds least{std::chrono::seconds{INT64_MIN}};
    const std::chrono::sys_seconds most{std::chrono::seconds{INT64_MAX}};
    const std::string beyond = "result lies outside the years 1 to 9999";
    for (const auto at : {least, most}) {
        SCOPED_TRACE(at.time_since_epoch().count());
        for (const char* program : stamp_programs)
            expect_failure({program, {"-1"}, at}, beyond);
        expect_failure({"rangeoffset", {"20260101", "20260102"}, at}, beyond);
    }
    // The calendar's own ends: 32767-12-31 23:59:59 and -32767-01-01, each
    // with an offset that brings the result back into range, and one second
    // beyond each.
    using std::chrono::seconds;
    const std::chrono::sys_seconds last{seconds{971890963199}}, first{seconds{-1096193779200}};
    expect_stamps({
        {"calstamp", {"-11228118"}, last, "20260615"},
        {"calstamp", {"12708047"}, first, "20260615"},
        {"rangeoffset", {"99991231", "20260615"}, first, "15620324 12708047"},
    });
    expect_failure({"calstamp", {"-11228118"}, last + seconds{1}}, beyond);
    expect_failure({"calstamp", {"12708047"}, first - seconds{1}}, beyond);
    // A clock past 9999 still gives a result that comes back into range.
    const auto year_10000 = utc(10000, 1, 1);
    expect_stamps({
        {"calstamp", {"-1"}, year_10000, "99991231"},
        {"rangeoffset", {"99991231", "20260615"}, year_10000, "-1 -2912278"},
    });
    // Below the least count there is no floor; the clock itself is exact.
    expect_failure({"epochfloor", {"86400"}, least}, beyond);
    expect_stamps({
        {"epochfloor", {"86400"}, most, "9223372036854720000"},
        {"epochfloor", {}, least, "-9223372036854775808"},
        {"epochof", {}, least, "-9223372036854775808"},
        {"epochof", {}, most, "9223372036854775807"},
    });
}

TEST_P(TimeProgram, OutputThatCannotBeWritten)
{
    const std::string program = GetParam();
    expect_write_failures({program, usual_arguments(program)});
    expect_write_failures({program, {"--help"}});
}

TEST_P(TimeProgram, WritesThatTakeLessThanAllOrNothing)
{
    if (const auto why = preloading_unavailable())
        GTEST_SKIP() << *why;
    if (through_builtins())
        GTEST_SKIP() << "a builtin writes through the shell's own output";
    const std::string program = GetParam();
    const std::vector<std::string> args = usual_arguments(program);
    const std::string whole = run({program, args, mid_june}).out;
    ASSERT_GT(whole.size(), 3u);
    // Three bytes a write: the rest follows from where each write stopped.
    const outcome shortened = run({program, args, mid_june, {"UTCSTAMP_TEST_WRITE=short"}});
    EXPECT_EQ(shortened.out, whole);
    EXPECT_EQ(shortened.err, "");
    EXPECT_EQ(shortened.status, 0);
    // A write that takes nothing would be tried for ever.
    expect_failure({program, args, mid_june, {"UTCSTAMP_TEST_WRITE=none"}}, "write error: nothing was written");
}

TEST(Hostile, AFileSizeLimitKeepsWhatFitAndReportsTheRest)
{
    if (through_builtins())
        GTEST_SKIP() << "a builtin writes through the shell's own output";
    REQUIRE_PINNED_CLOCK();
    char name[] = "/tmp/utcstamp-limit.XXXXXX";
    const int file = ::mkstemp(name);
    ASSERT_GE(file, 0);
    invocation what{"fullstamp", {"-1"}, mid_june};
    what.in_child = [file] {
        // The kernel writes the first three bytes, then refuses the rest.
        const rlimit three{3, 3};
        ::setrlimit(RLIMIT_FSIZE, &three);
        std::signal(SIGXFSZ, SIG_IGN);
        ::dup2(file, STDOUT_FILENO);
    };
    expect_failure(what, "write error: File too large");
    char kept[16] = {};
    const ssize_t size = ::pread(file, kept, sizeof kept, 0);
    ::close(file);
    ::unlink(name);
    EXPECT_EQ(std::string(kept, size > 0 ? static_cast<std::size_t>(size) : 0), "202");
}

TEST(Hostile, AnErrorThatCannotBeWrittenStillEndsWithStatus1)
{
    if (through_builtins())
        GTEST_SKIP() << "a builtin writes its errors through the shell";
    // Standard error a pipe whose reader has gone: the error line fails as a
    // result would, and the program still ends with its status, not SIGPIPE.
    const auto standard_error_broken = [] {
        int gone[2];
        if (::pipe(gone) != 0)
            ::_exit(126);
        ::close(gone[0]);
        ::dup2(gone[1], STDERR_FILENO);
        ::close(gone[1]);
    };
    const std::pair<invocation, output_to> rows[] = {
        {{"calstamp", {"99999999999999999999"}}, output_to::pipe},
        {{"epochof", {"2026-01-01", "-"}}, output_to::pipe},
        {{"utcstamp", {"nosuchstamp"}}, output_to::pipe},
        {{"isostamp", {}}, output_to::broken_pipe},
    };
    for (const auto& [row, to] : rows) {
        invocation what = row;
        SCOPED_TRACE(what.program + (what.args.empty() ? "" : " " + what.args[0]));
        what.stdout_to = to;
        what.in_child = standard_error_broken;
        const outcome result = run(what);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
}
