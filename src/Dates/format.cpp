#include "format.h"

#include <algorithm>

namespace dates {

namespace {

// The decimal digits of magnitude, built backwards from end, two at a time;
// returns where they begin.
char* digits(std::uint64_t magnitude, char* end)
{
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324"
                                    "25262728293031323334353637383940414243444546474849"
                                    "50515253545556575859606162636465666768697071727374"
                                    "75767778798081828384858687888990919293949596979899";
    char* p = end;
    while (magnitude >= 100) {
        const auto pair = static_cast<std::size_t>(magnitude % 100) * 2;
        magnitude /= 100;
        *--p = pairs[pair + 1];
        *--p = pairs[pair];
    }
    if (magnitude >= 10) {
        *--p = pairs[magnitude * 2 + 1];
        *--p = pairs[magnitude * 2];
    } else {
        *--p = static_cast<char>('0' + magnitude);
    }
    return p;
}

} // namespace

// vfprintf costs more than the rest of a stamp program's run, and a run is
// short enough for that to show; the layouts need only a few of its forms,
// and the layout's check where it is written has ruled out all others.
int format_args(char* out, std::size_t size, const char* layout, const format_arg* args)
{
    // Everything that fits goes straight to out; the length counts it all,
    // as snprintf's does.
    const std::size_t room = size > 0 ? size - 1 : 0;
    std::size_t length = 0;
    const auto put = [&](const char* text, std::size_t n) {
        const std::size_t fits = length + n <= room ? n : length < room ? room - length : 0;
        for (std::size_t i = 0; i < fits; ++i)
            out[length + i] = text[i];
        length += n;
    };
    const auto repeat = [&](char c, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, ++length)
            if (length < room)
                out[length] = c;
    };
    for (const char* f = layout; *f != '\0'; ++f) {
        if (*f != '%' || *++f == '%') {
            if (length < room)
                out[length] = *f;
            ++length;
            continue;
        }
        const bool zeros = *f == '0';
        if (zeros)
            ++f;
        std::size_t width = 0;
        for (; *f >= '0' && *f <= '9'; ++f)
            width = width * 10 + static_cast<std::size_t>(*f - '0');
        int precision = -1;
        if (*f == '.')
            for (precision = 0, ++f; *f >= '0' && *f <= '9'; ++f)
                precision = precision * 10 + (*f - '0');
        while (*f == 'l')
            ++f;

        const format_arg& arg = *args++;
        if (arg.kind == format_arg::integer) {
            // A sign, then the digits, filled out to width with blanks
            // before the sign or zeros after it.
            const bool negative = arg.number < 0;
            const std::uint64_t magnitude =
                negative ? 0 - static_cast<std::uint64_t>(arg.number) : static_cast<std::uint64_t>(arg.number);
            char field[20];
            char* const end = field + sizeof field;
            const char* begin = digits(magnitude, end);
            const auto count = static_cast<std::size_t>(end - begin);
            const std::size_t shown = count + (negative ? 1 : 0);
            const std::size_t fill = width > shown ? width - shown : 0;
            if (!zeros)
                repeat(' ', fill);
            if (negative)
                put("-", 1);
            if (zeros)
                repeat('0', fill);
            put(begin, count);
        } else {
            std::size_t n = 0;
            while (arg.string[n] != '\0' && (precision < 0 || n < static_cast<std::size_t>(precision)))
                ++n;
            put(arg.string, n);
        }
    }
    if (size > 0)
        out[std::min(length, room)] = '\0';
    return static_cast<int>(length);
}

} // namespace dates
