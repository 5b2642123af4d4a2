#include "output.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace dates {

namespace {

bool write_all(int fd, const char* text, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, text, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// vfprintf costs more than the rest of a stamp program's run, and a run is
// short enough for that to show; the layouts need only a few of its forms.
int vformat(char* out, std::size_t size, const char* format, va_list args)
{
    va_list fallback;
    va_copy(fallback, args);
    std::size_t length = 0;
    const auto put = [&](char c) {
        if (length + 1 < size)
            out[length] = c;
        ++length;
    };
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            put(*f);
            continue;
        }
        ++f;
        const bool zeros = *f == '0';
        if (zeros)
            ++f;
        int width = 0;
        for (; *f >= '0' && *f <= '9'; ++f)
            width = width * 10 + (*f - '0');
        int precision = -1;
        if (*f == '.')
            for (precision = 0, ++f; *f >= '0' && *f <= '9'; ++f)
                precision = precision * 10 + (*f - '0');
        int longs = 0;
        for (; *f == 'l'; ++f)
            ++longs;

        if (*f == '%' && !zeros && width == 0 && precision < 0 && longs == 0) {
            put('%');
        } else if (*f == 'd' && precision < 0 && longs <= 2) {
            const long long value = longs == 0 ? va_arg(args, int)
                                    : longs == 1 ? va_arg(args, long)
                                                 : va_arg(args, long long);
            unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                     : static_cast<unsigned long long>(value);
            char digits[20];
            int count = 0;
            do {
                digits[count++] = static_cast<char>('0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude != 0);
            int shown = count + (value < 0 ? 1 : 0);
            for (; !zeros && shown < width; ++shown)
                put(' ');
            if (value < 0)
                put('-');
            for (; zeros && shown < width; ++shown)
                put('0');
            while (count > 0)
                put(digits[--count]);
        } else if (*f == 's' && !zeros && width == 0 && longs == 0) {
            const char* text = va_arg(args, const char*);
            for (int i = 0; text[i] != '\0' && (precision < 0 || i < precision); ++i)
                put(text[i]);
        } else {
            const int whole = std::vsnprintf(out, size, format, fallback);
            va_end(fallback);
            return whole;
        }
    }
    if (size > 0)
        out[std::min(length, size - 1)] = '\0';
    va_end(fallback);
    return static_cast<int>(length);
}

int vfail(const tool& self, const char* format, va_list args)
{
    char line[512];
    int used = dates::format(line, sizeof line, "%s: ", self.name);
    int more = vformat(line + used, sizeof line - used - 1, format, args);
    if (more < 0)
        more = 0;
    std::size_t size = std::min(static_cast<std::size_t>(used + more), sizeof line - 2);
    line[size++] = '\n';
    write_all(STDERR_FILENO, line, size);
    return 1;
}

} // namespace

int fail(const tool& self, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfail(self, format, args);
    va_end(args);
    return 1;
}

int out_of_range(const tool& self, const char* what)
{
    return fail(self, "%s lies outside the years 1 to 9999", what);
}

std::optional<int> refused_argument(const tool& self, read_status status, const char* what,
                                    const char* layout, const char* arg)
{
    switch (status) {
    case read_status::ok:
        return std::nullopt;
    case read_status::incomplete:
        return fail(self, "%s is not of the form %s: '%.64s'", what, layout, arg);
    case read_status::too_large:
        return fail(self, "%s has a number too large: '%.64s'", what, arg);
    }
    return 1;
}

int format(char* out, std::size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = vformat(out, size, format, args);
    va_end(args);
    return length;
}

int write_result(const tool& self, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    const int size = vformat(text, sizeof text, format, args);
    va_end(args);
    if (size < 0 || static_cast<std::size_t>(size) >= sizeof text)
        return fail(self, "result does not fit the output buffer");
    // A reader that has gone away is a failed write like any other: reported,
    // with status 1, rather than a death by signal that a caller may not see.
    std::signal(SIGPIPE, SIG_IGN);
    if (!write_all(STDOUT_FILENO, text, static_cast<std::size_t>(size)))
        return fail(self, "write error: %s", std::strerror(errno));
    return 0;
}

} // namespace dates
