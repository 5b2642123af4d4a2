// What only the bash builtins do: -v, the shell left as it was, output in
// order with the shell's own, and no memory kept from call to call. That
// each builtin prints what its program prints is shown by running the whole
// end-to-end suite through the builtins.
#include "run_program.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const auto mid_june = utc(2026, 6, 15, 10, 5, 3);

#define REQUIRE_BUILTINS()                                                                                        \
    do {                                                                                                          \
        if (const auto why = builtins_unavailable())                                                              \
            GTEST_SKIP() << *why;                                                                                 \
    } while (0)

// Runs script in a bash that has nothing loaded, where enable -f finds the
// builtins by name, as it does once they are installed.
outcome run_as_a_user_would(const std::string& script, std::chrono::sys_seconds at)
{
    const std::string library = builtins_library();
    return run({bash_program(),
                {"-c", script, "bash"},
                at,
                {"BASH_LOADABLES_PATH=" + library.substr(0, library.rfind('/'))}});
}

} // namespace

TEST(Builtins, VAssignsTheResultAndLeavesTheVariableAloneOnAnError)
{
    REQUIRE_BUILTINS();
    const outcome result = run_shell(R"sh(
x=old; calstamp -v x -1; echo "[$?:$x]"
fullstamp -v x; echo "[$?:$x]"
rangeoffset -v x 20260608 20260618; echo "[$?:$x]"
x=old; calstamp -v x -99999999; echo "[$?:$x]"
rangeoffset -v x 20260608; echo "[$?:$x]"
calstamp -1 -v; echo "[$?]"
nameprobe -v; echo "[$?]"
)sh",
                                     mid_june);
    EXPECT_EQ(result.out, "[0:20260614]\n[0:20260615100503]\n[0:-7 3]\n[1:old]\n"
                          "Usage: rangeoffset begYYYYMMDD endYYYYMMDD\n[1:old]\n"
                          "20260614[0]\n[1]\n");
    // Line 1 loads the builtins.
    EXPECT_EQ(result.err, bash_line(6) + "calstamp: result lies outside the years 1 to 9999\n");
    EXPECT_EQ(result.status, 0);
}

TEST(Builtins, EveryVAssignsWhatTheBuiltinPrints)
{
    REQUIRE_BUILTINS();
    for (const auto& line : time_command_lines) {
        SCOPED_TRACE(line[0]);
        std::string args;
        for (std::size_t i = 1; i < line.size(); ++i)
            args += " " + line[i];
        const outcome result = run_shell(
            line[0] + args + "; echo; x=old; " + line[0] + " -v x" + args + "; echo \"[$?:$x]\"", mid_june);
        const std::string printed = result.out.substr(0, result.out.find('\n'));
        EXPECT_FALSE(printed.empty());
        EXPECT_EQ(result.out, printed + "\n[0:" + printed + "]\n");
        EXPECT_EQ(result.err, "");
    }
    // A variable that bash will not assign: status 1, and bash says nothing.
    const outcome groups = run_shell("calstamp -v GROUPS; echo \"[$?]\"", mid_june);
    EXPECT_EQ(groups.out, "[1]\n");
    EXPECT_EQ(groups.err, "");
}

TEST(Builtins, VTakesEveryNameThatPrintfVTakes)
{
    REQUIRE_BUILTINS();
    // Each target, assigned once by the builtin and once by printf -v in a
    // shell of its own, set as options say: the same value, status and
    // messages, the builtin's name aside. Returns the builtin's.
    const std::string setup = "a=(); declare -A m; i=1; k=x; declare -n ref=target; readonly r=kept\n";
    const std::string show = R"sh(; echo "[$?]"; declare -p a m target r x 2>/dev/null)sh";
    // bash 4.4's printf -v returns 0 where the assignment fails; the
    // builtins return 1 there, as printf does from bash 5.0 on.
    const bool printf_hides_failures = run_shell("((BASH_VERSINFO[0] < 5))").status == 0;
    const auto same_as_printf = [&](const std::string& target, const std::string& options = "") {
        SCOPED_TRACE(options + target);
        const outcome builtin = run_shell(setup + options + "calstamp -v " + target + " 0" + show, mid_june);
        const outcome printf =
            run_shell(setup + options + "printf -v " + target + " %s 20260615" + show, mid_june);
        std::string out = printf.out;
        if (printf_hides_failures && out.starts_with("[0]") && out.find("20260615") == std::string::npos)
            out.replace(1, 1, "1");
        EXPECT_EQ(builtin.out, out);
        std::string err = printf.err;
        for (std::size_t at; (at = err.find("printf:")) != std::string::npos;)
            err.replace(at, 7, "calstamp:");
        EXPECT_EQ(builtin.err, err);
        return builtin;
    };
    const char* const targets[] = {
        "x", "a[3]", "a[i+1]", "a[$i]", "m[key]", "'m[$k]'", "ref", "r", "GROUPS", "1x", "'a['", "'x y'", "''",
    };
    for (const char* target : targets)
        same_as_printf(target);
    // What the shells print, so that agreeing on nothing cannot pass.
    const outcome element = same_as_printf("'m[a b]'");
    EXPECT_EQ(element.out, "[0]\ndeclare -a a=()\ndeclare -A m=([\"a b\"]=\"20260615\" )\n"
                           "declare -r r=\"kept\"\n");
    // A subscript that the shell refuses to assign: its message, status 1.
    const outcome refused = same_as_printf("'a[-5]'");
    EXPECT_EQ(refused.out, "[1]\ndeclare -a a=()\ndeclare -A m\ndeclare -r r=\"kept\"\n");
    EXPECT_EQ(refused.err, bash_line(3) + "a[-5]: bad array subscript\n");
    // With assoc_expand_once the subscript, expanded once as a word already,
    // is taken as it stands (bash 4.4 has no such option).
    const bool has_expand_once = run_shell("((BASH_VERSINFO[0] >= 5))").status == 0;
    const outcome once = same_as_printf("'m[$k]'", "shopt -s assoc_expand_once; ");
    if (has_expand_once) {
        EXPECT_EQ(once.out, "[0]\ndeclare -a a=()\ndeclare -A m=([\"\\$k\"]=\"20260615\" )\n"
                            "declare -r r=\"kept\"\n");
    }
    // A subscript that expands to "]" tells apart how the word came (bash
    // 5.2 and later flag a word that is an array reference as it stands, and
    // printf -v then takes the whole word as one element) and which flags
    // the check and the assignment take: one missing or one too many, and
    // the element is refused, or one that should be refused is assigned.
    const std::string closing = "k=']'; shopt -s assoc_expand_once; ";
    for (const char* target : {"'m[$k]'", "m[]]", "'m[]]'"})
        same_as_printf(target, closing);
    const outcome word = same_as_printf("m[$k]", closing);
    const outcome quoted = same_as_printf("\"m[$k]\"", closing);
    // bash 5.1 flags no word, and takes both forms alike.
    if (run_shell("((BASH_VERSINFO[0] * 100 + BASH_VERSINFO[1] >= 502))", mid_june).status == 0) {
        EXPECT_EQ(word.out, "[0]\ndeclare -a a=()\ndeclare -A m=([\"]\"]=\"20260615\" )\n"
                            "declare -r r=\"kept\"\n");
        EXPECT_EQ(quoted.out, "[2]\ndeclare -a a=()\ndeclare -A m\ndeclare -r r=\"kept\"\n");
        EXPECT_EQ(quoted.err, bash_line(3) + "calstamp: `m[]]': not a valid identifier\n");
    }
}

TEST(Builtins, OptionsFollowBashsBuiltinsOnlyAfterALeadingV)
{
    REQUIRE_BUILTINS();
    const outcome result = run_shell(R"sh(
x=old y=old; calstamp -vx -1; echo "[$?:$x]"
x=old; calstamp -v x -v y -2; echo "[$?:$x:$y]"
calstamp -v x -- -3; echo "[$?:$x]"
epochof -vx -- 1970-01-02 00:00:00; echo "[$?:$x]"
calstamp -1; calstamp --3; calstamp -h; calstamp --; echo "[$?]"
calstamp -- -3; echo "[$?]"
x=old; calstamp -v; echo "[$?:$x]"
calstamp -v x -v; echo "[$?:$x]"
calstamp -v 1x -1; echo "[$?:$x]"
calstamp -v1x; echo "[$?:$x]"
)sh",
                                     mid_june);
    EXPECT_EQ(result.out, "[0:20260614]\n[0:old:20260613]\n[0:20260612]\n[0:86400]\n"
                          "202606142026061520260615"
                          "20260615[0]\n"
                          "20260615[0]\n"
                          "[2:old]\n[2:old]\n[2:old]\n[2:old]\n");
    EXPECT_EQ(result.err, bash_line(9)
                              + "calstamp: -v: option requires an argument\n"
                                "calstamp: usage: calstamp [-v NAME] [offset-days]\n"
                              + bash_line(10)
                              + "calstamp: -v: option requires an argument\n"
                                "calstamp: usage: calstamp [-v NAME] [offset-days]\n"
                              + bash_line(11) + "calstamp: `1x': not a valid identifier\n" + bash_line(12)
                              + "calstamp: `1x': not a valid identifier\n");
}

TEST(Builtins, VariablesThatTheShellWatchesTakeEffectAtOnce)
{
    REQUIRE_BUILTINS();
    const outcome result = run_shell(R"sh(
kept=$PATH; cat </dev/null; epochof -v PATH; hash; PATH=$kept
v=a.b; set -- $v; echo "$#"; dottag -v IFS; set -- $v; echo "$#"
)sh",
                                     mid_june);
    // The command hash table is emptied, and IFS splits at once.
    EXPECT_EQ(result.out, "hash: hash table empty\n1\n2\n");
    EXPECT_EQ(result.err, "");
}

TEST(Builtins, AnAssignmentThatBashAbortsLeavesNothingBehind)
{
    REQUIRE_BUILTINS();
    // At a prompt, bash abandons the line when a -v assignment to an integer
    // variable fails, jumping out of the builtin; the next call must print,
    // and a great many such lines must not grow the shell.
    std::string script = R"sh(rss() { awk '/^VmRSS:/ { print $2 }' /proc/$$/status; }
declare -i n
dottag -v n
calstamp; echo
before=$(rss)
)sh";
    for (int i = 0; i < 50000; ++i)
        script += "dottag -v n\n";
    script += R"sh(after=$(rss)
echo "$before $after" >&2
echo $(( before > 0 && after - before < 256 ))
)sh";
    // AddressSanitizer, where it checks for the use of a stack frame after
    // its return (newer releases do by default), puts the builtins' frames
    // on a stack of its own, where a frame that bash jumps out of keeps its
    // place until that stack runs out: megabytes of AddressSanitizer's, not
    // the shell's, however many calls there are. That check is left out
    // here, where the shell's memory is what is measured.
    const char* inherited = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string("ASAN_OPTIONS=") + (inherited != nullptr ? inherited : "")
                                     + ":detect_stack_use_after_return=0";
    const outcome result = run_interactive_shell(script, mid_june, {asan_options});
    EXPECT_EQ(result.out, "20260615\n1\n")
        << result.err.substr(result.err.size() - std::min<std::size_t>(result.err.size(), 300));
}

TEST(Builtins, AnInterruptAtEveryCallLeavesNothingBehind)
{
    REQUIRE_BUILTINS();
    REQUIRE_PINNED_CLOCK();
    // The tests' clock raises SIGINT at every reading, in the middle of each
    // builtin: at a prompt, bash abandons the line once the builtin is over
    // (status 130), and a builtin that bash left by a jump from its write
    // would leave its argument copy behind, a great many times over. The rss
    // function reads the shell's memory without a child, which the preload
    // would interrupt too.
    std::string script =
        R"sh(rss() { local k v; while read -r k v _; do [[ $k == VmRSS: ]] && r=$v; done </proc/$$/status; }
calstamp -1; echo " not reached"
echo "[$?]"
x=old; isostamp -v x -1; echo " not reached"
echo "[$?:$x]"
)sh";
    for (int i = 0; i < 2000; ++i)
        script += "calstamp >/dev/null\n";
    script += "rss; before=$r\n";
    for (int i = 0; i < 30000; ++i)
        script += "calstamp >/dev/null\n";
    script += R"sh(rss; after=$r
echo "$before $after" >&2
echo $(( before > 0 && after - before < 256 ))
calstamp -v x 1
echo "[$x]"
)sh";
    const outcome result = run_interactive_shell(script, mid_june, {"UTCSTAMP_TEST_SIGNAL=2"});
    EXPECT_EQ(result.out, "20260614[130]\n[130:2026-06-14]\n1\n[20260616]\n")
        << result.err.substr(result.err.size() - std::min<std::size_t>(result.err.size(), 300));
}

TEST(Builtins, ATrapRunsOnceTheBuiltinIsOverAndSeesItsResult)
{
    REQUIRE_BUILTINS();
    REQUIRE_PINNED_CLOCK();
    // The tests' clock raises USR1 at the builtin's first reading: bash runs
    // the trap after the builtin, which has assigned its result, and the
    // trap's own builtin assigns; the status is the builtin's.
    const outcome result = run_shell(R"sh(
trap 'seen=$d; isostamp -v t 0' USR1
export UTCSTAMP_TEST_SIGNAL=10@1
d=old; calstamp -v d -1; echo "[$?:$d:$seen:$t]"
unset UTCSTAMP_TEST_SIGNAL
calstamp -v d -2; echo "[$?:$d:$seen:$t]"
)sh",
                                     mid_june);
    EXPECT_EQ(result.out, "[0:20260614:20260614:2026-06-15]\n[0:20260613:20260614:2026-06-15]\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST(Builtins, LeaveTheShellAsTheyFoundIt)
{
    REQUIRE_BUILTINS();
    // Far from UTC: 14 hours ahead, so a builtin that put its zone to UTC
    // would change what the shell's own printf shows for epoch 0.
    std::string time_programs;
    for (const std::string& name : time_program_names())
        time_programs += " " + name;
    const outcome result = run_shell("time_programs='" + time_programs + "'\n" + R"sh(
state() {
    printf '%s|%(%H)T|%s|%s|' "$TZ" 0 "$PWD" "$(env | sort | md5sum)"
    grep -E '^Sig(Ign|Cgt|Blk)' /proc/$$/status | tr '\n' '|'
    ls /proc/$$/fd | tr '\n' ' '
}
before=$(state)
for b in $time_programs; do
    "$b" -v x 1 2 >/dev/null 2>&1; "$b" >/dev/null; "$b" 99999999999999 >/dev/null 2>&1
done
nameprobe . ; nameprobe zzz; nameprobe "$(printf 'x%.0s' {1..300})"
calstamp -v x 1 | cat >/dev/null
after=$(state)
[ "$before" = "$after" ] && echo same || printf '%s\n%s\n' "$before" "$after"
calstamp
)sh",
                                     mid_june, {"TZ=Pacific/Kiritimati"});
    EXPECT_EQ(result.out, "same\n20260615");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST(Builtins, OutputStaysInOrderWithTheShellsOwn)
{
    REQUIRE_BUILTINS();
    const outcome result = run_shell(R"sh(
f=$(mktemp)
{ printf a; calstamp; printf b; rangeoffset; printf c; epochof 1970-01-02 00:00:00; } >"$f"
cat "$f"; rm -f "$f"
)sh",
                                     mid_june);
    EXPECT_EQ(result.out, "a20260615bUsage: rangeoffset begYYYYMMDD endYYYYMMDD\nc86400");
    EXPECT_EQ(result.err, "");
}

TEST(Builtins, AHundredThousandCallsDoNotGrowTheShell)
{
    REQUIRE_BUILTINS();
    const outcome result = run_shell(R"sh(
rss() { awk '/^VmRSS:/ { print $2 }' /proc/$$/status; }
calls() { for ((i = 0; i < $1; i++)); do calstamp -v x -1; epochof -v y 9999-99-99 0:0:0 2>/dev/null; done; }
calls 2000
before=$(rss)
calls 50000
after=$(rss)
echo "$before $after" >&2
echo $(( before > 0 && after - before < 256 ))
)sh");
    EXPECT_EQ(result.out, "1\n") << result.err;
}

TEST(Builtins, HelpShowsTheUsageAndWhatTheBuiltinDoes)
{
    REQUIRE_BUILTINS();
    const outcome result = run_shell("help calstamp");
    EXPECT_EQ(result.out, "calstamp: calstamp [-v NAME] [offset-days]\n"
                          "    Print the UTC date offset-days from today as YYYYMMDD, with no line end.\n"
                          "    \n"
                          "    With -v NAME or -vNAME, assign the result to NAME, a variable or an\n"
                          "    array element, instead of printing it, as printf -v does; of several\n"
                          "    -v the last wins, and -- ends them. Options are read only when the\n"
                          "    first word begins with -v: -1 is an offset. Results are UTC whatever\n"
                          "    TZ is.\n"
                          "    \n"
                          "    Exit Status:\n"
                          "    The program's: 0, or 1 after an error; 2 for a missing or invalid NAME.\n"
                          "    See utcstamp(7).\n");
}

TEST(Builtins, TheReadmesExampleRunsAsWritten)
{
    REQUIRE_BUILTINS();
    const auto block = lines_of(UTCSTAMP_SOURCE_DIR "/README.md", "enable -f utcstamp", "```");
    ASSERT_FALSE(block.empty());
    std::string script = "process() { echo \"$1\"; }\n";
    for (const std::string& line : block)
        script += line + "\n";
    script += "declare -p day\n";
    const outcome result = run_as_a_user_would(script, utc(2026, 12, 16, 22, 17, 51));
    const std::string expected = hour_lines("/data/in/", utc(2026, 12, 16, 22), 24);
    EXPECT_EQ(result.out, expected + "declare -- day=\"20261215\"\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST(Builtins, TheManualsExampleRunsAsWrittenAndPrintsWhatItShows)
{
    REQUIRE_BUILTINS();
    // From the page's first use of a builtin to the end of its example: "$ "
    // lines are commands, the rest what they print.
    const auto session = transcript_of(UTCSTAMP_SOURCE_DIR "/man/utcstamp.7", "$ enable -f utcstamp", "$ ");
    ASSERT_FALSE(session.script.empty());
    const outcome result = run_as_a_user_would(session.script, utc(2026, 12, 16, 22, 17, 51));
    EXPECT_EQ(result.out, session.expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}
