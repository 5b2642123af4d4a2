// utcstamp: every program in one. It runs the one named by the base name it
// was started under (a link named after the program), or else by its first
// argument (utcstamp calstamp -1): a static C library paid for once, not
// fifteen times.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string_view>

#ifdef UTCSTAMP_PRELOADABLE_BUILD
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" char** environ;
#endif

#include "commands.h"
#include "nameprobe.h"
#include "output.h"
#include "timebase.h"

#ifndef UTCSTAMP_VERSION
#define UTCSTAMP_VERSION "unknown"
#endif

namespace {

constexpr dates::tool self{"utcstamp", "[program [argument...]]", "Run one of the utcstamp programs by name."};

struct command {
    const char* name; // its tool's name, here too so that the table sorts at compile time
    const dates::tool* tool;
    int (*run)(int argc, char** argv);
    bool keeps_time; // a time program, which works in UTC
};

#define UTCSTAMP_COMMAND_ENTRY(name) {#name, &name##_tool, name##_command, true},
// clang-format off
constexpr command commands[] = {
    UTCSTAMP_TIME_COMMANDS(UTCSTAMP_COMMAND_ENTRY)
    {"nameprobe", &nameprobe_tool, nameprobe_command, false},
};
// clang-format on
#undef UTCSTAMP_COMMAND_ENTRY
static_assert(std::size(commands) == utcstamp_command_count, "every command in the table");

// The names alone, in the same order, for the list that an unknown name is
// answered with.
constexpr auto command_names = [] {
    std::array<const char*, std::size(commands)> names{};
    for (std::size_t at = 0; at < names.size(); ++at)
        names[at] = commands[at].name;
    return names;
}();

// The same table sorted by name. A run is mostly start-up: finding the
// command must cost next to nothing.
constexpr auto by_name = [] {
    std::array<command, std::size(commands)> sorted{};
    std::copy(std::begin(commands), std::end(commands), sorted.begin());
    std::sort(sorted.begin(), sorted.end(), [](const command& a, const command& b) {
        return std::string_view(a.name) < std::string_view(b.name);
    });
    return sorted;
}();

// Where the names that begin with each letter start in by_name (the names
// are lower case): a name is compared only with those that share its first
// letter, one to three of them.
constexpr auto first_with_letter = [] {
    std::array<unsigned char, 27> first{};
    std::size_t at = 0;
    for (std::size_t letter = 0; letter < 26; ++letter) {
        first[letter] = static_cast<unsigned char>(at);
        while (at < by_name.size() && by_name[at].name[0] == static_cast<char>('a' + letter))
            ++at;
    }
    first[26] = static_cast<unsigned char>(at);
    return first;
}();
static_assert(first_with_letter[26] == by_name.size(), "every name begins with a lower-case letter");

bool same_name(const char* a, const char* b)
{
    for (; *a == *b; ++a, ++b)
        if (*a == '\0')
            return true;
    return false;
}

const command* find(const char* name)
{
    const auto letter = static_cast<unsigned char>(name[0] - 'a');
    if (letter >= 26)
        return nullptr;
    for (std::size_t at = first_with_letter[letter]; at < first_with_letter[letter + 1]; ++at)
        if (same_name(name, by_name[at].name))
            return &by_name[at];
    return nullptr;
}

int run(const command& c, int argc, char** argv)
{
    if (c.keeps_time)
        dates::set_utc_zone();
    return c.run(argc, argv);
}

int list_programs()
{
    int status = dates::write_message(self, "Usage: utcstamp program [argument...]\n"
                                            "Runs the program named; each is also a link to utcstamp.\n\n");
    for (const command& c : commands) {
        if (status != 0)
            break;
        char purpose[512];
        dates::wrap_text(c.tool->purpose, 6, purpose, sizeof purpose);
        status = dates::write_message(self, "  %s %s\n      %s\n", c.name, c.tool->synopsis, purpose);
    }
    return status;
}

int unknown_program(const char* name)
{
    char names[512];
    dates::join_names(command_names.data(), command_names.size(), names, sizeof names);
    char shown[dates::shown_argument_size];
    dates::show_argument(name, shown);
    return dates::fail(self, "no program named '%s'; the programs are %s", shown, names);
}

#if defined(UTCSTAMP_PRELOADABLE_BUILD) || defined(UTCSTAMP_IS_PRELOADABLE_BUILD)
// The name that the static program starts its dynamic build under to learn
// whether it can start here: only the dynamic build answers it, at once and
// with status 0; the static program, a copy of it included, knows no program
// of that name and lists them, with status 1.
constexpr char probe_name[] = "utcstamp-can-start";
#endif

#ifdef UTCSTAMP_PRELOADABLE_BUILD
// A static program is out of a preload's reach: libfaketime and datefudge,
// which scripts' tests pin the clock with, never see it. So when a preload is
// asked for, the program becomes the dynamic build of itself that the
// install carries at UTCSTAMP_PRELOADABLE_BUILD, relative to its own
// directory, with the same arguments and environment: the C library's loader
// then does for it what it does for any dynamic program. The dynamic build is
// made without this, and so never starts itself again.

// The first of the loader's variables (LD_...) in the environment, if any:
// the one look at it that a run with no preload pays for.
char** loader_variables()
{
    for (char** e = environ; *e != nullptr; ++e)
        if ((*e)[0] == 'L' && (*e)[1] == 'D' && (*e)[2] == '_')
            return e;
    return nullptr;
}

// The length of the path in path (of size bytes, NUL-terminated) once each
// link that its last component names is followed, or 0 where that fails.
// Links of the directories on the way need not be followed: the kernel
// resolves "DIRECTORY/../libexec" from where DIRECTORY leads.
std::size_t follow_links(char* path, std::size_t size)
{
    // Linux's own limit on the links of one path.
    for (int links = 0; links < 40; ++links) {
        char target[PATH_MAX];
        const ssize_t length = readlink(path, target, sizeof target);
        if (length < 0)
            return errno == EINVAL ? std::strlen(path) : 0;
        const auto target_length = static_cast<std::size_t>(length);
        if (target_length >= sizeof target)
            return 0;
        std::size_t directory = 0;
        if (target[0] != '/')
            for (std::size_t at = 0; path[at] != '\0'; ++at)
                if (path[at] == '/')
                    directory = at + 1;
        if (directory + target_length >= size)
            return 0;
        std::memcpy(path + directory, target, target_length);
        path[directory + target_length] = '\0';
    }
    return 0;
}

// Where the running program is, as a path of fewer than size bytes in path;
// its length, or 0 where it is not known. /proc's link gives it; without
// /proc (a bare chroot, a container), the path that it was started by, which
// the kernel hands every program (AT_EXECFN), does, with its links
// followed. Only a program started from an open file (fexecve) has neither.
std::size_t program_path(char* path, std::size_t size)
{
    const ssize_t length = readlink("/proc/self/exe", path, size);
    if (length > 0 && static_cast<std::size_t>(length) < size) {
        path[length] = '\0';
        return static_cast<std::size_t>(length);
    }
    const auto* started_by = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (started_by == nullptr || std::strlen(started_by) >= size)
        return 0;
    std::strcpy(path, started_by);
    return follow_links(path, size);
}

// Whether the program at path starts here under this environment, its
// preloads loaded, to the point of answering: run first under probe_name,
// with nothing to read and its output and the loader's complaints thrown
// away. Once execve has replaced the static program, a dynamic build that
// the loader cannot finish (a library or a C library's version missing
// here) would end the run with status 127; this costs a run with a preload
// one start of it more.
bool starts_here(const char* path)
{
    // Without /dev/null (a bare chroot), the trial run's standard streams
    // are closed instead.
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    // A caller that ignores SIGCHLD would leave no status to wait for.
    struct sigaction as_usual = {};
    struct sigaction before = {};
    as_usual.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &as_usual, &before);
    char name[sizeof probe_name];
    std::memcpy(name, probe_name, sizeof name);
    char* const probe_argv[] = {name, nullptr};
    const pid_t child = vfork();
    if (child == 0) {
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            if (nothing < 0 || dup2(nothing, stream) < 0)
                close(stream);
        execve(path, probe_argv, environ);
        _exit(127);
    }
    int status = 0;
    bool answered = false;
    if (child > 0) {
        pid_t ended;
        while ((ended = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        answered = ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    sigaction(SIGCHLD, &before, nullptr);
    if (nothing >= 0)
        close(nothing);
    return answered;
}

// Runs the dynamic build when LD_PRELOAD, from the entry from on, names
// something, and the build is there, is not this program, and starts here;
// else returns, and the program goes on as it is. Out of line, so that an
// instruction count under valgrind, whose own preload sends every run here,
// can leave it out (bench/programs.sh).
[[gnu::noinline, gnu::cold]] void become_preloadable_build(char** from, char** argv)
{
    static constexpr char name[] = "LD_PRELOAD=";
    for (; *from != nullptr; ++from)
        if (std::strncmp(*from, name, sizeof name - 1) == 0)
            break;
    if (*from == nullptr || (*from)[sizeof name - 1] == '\0')
        return;
    // A copy of this program in the dynamic build's place, being asked.
    if (argv[0] != nullptr && std::strcmp(argv[0], probe_name) == 0)
        return;
    static constexpr char relative_path[] = UTCSTAMP_PRELOADABLE_BUILD;
    char path[PATH_MAX + sizeof relative_path];
    const std::size_t length = program_path(path, PATH_MAX);
    if (length == 0) {
        dates::fail(self, "the preload cannot reach this program: without /proc, the path that it was started by "
                          "does not lead to it");
        return;
    }
    struct stat program = {};
    const bool known = stat(path, &program) == 0;
    auto directory = length;
    while (directory > 0 && path[directory - 1] != '/')
        --directory;
    std::memcpy(path + directory, relative_path, sizeof relative_path);
    struct stat build = {};
    if (stat(path, &build) != 0)
        return;
    // A link to this program, which would start itself for ever.
    if (known && build.st_dev == program.st_dev && build.st_ino == program.st_ino)
        return;
    if (starts_here(path))
        execve(path, argv, environ);
}
#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef UTCSTAMP_PRELOADABLE_BUILD
    if (char** loader = loader_variables())
        become_preloadable_build(loader, argv);
#endif
    dates::report_broken_pipes();
    if (argc > 0) {
        // One pass over the name: strrchr would measure it first.
        const char* base = argv[0];
        for (const char* p = argv[0]; *p != '\0'; ++p)
            if (*p == '/')
                base = p + 1;
        if (const command* c = find(base))
            return run(*c, argc, argv);
    }
#ifdef UTCSTAMP_IS_PRELOADABLE_BUILD
    // The static program asks whether this build starts here.
    if (argc == 1 && std::strcmp(argv[0], probe_name) == 0)
        return 0;
#endif
    // Without a program to run, the list is a usage message: status 1.
    if (argc < 2) {
        list_programs();
        return 1;
    }
    if (std::strcmp(argv[1], "--help") == 0)
        return list_programs();
    if (std::strcmp(argv[1], "--version") == 0)
        return dates::write_message(self, "utcstamp %s\n", UTCSTAMP_VERSION);
    if (const command* c = find(argv[1]))
        return run(*c, argc - 1, argv + 1);
    return unknown_program(argv[1]);
}
