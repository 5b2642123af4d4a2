// The utcstamp programs as bash loadable builtins, one named after each
// program: enable -f utcstamp calstamp isostamp ...
//
// A builtin runs its program's command in the shell's own process with the
// command's output handed to the shell: the result to the shell's standard
// output or, after a leading -v NAME, to the shell variable NAME; errors
// through bash's builtin_error. A builtin never puts its zone to UTC (the
// calendar needs no zone), and changes nothing else in the shell: no
// environment entry, signal disposition, locale or directory, and it keeps
// nothing between calls.
extern "C" {
#include "config.h"
#include "builtins.h"
#include "shell.h"
#include "common.h"
#include "xmalloc.h"
}

#include <cstdio>
#include <cstring>

#include "commands.h"
#include "nameprobe.h"

namespace {

// The variable that -v named for the call in progress, if any.
const char* result_variable = nullptr;

int message_to_shell(const dates::tool&, const char* text, std::size_t size)
{
    std::fwrite(text, 1, size, stdout);
    return sh_chkwrite(EXECUTION_SUCCESS);
}

int result_to_shell(const dates::tool& self, const char* text, std::size_t size)
{
    if (result_variable == nullptr)
        return message_to_shell(self, text, size);
    // The shell copies the value, and reports a read-only variable itself.
    const SHELL_VAR* v = builtin_bind_variable(const_cast<char*>(result_variable),
                                               const_cast<char*>(text), 0);
    if (v == nullptr || readonly_p(v) || noassign_p(v))
        return EXECUTION_FAILURE;
    return EXECUTION_SUCCESS;
}

void error_to_shell(const dates::tool&, const char* text)
{
    builtin_error("%s", text);
}

constexpr dates::destination shell_output{result_to_shell, message_to_shell, error_to_shell};

// Hands a command's output to the shell for the length of one call.
class shell_call {
public:
    explicit shell_call(const char* variable)
    {
        result_variable = variable;
        dates::send_output_to(&shell_output);
    }
    ~shell_call()
    {
        dates::send_output_to(nullptr);
        result_variable = nullptr;
    }
    shell_call(const shell_call&) = delete;
    shell_call& operator=(const shell_call&) = delete;
};

// Runs command with the words as its arguments. Only a leading -v NAME is an
// option, and only where the program has a result to assign: -1 and --3 are
// offsets, exactly as for the program.
int run(int (*command)(int, char**), const char* name, WORD_LIST* words, bool takes_variable)
{
    const char* variable = nullptr;
    if (takes_variable && words != nullptr && std::strcmp(words->word->word, "-v") == 0) {
        if (words->next == nullptr) {
            builtin_error("-v: option requires an argument");
            return EXECUTION_FAILURE;
        }
        variable = words->next->word->word;
        if (legal_identifier(variable) == 0) {
            sh_invalidid(const_cast<char*>(variable));
            return EXECUTION_FAILURE;
        }
        words = words->next->next;
    }
    int argc = 0;
    char** argv = strvec_from_word_list(words, 0, 1, &argc);
    argv[0] = const_cast<char*>(name);
    int status;
    {
        shell_call call(variable);
        status = command(argc, argv);
    }
    xfree(argv);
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
    text("With -v NAME, assign the result to the shell variable NAME instead of"),          \
    text("printing it, as printf -v does. Results are UTC whatever TZ is."),                \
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
