// What the programs write and where it goes: the one write of a result to
// standard output, messages, and the error lines on standard error, through
// the destination that a shell builtin can take over. Knows nothing of the
// clock, the calendar or the process's environment.
#pragma once

#include <cstddef>
#include <optional>

#include "format.h"
#include "readers.h"

namespace dates {

// What a program says about itself in --help, --version and its error messages.
struct tool {
    const char* name;
    const char* synopsis; // the arguments, as the usage line shows them
    const char* purpose;  // one line for --help
};

// Why a calculation gave no result.
enum fault {
    no_fault = 0,
    beyond_range,     // the result lies outside the years 1 to 9999
    clock_unreadable, // the C library could not read the clock; errno says why
};

// Where a command's text goes when a shell runs it as a builtin: the shell's
// standard output, for results and messages alike, and the shell's errors.
struct destination {
    // Writes text; returns the exit status.
    int (*write)(const tool& self, const char* text, std::size_t size);
    // An error, without the program's name or a line end.
    void (*error)(const tool& self, const char* text);
};

// A result that a shell builtin keeps until its command is over, to assign it
// then (-v NAME).
struct held_result {
    char text[1024];
    bool held;
};

// Keeps the result in holder. Returns the exit status: 0, or 1 after
// reporting a result too long to keep.
int hold_result(held_result& holder, const tool& self, const char* text, std::size_t size);

// Runs command for a shell: all its output to shell, but its result kept in
// result instead when result is not nullptr (result->held says whether it
// gave one). Returns the command's exit status. Afterwards the destination
// and the holder are exactly what they were before, so that a call nested in
// another, from a trap or a signal, leaves the outer call as it was. The
// command must return here: a jump out of it would leave them the nested
// call's.
int run_for_shell(const destination& shell, held_result* result, int (*command)(int argc, char** argv), int argc,
                  char** argv);

// Called by a program's main, never in a shell: then a write to a pipe whose
// reader has gone fails with EPIPE, reported like any failed write, where
// SIGPIPE would end the process. A shell keeps its own disposition.
void report_broken_pipes();

// The untyped engines behind the templates below; args ends with an end entry.
int fail_args(const tool& self, const char* layout, const format_arg* args);
int write_result_args(const tool& self, const char* layout, const format_arg* args);
int write_message_args(const tool& self, const char* layout, const format_arg* args);

// Writes "name: message\n" to standard error; returns the exit status 1.
template <typename... Args>
int fail(const tool& self, layout_for<Args...> text, const Args&... args)
{
    const format_arg list[] = {format_arg(args)..., format_arg()};
    return fail_args(self, text.text(), list);
}

// One formatted write to standard output, nothing after it. Returns the exit
// status: 0, or 1 after reporting a failed write.
template <typename... Args>
int write_result(const tool& self, layout_for<Args...> text, const Args&... args)
{
    const format_arg list[] = {format_arg(args)..., format_arg()};
    return write_result_args(self, text.text(), list);
}

// A result already formatted, written as write_result writes one.
int write_result_text(const tool& self, const char* text);

// A message that belongs on standard output, such as a usage line. Returns
// the exit status of writing it: 0, or 1 after reporting a failed write.
template <typename... Args>
int write_message(const tool& self, layout_for<Args...> text, const Args&... args)
{
    const format_arg list[] = {format_arg(args)..., format_arg()};
    return write_message_args(self, text.text(), list);
}

// Reports that the result (or the date, for what = "date") lies outside the
// years 1 to 9999; returns the exit status 1.
int out_of_range(const tool& self, const char* what = "result");

// Reports why a calculation gave no result; returns the exit status 1.
int report(const tool& self, fault why);

// text with its blanks broken into lines of at most 80 columns where a word
// would pass the 80th, each line after the first indented by indent blanks
// (the first begins indent columns in). Cut short to fit out.
void wrap_text(const char* text, std::size_t indent, char* out, std::size_t size);

// The count names joined by ", " into out, cut short to fit (size > 0).
void join_names(const char* const* names, std::size_t count, char* out, std::size_t size);

// Up to the first 64 bytes of arg, with every control character written as
// an escape (\n, \t, \x01), so that a message quoting it stays one line.
inline constexpr std::size_t shown_argument_size = 4 * 64 + 1;
void show_argument(const char* arg, char (&out)[shown_argument_size]);

// Reports an argument that a reader refused, naming what it should have been
// ("date", "YYYY-MM-DD"). Empty when the reader succeeded; else the exit status.
std::optional<int> refused_argument(const tool& self, read_status status, const char* what, const char* layout,
                                    const char* arg);

} // namespace dates
