// Runs one of the built programs as a child process and hands back exactly
// what it wrote and how it ended, optionally with its clock pinned.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

enum class output_to { pipe, full_device, closed, broken_pipe };

struct invocation {
    std::string program; // a name under the build's bin directory, or a path
    std::vector<std::string> args{};
    std::optional<std::chrono::sys_seconds> at{}; // pins the clock to this second
    std::vector<std::string> env{};               // NAME=value entries beside the pin
    output_to stdout_to = output_to::pipe;
    std::string directory{};   // working directory; empty: inherit
    bool unprivileged = false; // when run as root, run as nobody instead
    bool stdin_closed = false;
    std::function<void()> in_child{};  // runs in the child just before the program starts
    std::string input{};               // standard input, when not empty (and not closed)
    std::optional<std::string> name{}; // argv[0], as exec -a gives it; none: the program's path
};

// The status of a child that could not drop its privileges, and of one that
// could not start the program.
inline constexpr int could_not_drop_privileges = 125;
inline constexpr int could_not_start = 127;

struct outcome {
    std::string out;
    std::string err;
    int status = -1; // the exit status, or -1 when a signal ended it
    int signal = 0;
};

// Runs the program and waits for it to end. A program that writes more than
// most_output bytes to either stream is killed and the test fails, so that a
// runaway program cannot fill the machine's memory through the tests.
inline constexpr std::size_t most_output = 8 << 20;
outcome run(const invocation& what);

// Why a library cannot be preloaded into the programs, or empty when it can:
// the tests' clock pins a run by being preloaded.
std::optional<std::string> preloading_unavailable();

// The programs as the build declares them (commands.h, and nameprobe last),
// in the order of utcstamp --help; the time programs are all but nameprobe.
const std::vector<std::string>& program_names();
const std::vector<std::string>& time_program_names();

// Each time program with arguments that give it a result at any instant from
// 1970 to past 2106.
extern const std::vector<std::vector<std::string>> time_command_lines;

// Whether each program runs as its builtin in a shell instead: set by the
// environment entry UTCSTAMP_TEST_THROUGH_BUILTINS, 1 for bash, zsh for zsh.
enum class builtin_shell { none, bash, zsh };
builtin_shell builtins_shell();
bool through_builtins();

// How the bash that the tests run begins a message about line of a -c
// script: "bash: line 3: ".
std::string bash_line(int line);

// The error line that program writes for message, as the shell that runs
// the builtin shows it (with its name and line number) or as the program
// itself does.
std::string error_line(const std::string& program, const std::string& message);

// Why the bash builtins cannot be tested here, or empty when they can.
std::optional<std::string> builtins_unavailable();

// Runs script in bash with every builtin loaded, its clock pinned to at.
outcome run_shell(const std::string& script, std::optional<std::chrono::sys_seconds> at = {},
                  std::vector<std::string> env = {});

// The bash that the tests run (UTCSTAMP_TEST_BASH, else the one found at
// configure time), and the shared object of the builtins.
std::string bash_program();
std::string builtins_library();

// Why the zsh module cannot be tested here, or empty when it can.
std::optional<std::string> zsh_module_unavailable();

// Runs script in zsh -f with the module loaded, its clock pinned to at.
outcome run_zsh(const std::string& script, std::optional<std::chrono::sys_seconds> at = {},
                std::vector<std::string> env = {});

// The zsh that the tests run (UTCSTAMP_TEST_ZSH, else the one found at
// configure time), and the directory that holds the module.
std::string zsh_program();
std::string zsh_module_directory();

// Runs script in an interactive bash, line by line from its standard input,
// with every builtin loaded and its clock pinned to at: a line that bash
// aborts ends only that line, as at a prompt.
outcome run_interactive_shell(const std::string& script, std::optional<std::chrono::sys_seconds> at = {},
                              std::vector<std::string> env = {});

// Whether the programs run under an emulator (a 32-bit build on a 64-bit host).
bool emulated();

// Environment entries under which every reading of the clock fails with EPERM.
std::vector<std::string> failing_clock();

std::string program_path(const std::string& name);

// The dynamic loader named in the programs, where it is one that a test
// must carry along with a copy of a program (a musl build's, perhaps inside
// the build tree); empty otherwise.
std::string program_loader();

// The lines of path from the first that begins with first up to the first
// that begins with end, that one left out.
std::vector<std::string> lines_of(const std::string& path, const std::string& first, const std::string& end);

// An example of a manual page as a shell session: from the line that begins
// with first to the end of the display, lines that begin with prompt are the
// commands of the script, the others what they print.
struct transcript {
    std::string script;
    std::string expected;
};
transcript transcript_of(const std::string& page, const std::string& first, const std::string& prompt);

// count lines of prefix and an hour's YYYYMMDDHH, from hour back an hour a
// line, as a loop over hourstamp -0 to -(count - 1) prints them.
std::string hour_lines(const std::string& prefix, std::chrono::sys_seconds hour, int count);

// The instant of a UTC calendar date and time.
std::chrono::sys_seconds utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0);

} // namespace testing_support

// Skips the current test, saying why, when the clock cannot be pinned.
#define REQUIRE_PINNED_CLOCK()                                                                                    \
    do {                                                                                                          \
        if (const auto why = ::testing_support::preloading_unavailable())                                         \
            GTEST_SKIP() << *why;                                                                                 \
    } while (0)

namespace testing_support {

// One pinned run: the program, its arguments, the instant, and the exact bytes
// that it must write with status 0 and nothing on standard error.
struct stamp_case {
    const char* program;
    std::vector<std::string> args{};
    std::chrono::sys_seconds at;
    std::string expected;
};

void expect_stamps(const std::vector<stamp_case>& cases, const std::vector<std::string>& env = {});

// A run that must fail cleanly: nothing on standard output, one line on
// standard error, status 1.
void expect_failure(const invocation& what, const std::string& message);

// A table of runs of one program that must each fail with their message.
void expect_failures(const std::string& program,
                     const std::vector<std::pair<std::vector<std::string>, std::string>>& rows);

// Standard output full, closed, or a pipe whose reader has gone: each a clean
// failure with the system's reason.
void expect_write_failures(const invocation& what);

} // namespace testing_support
