// The UTC time base that every time program stands on: the zone, the clock,
// breaking instants down into UTC calendar fields and composing them again,
// and writing results and errors.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "readers.h"

namespace dates {

using std::chrono::sys_seconds;

// What a program says about itself in --help, --version and its error messages.
struct tool {
    const char* name;
    const char* synopsis; // the arguments, as the usage line shows them
    const char* purpose;  // one line for --help
};

// Instants whose UTC year lies from 1 to 9999. Every result inside is exact;
// anything outside is refused rather than printed.
inline constexpr sys_seconds earliest{
    std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1}};
inline constexpr sys_seconds latest{
    std::chrono::sys_days{std::chrono::year{9999} / std::chrono::December / 31}
    + std::chrono::seconds{86399}};

constexpr bool representable(sys_seconds t)
{
    return earliest <= t && t <= latest;
}

// One UTC instant broken down, with month, day and day of year counted from 1.
struct utc_fields {
    int year; // the full year
    int month;
    int day;
    int yday;
    int hour;
    int minute;
    int second;
};

// Calendar fields to compose; any of them may lie outside its usual range.
struct civil_fields {
    std::int64_t year; // the full year
    std::int64_t month; // 1 is January
    std::int64_t day;
    std::int64_t hour;
    std::int64_t minute;
    std::int64_t second;
};

// Puts "TZ=GMT0" into the environment, so that nothing the C library
// might do with local time can differ from UTC. Call it before anything else.
void set_utc_zone();

sys_seconds now();

// Precondition: representable(t).
utc_fields break_down(sys_seconds t);

// Normalises as mktime does in UTC: month 0 is December of the year before,
// day 0 the last day of the month before, hour 24 midnight of the next day.
// Empty when the instant is not representable.
std::optional<sys_seconds> compose(const civil_fields& f);

// start + count * unit, broken down; empty when the sum overflows or is not
// representable.
std::optional<utc_fields> shifted(sys_seconds start, std::int64_t count,
                                  std::chrono::seconds unit);

// Answers --help or --version as the first argument: the exit status then.
std::optional<int> answer_option(const tool& self, int argc, char** argv);

// The command line of a program that takes one offset: reads the first
// argument into offset (0 without one) and returns empty, or returns the exit
// status when the run ends here: after --help or --version, or after
// reporting an offset too large for 64 bits.
std::optional<int> offset_command_line(const tool& self, int argc, char** argv,
                                       std::int64_t* offset);

// Writes "name: message\n" to standard error; returns the exit status 1.
[[gnu::format(printf, 2, 3)]] int fail(const tool& self, const char* format, ...);

// Reports that the result (or the date, for what = "date") lies outside the
// years 1 to 9999; returns the exit status 1.
int out_of_range(const tool& self, const char* what = "result");

// Reports an argument that a reader refused, naming what it should have been
// ("date", "YYYY-MM-DD"). Empty when the reader succeeded; else the exit status.
std::optional<int> refused_argument(const tool& self, read_status status, const char* what,
                                    const char* layout, const char* arg);

// snprintf for the layouts' formats, at a fraction of its cost: %d, %ld and
// %lld with the 0 flag and a width, %s with a precision, and %%. Anything else
// is handed to vsnprintf. Returns the length of the whole text, as snprintf.
[[gnu::format(printf, 3, 4)]] int format(char* out, std::size_t size, const char* format, ...);

// One formatted write to standard output, nothing after it. Returns the exit
// status: 0, or 1 after reporting a failed write.
[[gnu::format(printf, 2, 3)]] int write_result(const tool& self, const char* format, ...);

} // namespace dates
