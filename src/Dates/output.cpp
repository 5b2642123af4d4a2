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
            // A signal that arrives before a byte is taken is no failure: the same bytes are tried
            // again.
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

// Set in a program, never in a shell: whether a broken pipe is reported.
bool broken_pipes_reported = false;

int write_to_standard_output(const tool& self, const char* text, std::size_t size)
{
    // A reader that has gone away is a failed write like any other: reported,
    // with status 1, rather than a death by signal that a caller may not see.
    if (broken_pipes_reported)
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
    // A standard error whose reader has gone leaves the status 1 that an
    // error gives, as for standard output, rather than a death by signal.
    if (broken_pipes_reported)
        std::signal(SIGPIPE, SIG_IGN);
    char line[512];
    const std::size_t size = static_cast<std::size_t>(format(line, sizeof line - 1, "%s: %s", self.name, text));
    const std::size_t shown = std::min(size, sizeof line - 2);
    line[shown] = '\n';
    write_all(STDERR_FILENO, line, shown + 1);
}

// The shell's destination while a shell runs a command, else nullptr: the
// process's own standard output and error.
const destination* shell_output = nullptr;
// Where the running command's result is kept, when its shell asked for that.
held_result* result_holder = nullptr;

int write_text(const tool& self, const char* text, std::size_t size)
{
    if (shell_output != nullptr)
        return shell_output->write(self, text, size);
    return write_to_standard_output(self, text, size);
}

int put_result(const tool& self, const char* text, std::size_t size)
{
    if (result_holder != nullptr)
        return hold_result(*result_holder, self, text, size);
    return write_text(self, text, size);
}

int write_formatted(int (*to)(const tool&, const char*, std::size_t), const tool& self, const char* layout,
                    const format_arg* args)
{
    char text[1024];
    const int size = format_args(text, sizeof text, layout, args);
    // The longest text let through is 1023 characters; a longer one is refused whole rather than
    // written cut short.
    if (static_cast<std::size_t>(size) >= sizeof text)
        return fail(self, "result does not fit the output buffer");
    return to(self, text, static_cast<std::size_t>(size));
}

} // namespace

void report_broken_pipes()
{
    broken_pipes_reported = true;
}

int run_for_shell(const destination& shell, held_result* result, int (*command)(int argc, char** argv), int argc,
                  char** argv)
{
    const destination* const outer_output = shell_output;
    held_result* const outer_holder = result_holder;
    // Cleared before the command runs, so that it stays false when the command fails early or only
    // answers --help, whose text is a message and bypasses the holder.
    if (result != nullptr)
        result->held = false;
    shell_output = &shell;
    result_holder = result;
    const int status = command(argc, argv);
    shell_output = outer_output;
    result_holder = outer_holder;
    return status;
}

int hold_result(held_result& holder, const tool& self, const char* text, std::size_t size)
{
    // A size equal to the array's is refused too, since the terminating null needs the last place.
    if (size >= sizeof holder.text)
        return fail(self, "result does not fit the output buffer");
    std::memcpy(holder.text, text, size);
    holder.text[size] = '\0';
    holder.held = true;
    return 0;
}

int fail_args(const tool& self, const char* layout, const format_arg* args)
{
    char message[480];
    format_args(message, sizeof message, layout, args);
    if (shell_output != nullptr)
        shell_output->error(self, message);
    else
        write_to_standard_error(self, message);
    return 1;
}

int write_result_args(const tool& self, const char* layout, const format_arg* args)
{
    return write_formatted(put_result, self, layout, args);
}

int write_result_text(const tool& self, const char* text)
{
    return put_result(self, text, std::strlen(text));
}

int write_message_args(const tool& self, const char* layout, const format_arg* args)
{
    return write_formatted(write_text, self, layout, args);
}

int out_of_range(const tool& self, const char* what)
{
    return fail(self, "%s lies outside the years 1 to 9999", what);
}

int report(const tool& self, fault why)
{
    // errno must still be that of the failed clock read, so nothing that may change it can come
    // between that read and this call.
    if (why == clock_unreadable)
        return fail(self, "cannot read the clock: %s", std::strerror(errno));
    return out_of_range(self);
}

// Places one word at a time, with column tracking how far the line has got. While column equals
// indent the line is still empty, so neither a blank nor a break goes before its first word. A
// word too long for any line is therefore put whole on a line of its own, and a run of blanks
// shrinks to one.
void wrap_text(const char* text, std::size_t indent, char* out, std::size_t size)
{
    constexpr std::size_t columns = 80;
    if (size == 0)
        return;
    std::size_t length = 0;
    const auto put = [&](char c) {
        // Characters that do not fit are dropped, with one place held back for the terminating
        // null.
        if (length + 1 < size)
            out[length++] = c;
    };
    std::size_t column = indent;
    for (const char* word = text; *word != '\0';) {
        std::size_t n = 0;
        while (word[n] != '\0' && word[n] != ' ')
            ++n;
        // From column 75, a word of 4 ends at 80 and stays; a word of 5 would reach 81 and starts
        // the next line.
        if (column > indent && column + 1 + n > columns) {
            put('\n');
            for (std::size_t i = 0; i < indent; ++i)
                put(' ');
            column = indent;
        } else if (column > indent) {
            put(' ');
            ++column;
        }
        for (std::size_t i = 0; i < n; ++i)
            put(word[i]);
        column += n;
        for (word += n; *word == ' '; ++word) {
        }
    }
    out[length] = '\0';
}

void join_names(const char* const* names, std::size_t count, char* out, std::size_t size)
{
    std::size_t length = 0;
    const auto put = [&](const char* text) {
        for (; *text != '\0' && length + 1 < size; ++text)
            out[length++] = *text;
    };
    for (std::size_t at = 0; at < count; ++at) {
        if (at > 0)
            put(", ");
        put(names[at]);
    }
    out[length] = '\0';
}

void show_argument(const char* arg, char (&out)[shown_argument_size])
{
    constexpr char hex[] = "0123456789abcdef";
    std::size_t length = 0;
    // At worst each of the 64 bytes becomes four characters, which with the terminating null fill
    // out exactly.
    for (int i = 0; i < 64 && arg[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(arg[i]);
        // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable; a backslash in the
        // argument is not escaped either.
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

std::optional<int> refused_argument(const tool& self, read_status status, const char* what, const char* layout,
                                    const char* arg)
{
    if (status == read_status::ok)
        return std::nullopt;
    char shown[shown_argument_size];
    show_argument(arg, shown);
    if (status == read_status::too_large)
        return fail(self, "%s has a number too large: '%s'", what, shown);
    return fail(self, "%s is not of the form %s: '%s'", what, layout, shown);
}

} // namespace dates
