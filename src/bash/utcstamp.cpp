// The utcstamp programs as bash loadable builtins, one named after each
// program: enable -f utcstamp calstamp isostamp ...
//
// A builtin runs its program's command in the shell's own process with the
// command's output handed to the shell: the result to the shell's standard
// output or, after a leading -v NAME, to the shell variable NAME, as printf -v
// assigns; errors through bash's builtin_error. A builtin never puts its zone
// to UTC (the calendar needs no zone), and changes nothing else in the shell:
// no environment entry, signal disposition, locale or directory, and it keeps
// nothing between calls.
//
// bash's signal handlers only note a signal: a trap runs between commands,
// after the builtin has returned, and an interrupt at a prompt abandons the
// line at bash's next QUIT check, which the builtin never reaches itself.
#include "bash_headers.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "commands.h"
#include "format.h"
#include "nameprobe.h"
#include "shell_output.h"

// One library serves bash 4.4 to 5.3, whichever bash's headers it was built
// with, so it binds when it is loaded nothing that one of them exports and
// another does not. shopt's assoc_expand_once is read by printf -v from the
// variable assoc_expand_once in bash 5.0 to 5.2, and from array_expand_once
// in 5.3, which exports only that one (the option is its other name there);
// bash 4.4 has neither option. builtin_bind_variable, through which printf -v
// assigns from bash 5.1 on, is missing from 4.4 and 5.0. All three are
// referred to weakly, and what the running shell has is used.
// assign_array_element, which every one of them exports, takes a fourth
// argument from bash 5.2 on; it is called only where the shell lacks
// builtin_bind_variable, with the three that those shells take.
extern "C" {
extern int bash_assoc_expand_once __asm__("assoc_expand_once") __attribute__((weak));
extern int bash_array_expand_once __asm__("array_expand_once") __attribute__((weak));
SHELL_VAR* bash_builtin_bind_variable(char*, char*, int) __asm__("builtin_bind_variable") __attribute__((weak));
SHELL_VAR* bash_assign_array_element(char*, char*, int) __asm__("assign_array_element");
}

// The flags that bash 5.2 gave to words and assignments, which 5.1 lacks.
#ifndef W_ARRAYREF
#define W_ARRAYREF (1 << 9)
#endif
#ifndef ASS_ONEWORD
#define ASS_ONEWORD 0x1000
#endif
// Marks a builtin whose arguments may be array references, as printf is
// marked from bash 5.2 on: an argument that is one is then flagged for it.
#ifndef ARRAYREF_BUILTIN
#define ARRAYREF_BUILTIN 0
#endif

namespace {

void error_to_shell(const dates::tool&, const char* text)
{
    builtin_error("%s", text);
}

constexpr dates::destination shell_output{dates::write_to_shell_stdout, error_to_shell};

// Whether shopt's assoc_expand_once is set in the running shell.
bool expand_once()
{
    if (&bash_assoc_expand_once != nullptr)
        return bash_assoc_expand_once != 0;
    return &bash_array_expand_once != nullptr && bash_array_expand_once != 0;
}

// Whether the running bash's printf -v reads its NAME word's flags and hands
// the assignment flags of its own, as bash 5.2 and later do: its version
// string says.
bool reads_word_flags()
{
    const char* version = dist_version;
    int major = 0;
    int minor = 0;
    for (; *version >= '0' && *version <= '9'; ++version)
        major = major * 10 + (*version - '0');
    if (*version == '.') {
        for (++version; *version >= '0' && *version <= '9'; ++version)
            minor = minor * 10 + (*version - '0');
    }
    return major > 5 || (major == 5 && minor >= 2);
}

// A -v NAME that the running bash's printf -v would take: a variable name or
// an array element, checked and later assigned with the flags that its
// printf -v uses. word_flags are those of a NAME given as a word of its own.
bool assignable(const char* name, int word_flags, int* bind_flags)
{
    int array_flags = 0;
    *bind_flags = 0;
    const bool once = expand_once();
    if (!reads_word_flags()) {
        // bash 5.1's builtin_bind_variable adds what the assignment needs,
        // as assign does for 4.4 and 5.0.
        if (once)
            array_flags = VA_NOEXPAND | VA_ONEWORD;
    } else {
        if (once) {
            array_flags = VA_NOEXPAND;
            if ((word_flags & W_ARRAYREF) != 0)
                array_flags |= VA_ONEWORD;
        }
        if ((array_flags & VA_NOEXPAND) != 0)
            *bind_flags |= ASS_NOEXPAND;
        if ((array_flags & VA_ONEWORD) != 0)
            *bind_flags |= ASS_ONEWORD;
    }
    return legal_identifier(name) != 0 || valid_array_reference(name, array_flags) != 0;
}

// Reads a leading -v NAME, -vNAME, several of them (the last wins) and a "--"
// after them; words points past them afterwards. Only a first word that
// begins with -v starts options: -1 and --3 are offsets, as for the program.
// Returns 0, or EX_USAGE after reporting a missing or invalid name.
int read_options(WORD_LIST** words, char** variable, int* bind_flags)
{
    WORD_LIST* w = *words;
    while (w != nullptr && std::strncmp(w->word->word, "-v", 2) == 0) {
        // A name joined to -v carries no flags of its own, as for printf.
        char* text = w->word->word + 2;
        int word_flags = 0;
        if (*text == '\0') {
            if (w->next == nullptr) {
                sh_needarg(const_cast<char*>("-v"));
                builtin_usage();
                return EX_USAGE;
            }
            w = w->next;
            text = w->word->word;
            word_flags = w->word->flags;
        }
        if (!assignable(text, word_flags, bind_flags)) {
            sh_invalidid(text);
            return EX_USAGE;
        }
        *variable = text;
        w = w->next;
    }
    if (*variable != nullptr && w != nullptr && std::strcmp(w->word->word, "--") == 0)
        w = w->next;
    *words = w;
    return 0;
}

// Assigns as printf -v does, and tells the shell of a change to a variable
// that it watches (PATH, IFS, ...). bash may jump out of the assignment (an
// integer variable's arithmetic that fails, say), so the caller holds nothing
// that needs cleaning up by then.
int assign(char* variable, char* value, int bind_flags)
{
    SHELL_VAR* v = nullptr;
    if (bash_builtin_bind_variable != nullptr) {
        v = bash_builtin_bind_variable(variable, value, bind_flags);
    } else {
        // bash 4.4 and 5.0, as their printf -v assigns (its
        // bind_printf_variable). Where the assignment fails, their printf
        // returns 0; as later versions do, a builtin returns 1.
        const bool once = expand_once();
        if (valid_array_reference(variable, once ? VA_NOEXPAND | VA_ONEWORD : 0) == 0)
            v = bind_variable(variable, value, 0);
        else
            v = bash_assign_array_element(variable, value, once ? ASS_NOEXPAND : 0);
        if (v != nullptr && !readonly_p(v) && !noassign_p(v))
            VUNSETATTR(v, att_invisible);
    }
    stupidly_hack_special_variables(variable);
    if (v == nullptr || readonly_p(v) || noassign_p(v))
        return EXECUTION_FAILURE;
    return EXECUTION_SUCCESS;
}

// Runs command with the words as its arguments, its output handed to the
// shell. bash leaves a builtin by a jump from its QUIT checks (a pending
// SIGINT, in sh_chkwrite among others) and from a failed assignment or
// expansion. The command calls none of them: it writes through
// write_to_shell_stdout and reports through builtin_error, which never jump,
// so it always returns and run_for_shell puts back what it changed. No
// object here has a destructor, and the argument copy is freed before the
// assignment, the one call that can jump.
int run(int (*command)(int, char**), const char* name, WORD_LIST* words, bool takes_variable)
{
    char* variable = nullptr;
    int bind_flags = 0;
    if (takes_variable) {
        if (const int status = read_options(&words, &variable, &bind_flags))
            return status;
    }
    dates::held_result result;
    int argc = 0;
    char** argv = strvec_from_word_list(words, 0, 1, &argc);
    argv[0] = const_cast<char*>(name);
    int status = dates::run_for_shell(shell_output, variable != nullptr ? &result : nullptr, command, argc, argv);
    xfree(argv);
    if (variable != nullptr && result.held && status == EXECUTION_SUCCESS)
        status = assign(variable, result.text, bind_flags);
    return status;
}

char* text(const char* s)
{
    return const_cast<char*>(s);
}

// Fills usage with a builtin's usage line, "calstamp [-v NAME] [offset-days]",
// as the shared object is loaded; help and builtin_usage show it.
char* usage_line(char (&usage)[96], const dates::tool& tool, bool takes_variable)
{
    dates::format(usage, sizeof usage, "%s%s %s", tool.name, takes_variable ? " [-v NAME]" : "", tool.synopsis);
    return usage;
}

} // namespace

// One builtin: its function, what help prints, and the struct that enable -f
// looks up by name.
// clang-format off
#define UTCSTAMP_BUILTIN(name, takes_variable, ...)                                         \
    extern "C" int name##_builtin(WORD_LIST* words)                                         \
    {                                                                                       \
        return run(name##_command, #name, words, takes_variable);                          \
    }                                                                                       \
    static char* const name##_doc[] = {text(name##_tool.purpose), __VA_ARGS__, nullptr};    \
    static char name##_usage[96];                                                           \
    extern "C" {                                                                            \
    struct builtin name##_struct = {text(#name), name##_builtin, BUILTIN_ENABLED | ARRAYREF_BUILTIN, name##_doc, \
                                    usage_line(name##_usage, name##_tool, takes_variable), nullptr}; \
    }

#define UTCSTAMP_STAMP_DOC                                                                  \
    text(""),                                                                               \
    text("With -v NAME or -vNAME, assign the result to NAME, a variable or an"),           \
    text("array element, instead of printing it, as printf -v does; of several"),          \
    text("-v the last wins, and -- ends them. Options are read only when the"),            \
    text("first word begins with -v: -1 is an offset. Results are UTC whatever"),          \
    text("TZ is."),                                                                         \
    text(""),                                                                               \
    text("Exit Status:"),                                                                   \
    text("The program's: 0, or 1 after an error; 2 for a missing or invalid NAME."),       \
    text("See utcstamp(7).")

#define UTCSTAMP_TIME_BUILTIN(name) UTCSTAMP_BUILTIN(name, true, UTCSTAMP_STAMP_DOC)
UTCSTAMP_TIME_COMMANDS(UTCSTAMP_TIME_BUILTIN)
#undef UTCSTAMP_TIME_BUILTIN
UTCSTAMP_BUILTIN(nameprobe, false,
                 text(""), text("Its argument is a literal string, never an option."),
                 text("See utcstamp(7)."))

// Every command has its builtin.
#define UTCSTAMP_BUILTIN_STRUCT(name) &name##_struct,
[[maybe_unused]] static const struct builtin* const builtins[] = {
    UTCSTAMP_TIME_COMMANDS(UTCSTAMP_BUILTIN_STRUCT) &nameprobe_struct,
};
#undef UTCSTAMP_BUILTIN_STRUCT
// clang-format on
static_assert(std::size(builtins) == utcstamp_command_count, "a builtin for every command");
