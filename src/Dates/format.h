// The formatter for the layouts: snprintf's forms that the layouts use, each
// layout checked against its arguments' types where it is written. Pure: it
// knows nothing of descriptors, errors or the clock.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace dates {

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
    constexpr format_arg(T value) : kind(integer), number(value)
    {}
    template <layout_text T>
    constexpr format_arg(const T& value) : kind(text), string(value)
    {}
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

// The untyped engine behind format; args ends with an end entry.
int format_args(char* out, std::size_t size, const char* layout, const format_arg* args);

// snprintf for the layouts, at a fraction of its cost. Returns the length of
// the whole text, as snprintf does.
template <typename... Args>
int format(char* out, std::size_t size, layout_for<Args...> text, const Args&... args)
{
    const format_arg list[] = {format_arg(args)..., format_arg()};
    return format_args(out, size, text.text(), list);
}

} // namespace dates
