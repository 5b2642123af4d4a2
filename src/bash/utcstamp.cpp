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
#include "bash_headers.h"

#include <cstdio>
#include <cstring>

#include "commands.h"
#include "nameprobe.h"

namespace {

// Where a call's result is kept until the call is over, when -v asks for it.
dates::held_result* result_holder = nullptr;

int message_to_shell(const dates::tool&, const char* text, std::size_t size)
{
    std::fwrite(text, 1, size, stdout);
    return sh_chkwrite(EXECUTION_SUCCESS);
}

int result_to_shell(const dates::tool& self, const char* text, std::size_t size)
{
    if (result_holder == nullptr)
        return message_to_shell(self, text, size);
    return dates::hold_result(*result_holder, self, text, size);
}

void error_to_shell(const dates::tool&, const char* text)
{
    builtin_error("%s", text);
}

constexpr dates::destination shell_output{result_to_shell, message_to_shell, error_to_shell};

// A -v NAME that printf -v would take: a variable name or an array element.
bool assignable(const char* name, int word_flags, int* bind_flags)
{
    int array_flags;
    SET_VFLAGS(word_flags, array_flags, *bind_flags);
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
        WORD_DESC* name = w->word;
        char* text = name->word + 2;
        if (*text == '\0') {
            if (w->next == nullptr) {
                sh_needarg(const_cast<char*>("-v"));
                builtin_usage();
                return EX_USAGE;
            }
            w = w->next;
            name = w->word;
            text = name->word;
        }
        if (!assignable(text, name->flags, bind_flags)) {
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
// that it watches (PATH, IFS, ...). bash may jump out of the assignment, so
// the caller holds nothing that needs cleaning up by then.
int assign(char* variable, char* value, int bind_flags)
{
    const SHELL_VAR* v = builtin_bind_variable(variable, value, bind_flags);
    stupidly_hack_special_variables(variable);
    if (v == nullptr || readonly_p(v) || noassign_p(v))
        return EXECUTION_FAILURE;
    return EXECUTION_SUCCESS;
}

// Runs command with the words as its arguments, its output handed to the
// shell. No object here has a destructor, and everything the call took is
// given back before the one call into bash that can jump: the assignment.
int run(int (*command)(int, char**), const char* name, WORD_LIST* words, bool takes_variable)
{
    char* variable = nullptr;
    int bind_flags = 0;
    if (takes_variable) {
        if (const int status = read_options(&words, &variable, &bind_flags))
            return status;
    }
    dates::held_result result;
    result.held = false;
    int argc = 0;
    char** argv = strvec_from_word_list(words, 0, 1, &argc);
    argv[0] = const_cast<char*>(name);
    result_holder = variable != nullptr ? &result : nullptr;
    dates::send_output_to(&shell_output);
    int status = command(argc, argv);
    dates::send_output_to(nullptr);
    result_holder = nullptr;
    xfree(argv);
    if (result.held && status == EXECUTION_SUCCESS)
        status = assign(variable, result.text, bind_flags);
    return status;
}

char* text(const char* s)
{
    return const_cast<char*>(s);
}

} // namespace

// One builtin: its function, what help prints, and the struct that enable -f
// looks up by name.
#define UTCSTAMP_BUILTIN(name, takes_variable, usage, ...)                                  \
    extern "C" int name##_builtin(WORD_LIST* words)                                         \
    {                                                                                       \
        return run(name##_command, #name, words, takes_variable);                          \
    }                                                                                       \
    static char* const name##_doc[] = {text(name##_tool.purpose), __VA_ARGS__, nullptr};    \
    extern "C" {                                                                            \
    struct builtin name##_struct                                                            \
        = {text(#name), name##_builtin, BUILTIN_ENABLED, name##_doc, usage, nullptr};       \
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

UTCSTAMP_BUILTIN(ordstamp, true, "ordstamp [-v NAME] [offset-days]", UTCSTAMP_STAMP_DOC)
UTCSTAMP_BUILTIN(calstamp, true, "calstamp [-v NAME] [offset-days]", UTCSTAMP_STAMP_DOC)
UTCSTAMP_BUILTIN(isostamp, true, "isostamp [-v NAME] [offset-days]", UTCSTAMP_STAMP_DOC)
UTCSTAMP_BUILTIN(fullstamp, true, "fullstamp [-v NAME] [offset-days]", UTCSTAMP_STAMP_DOC)
UTCSTAMP_BUILTIN(hourstamp, true, "hourstamp [-v NAME] [offset-hours]", UTCSTAMP_STAMP_DOC)
UTCSTAMP_BUILTIN(hourtag, true, "hourtag [-v NAME] [offset-hours]", UTCSTAMP_STAMP_DOC)
UTCSTAMP_BUILTIN(dottag, true, "dottag [-v NAME] [offset-hours]", UTCSTAMP_STAMP_DOC)
UTCSTAMP_BUILTIN(minutetag, true, "minutetag [-v NAME] [offset-hours]", UTCSTAMP_STAMP_DOC)
UTCSTAMP_BUILTIN(secondtag, true, "secondtag [-v NAME] [offset-hours]", UTCSTAMP_STAMP_DOC)
UTCSTAMP_BUILTIN(ordhourstamp, true, "ordhourstamp [-v NAME] [offset-hours]", UTCSTAMP_STAMP_DOC)
UTCSTAMP_BUILTIN(ordtag, true, "ordtag [-v NAME] [offset-hours]", UTCSTAMP_STAMP_DOC)
UTCSTAMP_BUILTIN(epochfloor, true, "epochfloor [-v NAME] [modulus]", UTCSTAMP_STAMP_DOC)
UTCSTAMP_BUILTIN(epochof, true, "epochof [-v NAME] [YYYY-MM-DD HH:MM:SS]", UTCSTAMP_STAMP_DOC)
UTCSTAMP_BUILTIN(rangeoffset, true, "rangeoffset [-v NAME] begYYYYMMDD endYYYYMMDD", UTCSTAMP_STAMP_DOC)
UTCSTAMP_BUILTIN(nameprobe, false, "nameprobe string",
                 text(""), text("Its argument is a literal string, never an option."),
                 text("See utcstamp(7)."))
