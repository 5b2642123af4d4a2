#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace testing_support {

using namespace std::chrono;

namespace {

// Reads both pipes to their ends at once: a child that fills one while the
// other is read would wait for ever. Returns false, having read no more, when
// either holds more than most_output bytes.
bool read_both(int out_fd, int err_fd, std::string* out, std::string* err)
{
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* texts[2] = {out, err};
    int open_pipes = 2;
    char chunk[4096];
    while (open_pipes > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fds[i].fd = -1;
                --open_pipes;
                continue;
            }
            if (texts[i]->size() + static_cast<std::size_t>(n) > most_output)
                return false;
            texts[i]->append(chunk, static_cast<std::size_t>(n));
        }
    }
    return true;
}

// LeakSanitizer's check, as a process exits, first forks a child to learn
// whether ptrace works there (newer releases do), then waits for it
// without looking at what the wait returned, and warns that ptrace "appears
// to be blocked" when the status, filled in or not, says that a signal ended
// the child. A shell reaps every child from its SIGCHLD handler: when the
// probe ends before LeakSanitizer waits for it, which a busy machine makes
// likely, the shell takes it, the wait fails, and what the status held
// before can read as a signal. The check then runs as always, and a ptrace
// that is really blocked still fails it (LeakSanitizer stops with an error,
// or hangs until the test's time limit). So from a shell those two lines say
// nothing of the shell, nor of the builtins: they are taken out, and
// nothing else is.
namespace {

// The length of the digits at err[at], and 0 where there are none.
std::size_t digits_at(const std::string& err, std::size_t at)
{
    std::size_t end = at;
    while (end < err.size() && err[end] >= '0' && err[end] <= '9')
        ++end;
    return end - at;
}

// The length of the two lines of the probe's warning at err[at], and 0 where
// they are not there: "==PID==WARNING: ptrace appears to be blocked ...\n"
// and "==PID==Child exited with signal N.\n", the same PID in both.
std::size_t probe_warning_at(const std::string& err, std::size_t at)
{
    static const std::string warning =
        "==WARNING: ptrace appears to be blocked (is seccomp enabled?). LeakSanitizer may hang.\n==";
    static const std::string child = "==Child exited with signal ";
    if (err.compare(at, 2, "==") != 0)
        return 0;
    const std::size_t pid = digits_at(err, at + 2);
    if (pid == 0)
        return 0;
    const std::string id = err.substr(at + 2, pid);
    std::size_t end = at + 2 + pid;
    if (err.compare(end, warning.size(), warning) != 0)
        return 0;
    end += warning.size();
    if (err.compare(end, id.size(), id) != 0 || err.compare(end + id.size(), child.size(), child) != 0)
        return 0;
    end += id.size() + child.size();
    const std::size_t signal = digits_at(err, end);
    if (signal == 0 || err.compare(end + signal, 2, ".\n") != 0)
        return 0;
    return end + signal + 2 - at;
}

} // namespace

std::string without_ptrace_probe_warning(const std::string& err)
{
    std::string kept;
    std::size_t at = 0;
    while (at < err.size()) {
        if (const std::size_t probe = probe_warning_at(err, at)) {
            at += probe;
            continue;
        }
        kept += err[at++];
    }
    return kept;
}

// The tests' own clock, preloaded: every reading answers the middle of
// the pinned second, however late the program starts or however long it runs.
std::vector<std::string> pinned_clock(sys_seconds at)
{
    return {std::string("LD_PRELOAD=") + TEST_CLOCK_LIBRARY,
            "UTCSTAMP_TEST_CLOCK=" + std::to_string(at.time_since_epoch().count())};
}

// The line of a script that loads every builtin.
const std::string load_builtins = "enable -f '" BUILTINS_LIBRARY "' " UTCSTAMP_BUILTIN_NAMES "\n";

// What loads the zsh module from the build, on one line.
const std::string load_zsh_module = "module_path=('" ZSH_MODULE_DIRECTORY "' $module_path) && zmodload utcstamp";

} // namespace

const std::vector<std::string>& program_names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> listed;
        const std::string list = UTCSTAMP_BUILTIN_NAMES;
        for (std::size_t at = 0, end; at < list.size(); at = end + 1) {
            end = std::min(list.find(' ', at), list.size());
            listed.push_back(list.substr(at, end - at));
        }
        return listed;
    }();
    return names;
}

const std::vector<std::string>& time_program_names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> listed = program_names();
        std::erase(listed, "nameprobe");
        return listed;
    }();
    return names;
}

const std::vector<std::vector<std::string>> time_command_lines = {
    {"ordstamp", "-1"},  {"calstamp", "-1"},
    {"isostamp", "1"},   {"fullstamp", "-1"},
    {"hourstamp", "-1"}, {"hourtag", "1"},
    {"dottag", "-1"},    {"minutetag", "-1"},
    {"secondtag", "1"},  {"ordhourstamp", "-1"},
    {"ordtag", "1"},     {"epochfloor", "300"},
    {"epochof"},         {"rangeoffset", "20380119", "21060208"},
};

std::string program_path(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    return std::string(UTCSTAMP_BIN_DIR) + "/" + name;
}

// The lines of path from the first that begins with first up to the first
// that begins with end, that one left out.
std::vector<std::string> lines_of(const std::string& path, const std::string& first, const std::string& end)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(file, line);) {
        if (!inside && line.rfind(first, 0) == 0)
            inside = true;
        else if (inside && line.rfind(end, 0) == 0)
            break;
        if (inside)
            lines.push_back(line);
    }
    return lines;
}

transcript transcript_of(const std::string& page, const std::string& first, const std::string& prompt)
{
    transcript session;
    for (const std::string& line : lines_of(page, first, ".Ed"))
        (line.rfind(prompt, 0) == 0 ? session.script += line.substr(prompt.size()) : session.expected += line) +=
            "\n";
    return session;
}

std::string hour_lines(const std::string& prefix, sys_seconds hour, int count)
{
    std::string lines;
    for (int h = 0; h < count; ++h) {
        const auto at = hour - hours{h};
        const auto day = floor<days>(at);
        const year_month_day date{day};
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%d%02u%02u%02d\n", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                      static_cast<int>((at - day) / hours{1}));
        lines += prefix + stamp;
    }
    return lines;
}

std::optional<std::string> preloading_unavailable()
{
    // A builtin's clock is bash's, and bash is always linked dynamically.
    if (UTCSTAMP_STATIC_PROGRAMS && !through_builtins())
        return "the programs are linked statically; configure with -DUTCSTAMP_STATIC=OFF to preload into them";
    return std::nullopt;
}

builtin_shell builtins_shell()
{
    const char* mode = std::getenv("UTCSTAMP_TEST_THROUGH_BUILTINS");
    if (mode == nullptr)
        return builtin_shell::none;
    if (std::string(mode) == "zsh")
        return builtin_shell::zsh;
    return std::string(mode) == "1" ? builtin_shell::bash : builtin_shell::none;
}

bool through_builtins()
{
    return builtins_shell() != builtin_shell::none;
}

std::string bash_line(int line)
{
    // bash numbers the lines of a -c script from 1, and before 5.1 from 0.
    static const int first = run({bash_program(), {"-c", "echo $LINENO", "bash"}}).out == "0\n" ? 0 : 1;
    return "bash: line " + std::to_string(line - 1 + first) + ": ";
}

std::string error_line(const std::string& program, const std::string& message)
{
    switch (builtins_shell()) {
    case builtin_shell::bash:
        return bash_line(1) + program + ": " + message + "\n";
    case builtin_shell::zsh: {
        // zsh's warnings show a byte above 127 as \M- and the byte below it,
        // as the C locale has them.
        std::string shown;
        for (const char c : message) {
            auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x80) {
                shown += "\\M-";
                byte &= 0x7f;
                if (byte < 0x20 || byte == 0x7f) {
                    shown += '^';
                    byte = byte == 0x7f ? '?' : static_cast<unsigned char>(byte + '@');
                }
            }
            shown += static_cast<char>(byte);
        }
        return "zsh:" + program + ":1: " + shown + "\n";
    }
    case builtin_shell::none:
        break;
    }
    return program + ": " + message + "\n";
}

std::string program_loader()
{
    return UTCSTAMP_PROGRAM_LOADER;
}

bool emulated()
{
    return std::string(UTCSTAMP_EMULATOR).size() > 0;
}

std::vector<std::string> failing_clock()
{
    return {std::string("LD_PRELOAD=") + TEST_CLOCK_LIBRARY, "UTCSTAMP_TEST_CLOCK=fail"};
}

sys_seconds utc(int y, unsigned m, unsigned d, int hh, int mm, int ss)
{
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

outcome run(const invocation& what)
{
    const std::string path = program_path(what.program);
    std::string file = path;
    std::vector<std::string> args{what.name.value_or(path)};
    args.insert(args.end(), what.args.begin(), what.args.end());
    std::vector<std::string> env = what.env;
    // A program given by its path runs as itself, never as a builtin.
    const bool builtin = through_builtins() && what.program.find('/') == std::string::npos;
    if (builtin) {
        // Preloaded into the shell, the clock pins the builtins loaded into it.
        if (builtins_shell() == builtin_shell::zsh)
            args = {zsh_program(), "-fc", load_zsh_module + " && \"$@\"", "zsh", what.program};
        else
            args = {bash_program(), "-c", "enable -f '" BUILTINS_LIBRARY "' \"$1\" && \"$@\"", "bash",
                    what.program};
        args.insert(args.end(), what.args.begin(), what.args.end());
        file = args[0];
    }
    // The sanitizer builds need their options in every program they run,
    // unless the test gives its own.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        const std::string prefix = std::string(name) + "=";
        const bool given =
            std::any_of(env.begin(), env.end(), [&](const std::string& e) { return e.starts_with(prefix); });
        if (const char* value = std::getenv(name); value != nullptr && !given)
            env.push_back(prefix + value);
    }
    if (what.at) {
        const auto clock = pinned_clock(*what.at);
        env.insert(env.end(), clock.begin(), clock.end());
    }
    const bool shell = builtin || what.program == bash_program() || what.program == zsh_program();
    // A shell takes the clock built for its own C library, which may not be
    // the programs'.
    if (shell)
        for (std::string& e : env)
            if (e == std::string("LD_PRELOAD=") + TEST_CLOCK_LIBRARY)
                e = std::string("LD_PRELOAD=") + SHELL_CLOCK_LIBRARY;
    if (emulated()) {
        // The emulator hands each -E entry to the program alone: a preload
        // in its own environment would be loaded into the emulator.
        // It takes the program's file from where argv[0] stands, and its
        // argv[0] from -0.
        // A program against a sysroot's C library takes its loader and
        // libraries from there.
        std::vector<std::string> through{UTCSTAMP_EMULATOR};
        if (std::string(UTCSTAMP_EMULATOR_ROOT).size() > 0)
            through.insert(through.end(), {"-L", UTCSTAMP_EMULATOR_ROOT});
        through.insert(through.end(), {"-0", args[0]});
        args[0] = file;
        for (const std::string& e : env) {
            through.push_back("-E");
            through.push_back(e);
        }
        args.insert(args.begin(), through.begin(), through.end());
        file = UTCSTAMP_EMULATOR;
        env.clear();
    }
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The input is written to a file first, so that a child that reads
    // little of it never blocks the parent.
    int input = -1;
    if (!what.input.empty()) {
        char name[] = "/tmp/utcstamp-input.XXXXXX";
        input = ::mkstemp(name);
        if (input < 0)
            throw std::runtime_error("mkstemp failed");
        ::unlink(name);
        if (::write(input, what.input.data(), what.input.size()) != static_cast<ssize_t>(what.input.size())
            || ::lseek(input, 0, SEEK_SET) != 0)
            throw std::runtime_error("cannot write the input");
    }
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(err[1], STDERR_FILENO);
        switch (what.stdout_to) {
        case output_to::pipe:
            ::dup2(out[1], STDOUT_FILENO);
            break;
        case output_to::full_device: {
            const int full = ::open("/dev/full", O_WRONLY);
            ::dup2(full, STDOUT_FILENO);
            break;
        }
        case output_to::closed:
            ::close(STDOUT_FILENO);
            break;
        case output_to::broken_pipe: {
            int gone[2];
            if (::pipe(gone) != 0)
                ::_exit(126);
            ::close(gone[0]);
            ::dup2(gone[1], STDOUT_FILENO);
            break;
        }
        }
        if (what.unprivileged && ::geteuid() == 0) {
            const uid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(could_not_drop_privileges);
        }
        if (!what.directory.empty() && ::chdir(what.directory.c_str()) != 0)
            ::_exit(126);
        if (what.stdin_closed)
            ::close(STDIN_FILENO);
        else if (input >= 0)
            ::dup2(input, STDIN_FILENO);
        if (what.in_child)
            what.in_child();
        ::execve(file.c_str(), argv.data(), envp.data());
        const char* why = std::strerror(errno);
        (void)!::write(STDERR_FILENO, why, std::strlen(why));
        ::_exit(could_not_start);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (input >= 0)
        ::close(input);
    outcome result;
    if (!read_both(out[0], err[0], &result.out, &result.err)) {
        ::kill(pid, SIGKILL);
        ADD_FAILURE() << path << " wrote more than " << most_output << " bytes; it was stopped";
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    if (shell)
        result.err = without_ptrace_probe_warning(result.err);
    return result;
}

std::optional<std::string> builtins_unavailable()
{
    if (std::string(BUILTINS_LIBRARY).empty())
        return "the bash builtins are not built; install bash-builtins and configure again";
    return std::nullopt;
}

outcome run_shell(const std::string& script, std::optional<sys_seconds> at, std::vector<std::string> env)
{
    return run({bash_program(), {"-c", load_builtins + script, "bash"}, at, std::move(env)});
}

std::optional<std::string> zsh_module_unavailable()
{
    if (std::string(ZSH_MODULE_DIRECTORY).empty())
        return "the zsh module is not built; install zsh, zsh-dev and libcap-dev and configure again";
    return std::nullopt;
}

outcome run_zsh(const std::string& script, std::optional<sys_seconds> at, std::vector<std::string> env)
{
    return run({zsh_program(), {"-fc", load_zsh_module + "\n" + script, "zsh"}, at, std::move(env)});
}

namespace {

// UTCSTAMP_TEST_BASH and UTCSTAMP_TEST_ZSH name another build of a shell for
// the tests to run instead of the one found at configure time, such as an
// older release built from its sources (tests/old_shells_test.sh).
std::string shell_from_environment(const char* name, const char* found)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : found;
}

} // namespace

std::string zsh_program()
{
    return shell_from_environment("UTCSTAMP_TEST_ZSH", ZSH_PROGRAM);
}

std::string zsh_module_directory()
{
    return ZSH_MODULE_DIRECTORY;
}

std::string bash_program()
{
    return shell_from_environment("UTCSTAMP_TEST_BASH", BASH_PROGRAM);
}

std::string builtins_library()
{
    return BUILTINS_LIBRARY;
}

outcome run_interactive_shell(const std::string& script, std::optional<sys_seconds> at,
                              std::vector<std::string> env)
{
    invocation what{bash_program(), {"--norc", "--noprofile", "-i"}, at, std::move(env)};
    what.env.push_back("PS1=");
    what.env.push_back("PS2=");
    what.input = load_builtins + script;
    return run(what);
}

void expect_stamps(const std::vector<stamp_case>& cases, const std::vector<std::string>& env)
{
    for (const stamp_case& c : cases) {
        std::string args;
        for (const auto& a : c.args)
            args += " '" + a + "'";
        SCOPED_TRACE(std::string(c.program) + args + " at " + std::to_string(c.at.time_since_epoch().count()));
        const outcome result = run({c.program, c.args, c.at, env});
        EXPECT_EQ(result.out, c.expected);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

void expect_failure(const invocation& what, const std::string& message)
{
    const outcome result = run(what);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, error_line(what.program, message));
    EXPECT_EQ(result.status, 1);
}

void expect_failures(const std::string& program,
                     const std::vector<std::pair<std::vector<std::string>, std::string>>& rows)
{
    for (const auto& [args, message] : rows) {
        std::string shown;
        for (const auto& a : args)
            shown += " '" + a + "'";
        SCOPED_TRACE(program + shown);
        expect_failure({program, args}, message);
    }
}

void expect_write_failures(const invocation& what)
{
    const std::pair<output_to, const char*> outputs[] = {
        {output_to::full_device, "No space left on device"},
        {output_to::closed, "Bad file descriptor"},
        {output_to::broken_pipe, "Broken pipe"},
    };
    for (const auto& [to, reason] : outputs) {
        SCOPED_TRACE(what.program + ": " + reason);
        invocation failing = what;
        failing.stdout_to = to;
        if (through_builtins() && to == output_to::broken_pipe) {
            // A builtin leaves SIGPIPE to the shell, which dies of it, as it
            // does when its own printf writes to a pipe whose reader has gone.
            const outcome result = run(failing);
            EXPECT_EQ(result.signal, SIGPIPE);
            continue;
        }
        expect_failure(failing, std::string("write error: ") + reason);
    }
}

} // namespace testing_support
