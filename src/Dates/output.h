// What the programs write: the formatter for the layouts, the one write of a
// result to standard output, and the error lines on standard error. Knows
// nothing of the clock, the calendar or the process's environment.
#pragma once

#include <cstddef>
#include <optional>

#include "readers.h"

namespace dates {

// What a program says about itself in --help, --version and its error messages.
struct tool {
    const char* name;
    const char* synopsis; // the arguments, as the usage line shows them
    const char* purpose;  // one line for --help
};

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
