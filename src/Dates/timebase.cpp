#include "timebase.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#ifndef UTCSTAMP_VERSION
#define UTCSTAMP_VERSION "unknown"
#endif

namespace dates {

using namespace std::chrono;

namespace {

// Sums a + b * scale in 64 bits, remembering whether any step overflowed.
class checked_sum {
public:
    void add(std::int64_t value, std::int64_t scale)
    {
        std::int64_t term;
        overflow_ = overflow_ || __builtin_mul_overflow(value, scale, &term)
                    || __builtin_add_overflow(total_, term, &total_);
    }
    std::optional<std::int64_t> total() const
    {
        if (overflow_)
            return std::nullopt;
        return total_;
    }

private:
    std::int64_t total_ = 0;
    bool overflow_ = false;
};

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0))
        --q;
    return q;
}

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

void set_utc_zone()
{
    static char entry[] = "TZ=GMT0";
    // putenv would allocate a new environment array, and starting malloc costs
    // more than the rest of a run. A caller's environment almost always fits in
    // a static array; only a larger one goes through putenv.
    static char* utc_environ[256];
    std::size_t kept = 0;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "TZ=", 3) == 0)
            continue;
        if (kept == std::size(utc_environ) - 2) {
            putenv(entry);
            return;
        }
        utc_environ[kept++] = *e;
    }
    utc_environ[kept++] = entry;
    utc_environ[kept] = nullptr;
    environ = utc_environ;
}

sys_seconds now()
{
    return sys_seconds{seconds{std::time(nullptr)}};
}

utc_fields break_down(sys_seconds t)
{
    const sys_days day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss time{t - day};
    const sys_days new_year{date.year() / January / 1};
    return {
        static_cast<int>(date.year()),
        static_cast<int>(static_cast<unsigned>(date.month())),
        static_cast<int>(static_cast<unsigned>(date.day())),
        static_cast<int>((day - new_year).count()) + 1,
        static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()),
    };
}

std::optional<sys_seconds> compose(const civil_fields& f)
{
    // Months beyond the year's twelve carry into the year, as in mktime.
    checked_sum months;
    months.add(f.year, 12);
    months.add(f.month, 1);
    months.add(-1, 1);
    if (!months.total())
        return std::nullopt;
    const std::int64_t y = floor_div(*months.total(), 12);
    const auto m = static_cast<unsigned>(*months.total() - y * 12) + 1;

    // The Gregorian calendar repeats every 400 years, 146097 days, so the
    // year is moved into the range of std::chrono::year and moved back as
    // whole cycles of days: a day or hour field of any size may still bring
    // the sum back into range.
    const std::int64_t cycles = floor_div(y, 400);
    const year_month_day first{year{static_cast<int>(y - cycles * 400)}, month{m}, day{1}};

    checked_sum total;
    total.add(sys_days{first}.time_since_epoch().count(), 86400);
    total.add(cycles, std::int64_t{146097} * 86400);
    total.add(f.day, 86400);
    total.add(-1, 86400);
    total.add(f.hour, 3600);
    total.add(f.minute, 60);
    total.add(f.second, 1);
    if (!total.total())
        return std::nullopt;
    const sys_seconds t{seconds{*total.total()}};
    if (!representable(t))
        return std::nullopt;
    return t;
}

std::optional<utc_fields> shifted(sys_seconds start, std::int64_t count, seconds unit)
{
    checked_sum sum;
    sum.add(start.time_since_epoch().count(), 1);
    sum.add(count, unit.count());
    if (!sum.total())
        return std::nullopt;
    const sys_seconds t{seconds{*sum.total()}};
    if (!representable(t))
        return std::nullopt;
    return break_down(t);
}

std::optional<int> answer_option(const tool& self, int argc, char** argv)
{
    if (argc < 2)
        return std::nullopt;
    if (std::strcmp(argv[1], "--help") == 0)
        return write_result(self, "Usage: %s %s\n%s\nSee %s(1).\n",
                            self.name, self.synopsis, self.purpose, self.name);
    if (std::strcmp(argv[1], "--version") == 0)
        return write_result(self, "%s (utcstamp) %s\n", self.name, UTCSTAMP_VERSION);
    return std::nullopt;
}

std::optional<int> offset_command_line(const tool& self, int argc, char** argv,
                                       std::int64_t* offset)
{
    if (const auto status = answer_option(self, argc, argv))
        return status;
    const auto value = read_offset(argc > 1 ? argv[1] : nullptr);
    if (!value)
        return fail(self, "offset does not fit in 64 bits");
    *offset = *value;
    return std::nullopt;
}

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
