// What the programs write: the formatter for the layouts, the one write of a
// result to standard output, and the error lines on standard error. Knows
// nothing of the clock, the calendar or the process's environment.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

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
    beyond_range,   // the result lies outside the years 1 to 9999
    clock_unreadable, // the C library could not read the clock; errno says why
};

// The layouts take signed integers of any width and strings, each printed by
// its own type: an argument's type can never be misread, whatever width one
// standard library gives its counts.
template <typename T>
concept layout_integer = std::signed_integral<T> && !std::same_as<std::remove_cv_t<T>, char>;
template <typename T>
concept layout_text = std::convertible_to<const T&, const char*>;

struct format_arg {
    enum kind_t : unsigned char { integer, text, end } kind;
    union {
        std::int64_t number;
        const char* string;
    };

    constexpr format_arg() : kind(end), number(0) {}
    template <layout_integer T>
    constexpr format_arg(T value) : kind(integer), number(value) {}
    template <layout_text T>
    constexpr format_arg(const T& value) : kind(text), string(value) {}
};

namespace detail {

void layout_does_not_match_its_arguments(); // not constexpr: a mismatch fails to compile

// The forms the layouts use: %% and %[0][width][.precision][l|ll]d or s, where
// d takes an integer and no precision, and s a string with no flag or width.
consteval void check_layout(const char* f, const format_arg::kind_t* kinds)
{
    for (; *f != '\0'; ++f) {
        if (*f != '%')
            continue;
        ++f;
        if (*f == '%')
            continue;
        const bool zeros = *f == '0';
        if (zeros)
            ++f;
        bool width = false;
        for (; *f >= '0' && *f <= '9'; ++f)
            width = true;
        bool precision = false;
        if (*f == '.')
            for (precision = true, ++f; *f >= '0' && *f <= '9'; ++f) {
            }
        int longs = 0;
        for (; *f == 'l'; ++f)
            ++longs;
        if (*f == 'd' && !precision && longs <= 2 && *kinds == format_arg::integer)
            ++kinds;
        else if (*f == 's' && !zeros && !width && longs == 0 && *kinds == format_arg::text)
            ++kinds;
        else
            layout_does_not_match_its_arguments();
    }
    if (*kinds != format_arg::end)
        layout_does_not_match_its_arguments();
}

template <typename T>
constexpr format_arg::kind_t kind_of()
{
    if constexpr (layout_integer<T>)
        return format_arg::integer;
    else
        return format_arg::text;
}

} // namespace detail

// A layout checked against its arguments' types where it is written.
template <typename... Args>
class layout {
public:
    template <std::size_t N>
    consteval layout(const char (&text)[N]) : text_(text)
    {
        const format_arg::kind_t kinds[] = {detail::kind_of<Args>()..., format_arg::end};
        detail::check_layout(text, kinds);
    }
    constexpr const char* text() const { return text_; }

private:
    const char* text_;
};

template <typename... Args>
using layout_for = layout<std::type_identity_t<Args>...>;

// Where a command's text goes. A program writes to its own standard output
// and standard error; a shell builtin hands the text to the shell instead.
struct destination {
    // The result; returns the exit status.
    int (*result)(const tool& self, const char* text, std::size_t size);
    // A message that belongs on standard output (usage, --help); returns the
    // exit status of writing it.
    int (*message)(const tool& self, const char* text, std::size_t size);
    // An error, without the program's name or a line end.
    void (*error)(const tool& self, const char* text);
};

// Sends all output to where, or back to the process's own with nullptr.
void send_output_to(const destination* where);

// The untyped engines behind the templates below; args ends with an end entry.
int format_args(char* out, std::size_t size, const char* layout, const format_arg* args);
int fail_args(const tool& self, const char* layout, const format_arg* args);
int write_result_args(const tool& self, const char* layout, const format_arg* args);
int write_message_args(const tool& self, const char* layout, const format_arg* args);

// snprintf for the layouts, at a fraction of its cost. Returns the length of
// the whole text, as snprintf does.
template <typename... Args>
int format(char* out, std::size_t size, layout_for<Args...> text, const Args&... args)
{
    const format_arg list[] = {format_arg(args)..., format_arg()};
    return format_args(out, size, text.text(), list);
}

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

// Up to the first 64 bytes of arg, with every control character written as
// an escape (\n, \t, \x01), so that a message quoting it stays one line.
inline constexpr std::size_t shown_argument_size = 4 * 64 + 1;
void show_argument(const char* arg, char (&out)[shown_argument_size]);

// Reports an argument that a reader refused, naming what it should have been
// ("date", "YYYY-MM-DD"). Empty when the reader succeeded; else the exit status.
std::optional<int> refused_argument(const tool& self, read_status status, const char* what,
                                    const char* layout, const char* arg);

} // namespace dates
