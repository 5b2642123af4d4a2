#include "output.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace dates {

namespace {

// Writes all of text, going on from where a short write stopped. Returns 0,
// or the errno of the write that failed; a write that takes no byte at all
// would be tried for ever, so it fails too, with no errno of its own.
int write_all(int fd, const char* text, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return -1;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

// vfprintf costs more than the rest of a stamp program's run, and a run is
// short enough for that to show; the layouts need only a few of its forms,
// and the layout's check where it is written has ruled out all others.
int format_args(char* out, std::size_t size, const char* layout, const format_arg* args)
{
    std::size_t length = 0;
    const auto put = [&](char c) {
        if (length + 1 < size)
            out[length] = c;
        ++length;
    };
    for (const char* f = layout; *f != '\0'; ++f) {
        if (*f != '%') {
            put(*f);
            continue;
        }
        ++f;
        if (*f == '%') {
            put('%');
            continue;
        }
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
        while (*f == 'l')
            ++f;

        const format_arg& arg = *args++;
        if (arg.kind == format_arg::integer) {
            const std::int64_t value = arg.number;
            std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                                : static_cast<std::uint64_t>(value);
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
        } else {
            const char* text = arg.string;
            for (int i = 0; text[i] != '\0' && (precision < 0 || i < precision); ++i)
                put(text[i]);
        }
    }
    if (size > 0)
        out[std::min(length, size - 1)] = '\0';
    return static_cast<int>(length);
}

namespace {

int write_to_standard_output(const tool& self, const char* text, std::size_t size)
{
    // A reader that has gone away is a failed write like any other: reported,
    // with status 1, rather than a death by signal that a caller may not see.
    std::signal(SIGPIPE, SIG_IGN);
    const int error = write_all(STDOUT_FILENO, text, size);
    if (error < 0)
        return fail(self, "write error: nothing was written");
    if (error > 0)
        return fail(self, "write error: %s", std::strerror(error));
    return 0;
}

void write_to_standard_error(const tool& self, const char* text)
{
    char line[512];
    const std::size_t size = static_cast<std::size_t>(
        format(line, sizeof line - 1, "%s: %s", self.name, text));
    const std::size_t shown = std::min(size, sizeof line - 2);
    line[shown] = '\n';
    write_all(STDERR_FILENO, line, shown + 1);
}

constexpr destination process_output{write_to_standard_output, write_to_standard_output,
                                      write_to_standard_error};
const destination* output = &process_output;

int write_formatted(int (*to)(const tool&, const char*, std::size_t), const tool& self,
                    const char* layout, const format_arg* args)
{
    char text[1024];
    const int size = format_args(text, sizeof text, layout, args);
    if (static_cast<std::size_t>(size) >= sizeof text)
        return fail(self, "result does not fit the output buffer");
    return to(self, text, static_cast<std::size_t>(size));
}

} // namespace

void send_output_to(const destination* where)
{
    output = where != nullptr ? where : &process_output;
}

int fail_args(const tool& self, const char* layout, const format_arg* args)
{
    char message[480];
    format_args(message, sizeof message, layout, args);
    output->error(self, message);
    return 1;
}

int write_result_args(const tool& self, const char* layout, const format_arg* args)
{
    return write_formatted(output->result, self, layout, args);
}

int write_message_args(const tool& self, const char* layout, const format_arg* args)
{
    return write_formatted(output->message, self, layout, args);
}

int out_of_range(const tool& self, const char* what)
{
    return fail(self, "%s lies outside the years 1 to 9999", what);
}

int report(const tool& self, fault why)
{
    if (why == clock_unreadable)
        return fail(self, "cannot read the clock: %s", std::strerror(errno));
    return out_of_range(self);
}

namespace {

// Up to the first 64 bytes of arg, with every control character written as
// an escape (\n, \t, \x01), so that a message quoting it stays one line.
void shown_argument(const char* arg, char (&out)[4 * 64 + 1])
{
    constexpr char hex[] = "0123456789abcdef";
    std::size_t length = 0;
    for (int i = 0; i < 64 && arg[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(arg[i]);
        if (c >= 0x20 && c != 0x7f) {
            out[length++] = static_cast<char>(c);
            continue;
        }
        out[length++] = '\\';
        if (c == '\n' || c == '\t' || c == '\r') {
            out[length++] = c == '\n' ? 'n' : c == '\t' ? 't' : 'r';
        } else {
            out[length++] = 'x';
            out[length++] = hex[c >> 4];
            out[length++] = hex[c & 0xf];
        }
    }
    out[length] = '\0';
}

} // namespace

std::optional<int> refused_argument(const tool& self, read_status status, const char* what,
                                    const char* layout, const char* arg)
{
    if (status == read_status::ok)
        return std::nullopt;
    char shown[4 * 64 + 1];
    shown_argument(arg, shown);
    if (status == read_status::too_large)
        return fail(self, "%s has a number too large: '%s'", what, shown);
    return fail(self, "%s is not of the form %s: '%s'", what, layout, shown);
}

} // namespace dates
