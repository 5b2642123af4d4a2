// UTC calendar arithmetic: breaking instants down into calendar fields and
// composing fields into instants, exact over the years 1 to 9999. Pure
// arithmetic on the <chrono> types: no clock, no zone, no I/O, no state.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace dates {

using std::chrono::sys_seconds;

// Instants whose UTC year lies from 1 to 9999. Every result inside is exact;
// anything outside is refused rather than printed.
inline constexpr sys_seconds earliest{std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1}};
inline constexpr sys_seconds latest{std::chrono::sys_days{std::chrono::year{9999} / std::chrono::December / 31}
                                    + std::chrono::seconds{86399}};

constexpr bool representable(sys_seconds t)
{
    return earliest <= t && t <= latest;
}

// Instants within the years that std::chrono::year holds, -32767 to 32767:
// truncating one to its day or hour, and counting its days, stays exact in
// 64-bit seconds and in any standard library's count of days. A clock read
// outside them has no stamp.
inline constexpr sys_seconds calendar_first{
    std::chrono::sys_days{std::chrono::year::min() / std::chrono::January / 1}};
inline constexpr sys_seconds calendar_last{
    std::chrono::sys_days{std::chrono::year::max() / std::chrono::December / 31} + std::chrono::seconds{86399}};

constexpr bool within_calendar(sys_seconds t)
{
    return calendar_first <= t && t <= calendar_last;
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
    std::int64_t year;  // the full year
    std::int64_t month; // 1 is January
    std::int64_t day;
    std::int64_t hour;
    std::int64_t minute;
    std::int64_t second;
};

// Precondition: representable(t).
utc_fields break_down(sys_seconds t);

// Normalises as mktime does in UTC: month 0 is December of the year before,
// day 0 the last day of the month before, hour 24 midnight of the next day.
// Empty when the instant is not representable.
std::optional<sys_seconds> compose(const civil_fields& f);

// start + count * unit, broken down; empty when the sum overflows or is not
// representable.
std::optional<utc_fields> shifted(sys_seconds start, std::int64_t count, std::chrono::seconds unit);

} // namespace dates
