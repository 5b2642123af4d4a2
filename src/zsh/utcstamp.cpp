// The utcstamp programs as a zsh module, with a builtin named after each
// program: zmodload utcstamp.
//
// A builtin runs its program's command in the shell's own process with the
// command's output handed to the shell: the result to the shell's standard
// output or, after a leading -v NAME, to the parameter NAME, assigned as
// print -v assigns; errors through zwarnnam. A builtin never puts its zone to
// UTC (the calendar needs no zone), and changes nothing else in the shell:
// no parameter or environment entry, signal disposition, locale or
// directory, and it keeps nothing between calls. zsh never jumps out of a
// builtin: a failed assignment sets its error flag and returns.
//
// zsh runs a trap straight from its signal handler, in the middle of whatever
// the shell is doing, unless signals are queued: a builtin queues them for the
// length of its call, so that a trap runs once the call is over, its result
// printed or assigned.
#include <cstring>
#include <iterator>

#include "commands.h"
#include "nameprobe.h"
#include "shell_output.h"
// Last: zsh's macros would trip the C++ library's headers.
#include "zsh_headers.h"

namespace {

// zsh's strings are metafied (a few byte values escaped); its warning
// function reads them so, and shows what the terminal could not.
void error_to_shell(const dates::tool& self, const char* text)
{
    zwarnnam(self.name, "%s", metafy(const_cast<char*>(text), -1, META_USEHEAP));
}

constexpr dates::destination shell_output{dates::write_to_shell_stdout, error_to_shell};

bool is_option(const char* word, const char* option)
{
    return std::strcmp(word, option) == 0;
}

struct command {
    int (*run)(int argc, char** argv);
    bool takes_variable;
};

#define UTCSTAMP_ZSH_COMMAND(name) {name##_command, true},
// clang-format off
constexpr command commands[] = {
    UTCSTAMP_TIME_COMMANDS(UTCSTAMP_ZSH_COMMAND)
    {nameprobe_command, false},
};
// clang-format on
#undef UTCSTAMP_ZSH_COMMAND

// Each builtin's index in commands, which zsh hands back to it.
// clang-format off
enum : int {
#define UTCSTAMP_ZSH_INDEX(name) name##_index,
    UTCSTAMP_TIME_COMMANDS(UTCSTAMP_ZSH_INDEX)
#undef UTCSTAMP_ZSH_INDEX
    nameprobe_index,
};
// clang-format on

// zsh's queue_signals() and unqueue_signals(), which step a volatile counter
// with ++ and --, as C++20 deprecates.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-volatile"
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wvolatile"
#endif
void queue_traps()
{
    queue_signals();
}

// Runs the traps of the signals that came while they were queued.
void unqueue_traps()
{
    unqueue_signals();
}
#if defined(__clang__)
#pragma clang diagnostic pop
#else
#pragma GCC diagnostic pop
#endif

// One builtin: which is the index of its command. Only a first word that
// begins with -v starts options (-1 and --3 are offsets, as for the
// program): -v NAME or -vNAME, several of them (the last wins), then "--" or
// "-", which end them as they end a zsh builtin's options.
int run_builtin(char* name, char** args, Options, int which)
{
    const command& c = commands[which];
    char* variable = nullptr;
    if (c.takes_variable) {
        while (*args != nullptr && std::strncmp(*args, "-v", 2) == 0) {
            char* text = *args + 2;
            if (*text == '\0') {
                if (args[1] == nullptr) {
                    zwarnnam(name, "argument expected: -v");
                    return 1;
                }
                text = *++args;
            }
            variable = text;
            ++args;
        }
        if (variable != nullptr && *args != nullptr && (is_option(*args, "--") || is_option(*args, "-")))
            ++args;
    }
    // The command's arguments as a program's: its name first, and each as
    // the bytes it was given, not zsh's metafied form.
    int argc = 1;
    for (; args[argc - 1] != nullptr; ++argc)
        unmetafy(args[argc - 1], nullptr);
    char** argv = static_cast<char**>(zhalloc(sizeof(char*) * static_cast<std::size_t>(argc + 1)));
    argv[0] = name;
    std::memcpy(argv + 1, args, sizeof(char*) * static_cast<std::size_t>(argc));
    // A trap that ran in the middle of the call would find it half done, its
    // result not yet assigned; queued, it runs at unqueue_traps, once the
    // call is over.
    queue_traps();
    dates::held_result result;
    const int status =
        dates::run_for_shell(shell_output, variable != nullptr ? &result : nullptr, c.run, argc, argv);
    // As print -v: zsh reports a name it cannot assign, and stops the
    // command line; the builtin's own status stays.
    if (variable != nullptr && result.held && status == 0)
        setsparam(variable, ztrdup_metafy(result.text));
    unqueue_traps();
    return status;
}

int run_builtin(char* name, char** args, Options, int which);

// The builtin reads its own options, as only a leading -v is one, and zsh
// hands it every word, a leading "--" too.
// clang-format off
#define UTCSTAMP_ZSH_BUILTIN(name)                                                          \
    {{nullptr, const_cast<char*>(#name), BINF_HANDLES_OPTS}, run_builtin, 0, -1, name##_index, \
     nullptr, nullptr},
struct builtin builtins[] = {
    UTCSTAMP_TIME_COMMANDS(UTCSTAMP_ZSH_BUILTIN)
    UTCSTAMP_ZSH_BUILTIN(nameprobe)
};
// clang-format on
#undef UTCSTAMP_ZSH_BUILTIN
static_assert(std::size(builtins) == std::size(commands), "a builtin for every command");
static_assert(std::size(builtins) == utcstamp_command_count, "a builtin for every command");

struct features module_features = {
    builtins, static_cast<int>(std::size(builtins)), nullptr, 0, nullptr, 0, nullptr, 0, 0,
};

} // namespace

// The entry points that zmodload looks up by name.
extern "C" {

int setup_(Module)
{
    return 0;
}

int features_(Module m, char*** features)
{
    *features = featuresarray(m, &module_features);
    return 0;
}

int enables_(Module m, int** enables)
{
    return handlefeatures(m, &module_features, enables);
}

int boot_(Module)
{
    return 0;
}

int cleanup_(Module m)
{
    return setfeatureenables(m, &module_features, nullptr);
}

int finish_(Module)
{
    return 0;
}
}
