/*
 * Parses numbers by hand from a null-terminated argument. scan_number does the work and moves the
 * caller's pointer past the digits, so that the three-field readers can call it, through scan_int,
 * repeatedly along one string. They stop at the first field that fails, with earlier ones already
 * stored, so the fields count only when the status is ok.
 */
#include "readers.h"

#include <climits>

namespace dates {

namespace {

bool is_blank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// One number as scanf's "%d" reads it, at most width characters (0: any
// count), after skipping blanks. Advances p past what it read.
read_status scan_number(const char*& p, int width, std::uint64_t max_positive, std::int64_t* out)
{
    while (is_blank(*p))
        ++p;
    const char* s = p;
    long left = width > 0 ? width : LONG_MAX;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+') {
        ++s;
        --left;
    }
    if (left == 0 || !is_digit(*s))
        return read_status::incomplete;

    // Eighteen digits cannot overflow 64 bits: only a longer number needs a
    // check at every digit. The magnitude of the most negative value is one
    // more than the largest.
    const std::uint64_t limit = max_positive + (negative ? 1 : 0);
    std::uint64_t magnitude = 0;
    bool too_large = false;
    if (left <= 18) {
        for (; left > 0 && is_digit(*s); ++s, --left)
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(*s - '0');
        too_large = magnitude > limit;
    } else {
        for (; left > 0 && is_digit(*s); ++s, --left) {
            const auto digit = static_cast<std::uint64_t>(*s - '0');
            // Tests before multiplying, so that magnitude cannot wrap. For 9223372036854775808 the
            // last digit gives (limit - 8) / 10 = 922337203685477579, less than the magnitude
            // 922337203685477580: too large. With a minus sign the limit is one higher, the
            // quotient equals the magnitude and the number is accepted.
            if (too_large || magnitude > (limit - digit) / 10)
                too_large = true;
            else
                magnitude = magnitude * 10 + digit;
        }
    }
    p = s;
    if (too_large)
        return read_status::too_large;
    *out = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return read_status::ok;
}

read_status scan_int(const char*& p, int width, int* out)
{
    std::int64_t value = 0;
    const read_status status = scan_number(p, width, INT_MAX, &value);
    if (status == read_status::ok)
        *out = static_cast<int>(value);
    return status;
}

} // namespace

std::optional<std::int64_t> read_offset(const char* arg)
{
    if (arg == nullptr)
        return 0;
    std::int64_t value = 0;
    switch (scan_number(arg, 0, INT64_MAX, &value)) {
    case read_status::ok:
        return value;
    case read_status::incomplete:
        return 0;
    case read_status::too_large:
        break;
    }
    return std::nullopt;
}

read_status read_fields(const char* arg, char separator, int (&fields)[3])
{
    if (arg == nullptr)
        return read_status::incomplete;
    for (int i = 0; i < 3; ++i) {
        // The separator must follow the digits at once: blanks are skipped only before a number.
        if (i > 0 && *arg++ != separator)
            return read_status::incomplete;
        const read_status status = scan_int(arg, 0, &fields[i]);
        if (status != read_status::ok)
            return status;
    }
    return read_status::ok;
}

read_status read_compact_date(const char* arg, int (&fields)[3])
{
    if (arg == nullptr)
        return read_status::incomplete;
    // The widths cut an unbroken run of digits, so 20240305 reads as 2024, 3 and 5.
    const int widths[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        const read_status status = scan_int(arg, widths[i], &fields[i]);
        if (status != read_status::ok)
            return status;
    }
    return read_status::ok;
}

} // namespace dates
