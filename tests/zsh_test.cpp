// What only the zsh module does: -v as print -v assigns, zsh's messages and
// statuses, arguments as the bytes given, the shell left as it was, and
// unloading. That each builtin prints what its program prints is shown by
// running the whole end-to-end suite through the module.
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>

using namespace testing_support;

namespace {

const auto mid_june = utc(2026, 6, 15, 10, 5, 3);

#define REQUIRE_ZSH_MODULE()                                                                                      \
    do {                                                                                                          \
        if (const auto why = zsh_module_unavailable())                                                            \
            GTEST_SKIP() << *why;                                                                                 \
        if (through_builtins())                                                                                   \
            GTEST_SKIP() << "run once, not again for each shell's builtins";                                      \
    } while (0)

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST(ZshModule, VAssignsWhatPrintVAssignsWithItsMessagesAndStatuses)
{
    REQUIRE_ZSH_MODULE();
    // Each line runs in a shell of its own, once with print -v and the
    // stamp, once with the builtin: zsh stops a command line at a name it
    // cannot assign.
    const std::string setup = "typeset -a a; typeset -A m; typeset -i n; typeset -r r=kept\n";
    const std::string shown =
        "; echo \"[$?]\"; typeset -p a m n r x 2>&1; whence -p ls >/dev/null; echo \"[$?]\"\n";
    for (const std::string options :
         {"-v x", "-vx", "-v y -v x", "-v 'a[2]'", "-v 'm[a b]'", "-v 'a[1,2]'", "-v n", "-v 0", "-v r", "-v 1x",
          "-v 'a[x'", "-v ''", "-v PATH", "-v x --", "-v x -"}) {
        SCOPED_TRACE(options);
        const outcome printed = run_zsh(setup + "print " + options + " 20260614" + shown, mid_june);
        const outcome stamped = run_zsh(setup + "calstamp " + options + " -1" + shown, mid_june);
        EXPECT_EQ(stamped.out, printed.out);
        EXPECT_EQ(stamped.err, printed.err);
        EXPECT_EQ(stamped.status, printed.status);
    }
    // A -v without its name.
    const outcome printed = run_zsh("print -v" + shown, mid_june);
    const outcome stamped = run_zsh("calstamp -v" + shown, mid_june);
    EXPECT_EQ(stamped.out, printed.out);
    EXPECT_EQ(stamped.err, replaced(printed.err, ":print:", ":calstamp:"));
    EXPECT_EQ(stamped.status, printed.status);
}

TEST(ZshModule, OptionsAreReadOnlyAfterALeadingV)
{
    REQUIRE_ZSH_MODULE();
    const outcome result = run_zsh(R"sh(
calstamp -1; calstamp --3; calstamp -h; calstamp --; calstamp -- -3; echo "[$?]"
calstamp -v x -- -3; echo "[$?:$x]"
calstamp -v x - -3; echo "[$?:$x]"
epochof -vx -- 1970-01-02 00:00:00; echo "[$?:$x]"
nameprobe -v; echo "[$?]"
calstamp 99999999999; echo "[$?]"
rangeoffset; echo "[$?]"
)sh",
                                   mid_june);
    EXPECT_EQ(result.out, "20260614202606152026061520260615"
                          "20260615[0]\n[0:20260612]\n[0:20260612]\n"
                          "[0:86400]\n[1]\n[1]\nUsage: rangeoffset begYYYYMMDD endYYYYMMDD\n[1]\n");
    // The script's lines count from 2: the module is loaded on the first.
    EXPECT_EQ(result.err, "zsh:calstamp:8: result lies outside the years 1 to 9999\n");
}

TEST(ZshModule, ArgumentsAreTheBytesGivenNotZshsOwnForm)
{
    REQUIRE_ZSH_MODULE();
    // zsh escapes the bytes 0x83 to 0xa2 in its own strings; a builtin must
    // see them as given.
    char pattern[] = "/tmp/utcstamp-zsh.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string directory = pattern;
    std::ofstream(directory
                  + "/a\x83\x9f"
                    "b")
        .close();
    invocation what{zsh_program(),
                    {"-fc", "module_path=('" + zsh_module_directory()
                                + "' $module_path)\n"
                                  "zmodload utcstamp\n"
                                  "nameprobe $'\\x83\\x9f'; echo \"[$?]\"\n"
                                  "nameprobe $'\\x83\\x83'; echo \"[$?]\"\n"
                                  "nameprobe $'a\\x83\\x9fb'; echo \"[$?]\"\n"}};
    what.directory = directory;
    const outcome result = run(what);
    std::remove((directory
                 + "/a\x83\x9f"
                   "b")
                    .c_str());
    ::rmdir(pattern);
    EXPECT_EQ(result.out, "[0]\n[1]\n[0]\n");
    EXPECT_EQ(result.err, "");
}

TEST(ZshModule, OutputStaysInOrderWithTheShellsOwn)
{
    REQUIRE_ZSH_MODULE();
    const outcome result = run_zsh(R"sh(
f=$(mktemp)
{ print -n a; calstamp; echo -n b; rangeoffset; print -n c; epochof 1970-01-02 00:00:00 } >"$f"
cat "$f"; rm -f "$f"
)sh",
                                   mid_june);
    EXPECT_EQ(result.out, "a20260615bUsage: rangeoffset begYYYYMMDD endYYYYMMDD\nc86400");
    EXPECT_EQ(result.err, "");
}

TEST(ZshModule, LeavesTheShellAsItFoundIt)
{
    REQUIRE_ZSH_MODULE();
    // Far from UTC, so a builtin that put its zone to UTC would change what
    // the shell's own strftime shows for epoch 0.
    std::string time_programs;
    for (const std::string& name : time_program_names())
        time_programs += " " + name;
    const outcome result = run_zsh("time_programs=(" + time_programs + ")\n" + R"sh(
zmodload zsh/datetime
before= after=
state() {
    print -rn -- "$TZ|$(strftime %H 0)|$PWD|$(typeset + | sort | md5sum)|$(env | sort | md5sum)|"
    grep -E '^Sig(Ign|Cgt|Blk)' /proc/$$/status | tr '\n' '|'
    ls /proc/$$/fd | tr '\n' ' '
}
before=$(state)
() {
    local b x
    for b in $time_programs; do
        $b -v x 1 2 >/dev/null 2>&1; $b >/dev/null; $b 99999999999999 >/dev/null 2>&1
    done
}
nameprobe . ; nameprobe zzz; nameprobe ${(l:300::x:)}
calstamp 1 | cat >/dev/null
after=$(state)
[[ $before == $after ]] && echo same || print -l -- $before $after
calstamp
)sh",
                                   mid_june, {"TZ=Pacific/Kiritimati"});
    EXPECT_EQ(result.out, "same\n20260615");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST(ZshModule, ATrapRunsAfterTheBuiltinThatItInterrupts)
{
    REQUIRE_ZSH_MODULE();
    REQUIRE_PINNED_CLOCK();
    // The tests' clock raises USR1 at the builtin's reading of the clock, set
    // only around the call; grep, a child of the shell, shows its ignored
    // signals before and after it.
    const outcome result = run_zsh(R"sh(
TRAPUSR1() { seen=$d; isostamp -v t 0 }
grep SigIgn /proc/self/status
export UTCSTAMP_TEST_SIGNAL=10@1
d=old; calstamp -v d -1; print -r -- "[$?:$d:$seen:$t]"
unset UTCSTAMP_TEST_SIGNAL
grep SigIgn /proc/self/status
)sh",
                                   mid_june);
    const std::string ignored = result.out.substr(0, result.out.find('\n') + 1);
    EXPECT_EQ(ignored.rfind("SigIgn:", 0), 0u) << result.out;
    // The trap sees the builtin's result assigned; the outer result is not
    // printed; the trap's own builtin assigns; SIGPIPE is as it was.
    EXPECT_EQ(result.out, ignored + "[0:20260614:20260614:2026-06-15]\n" + ignored);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST(ZshModule, ANameprobeInATrapLeavesTheOneThatItInterruptsWhole)
{
    REQUIRE_ZSH_MODULE();
    REQUIRE_PINNED_CLOCK();
    // The tests' preload raises USR1 once the outer nameprobe has read its
    // listing; the trap searches another directory, where the name is not.
    char pattern[] = "/tmp/utcstamp-zsh.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string directory = pattern;
    ::mkdir((directory + "/here").c_str(), 0700);
    ::mkdir((directory + "/other").c_str(), 0700);
    std::ofstream(directory + "/here/wanted").close();
    std::ofstream(directory + "/other/other-name").close();
    invocation what{zsh_program(),
                    {"-fc", "module_path=('" + zsh_module_directory()
                                + "' $module_path)\n"
                                  "zmodload utcstamp\n"
                                  "TRAPUSR1() { cd ../other; nameprobe wanted; inner=$?; cd ../here }\n"
                                  "export UTCSTAMP_TEST_SIGNAL=10@1\n"
                                  "nameprobe wanted; outer=$?\n"
                                  "unset UTCSTAMP_TEST_SIGNAL\n"
                                  "print -r -- \"[$outer:$inner]\"\n"},
                    mid_june};
    what.directory = directory + "/here";
    const outcome result = run(what);
    for (const char* file : {"/here/wanted", "/other/other-name", "/here", "/other", ""})
        std::remove((directory + file).c_str());
    EXPECT_EQ(result.out, "[0:1]\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST(ZshModule, AHundredThousandCallsDoNotGrowTheShell)
{
    REQUIRE_ZSH_MODULE();
    const outcome result = run_zsh(R"sh(
rss() { awk '/^VmRSS:/ { print $2 }' /proc/$$/status }
calls() { repeat $1 { calstamp -v x -1; epochof -v y 9999-99-99 0:0:0 2>/dev/null } }
calls 2000
before=$(rss)
calls 50000
after=$(rss)
print -u2 "$before $after"
echo $(( before > 0 && after - before < 256 ))
)sh");
    EXPECT_EQ(result.out, "1\n") << result.err;
}

TEST(ZshModule, UnloadsAndLoadsAgain)
{
    REQUIRE_ZSH_MODULE();
    // With no command path, so that a calstamp installed on this machine
    // cannot answer for the unloaded builtin.
    const outcome result = run_zsh(R"sh(
zmodload -u utcstamp; echo "[$?]"
(path=(); calstamp); echo "[$?]"
zmodload utcstamp; echo "[$?]"
calstamp; echo "[$?]"
zmodload | grep -x utcstamp
)sh",
                                   mid_june);
    EXPECT_EQ(result.out, "[0]\n[127]\n[0]\n20260615[0]\nutcstamp\n");
    EXPECT_EQ(result.err, "zsh:4: command not found: calstamp\n");
}

TEST(ZshModule, TheReadmesExampleRunsAsWritten)
{
    REQUIRE_ZSH_MODULE();
    const auto block = lines_of(UTCSTAMP_SOURCE_DIR "/README.md", "zmodload utcstamp", "```");
    ASSERT_FALSE(block.empty());
    std::string script = "process() { print -r -- $1 }\n";
    for (const std::string& line : block)
        script += line + "\n";
    script += "typeset -p day seen\n";
    const outcome result = run_zsh(script, utc(2026, 12, 16, 22, 17, 51));
    const std::string expected = hour_lines("/data/in/", utc(2026, 12, 16, 22), 24);
    // As this zsh shows the element (zsh before 5.5 as "( now 2026121622 )").
    const std::string seen = run_zsh("typeset -A seen=(now 2026121622); typeset -p seen").out;
    EXPECT_EQ(seen.substr(0, 16), "typeset -A seen=");
    EXPECT_EQ(result.out, expected + "typeset day=20261215\n" + seen);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST(ZshModule, TheManualsExampleRunsAsWrittenAndPrintsWhatItShows)
{
    REQUIRE_ZSH_MODULE();
    // "% " lines are commands, the rest what they print.
    const auto session = transcript_of(UTCSTAMP_SOURCE_DIR "/man/utcstamp.7", "% zmodload utcstamp", "% ");
    ASSERT_FALSE(session.script.empty());
    const outcome result = run_zsh(session.script, utc(2026, 12, 16, 22, 17, 51));
    EXPECT_EQ(result.out, session.expected);
    EXPECT_EQ(result.err, "");
}
