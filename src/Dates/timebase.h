// What a time program does as a process before and around its calculation:
// puts its zone to UTC, reads the clock, and reads its command line. The
// calendar and the output stand apart from it; a shell builtin must not call
// set_utc_zone, which changes the process's environment.
#pragma once

#include <cstdint>
#include <optional>

#include "calendar.h"
#include "output.h"

namespace dates {

// Puts "TZ=GMT0" into the environment, so that nothing the C library
// might do with local time can differ from UTC. Call it before anything else.
void set_utc_zone();

// The clock, or empty when the C library cannot read it (errno says why).
std::optional<sys_seconds> now();

// Where a stamp is counted from: the start of the current UTC day or hour, or
// the current moment itself.
enum class start_point { day, hour, moment };

// Reads the clock and truncates it to the start point: beyond_range when the
// clock lies outside the years of the calendar, where no start point exists.
fault clock_start(start_point from, sys_seconds* start);

// Reads the clock, truncates it to the start point, moves it by count units
// and breaks the sum down into fields.
fault from_now(start_point from, std::int64_t count, std::chrono::seconds unit, utc_fields* fields);

// Answers --help or --version as the first argument: the exit status then.
std::optional<int> answer_option(const tool& self, int argc, char** argv);

// The command line of a program that takes one number, an offset unless
// what names it otherwise: reads the first argument into number (0 without
// one) and returns empty, or returns the exit status when the run ends here:
// after --help or --version, or after reporting a number too large for 64
// bits.
std::optional<int> offset_command_line(const tool& self, int argc, char** argv, std::int64_t* number,
                                       const char* what = "offset");

} // namespace dates
