// What only the bash builtins do: -v, the shell left as it was, output in
// order with the shell's own, and no memory kept from call to call. That
// each builtin prints what its program prints is shown by running the whole
// end-to-end suite through the builtins.
#include "run_program.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const auto mid_june = utc(2026, 6, 15, 10, 5, 3);

#define REQUIRE_BUILTINS()                                                           \
    do {                                                                             \
        if (const auto why = builtins_unavailable())                                 \
            GTEST_SKIP() << *why;                                                    \
    } while (0)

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
calstamp -v 1x; echo "[$?]"
calstamp -v; echo "[$?]"
readonly r=kept; calstamp -v r; echo "[$?:$r]"
calstamp -1 -v; echo "[$?]"
nameprobe -v; echo "[$?]"
)sh",
                                     mid_june);
    EXPECT_EQ(result.out, "[0:20260614]\n[0:20260615100503]\n[0:-7 3]\n[1:old]\n"
                          "Usage: rangeoffset begYYYYMMDD endYYYYMMDD\n[1:old]\n[1]\n[1]\n[1:kept]\n"
                          "20260614[0]\n[1]\n");
    // Line 1 loads the builtins.
    EXPECT_EQ(result.err, "bash: line 6: calstamp: result lies outside the years 1 to 9999\n"
                          "bash: line 8: calstamp: `1x': not a valid identifier\n"
                          "bash: line 9: calstamp: -v: option requires an argument\n"
                          "bash: line 10: r: readonly variable\n");
    EXPECT_EQ(result.status, 0);
}

TEST(Builtins, LeaveTheShellAsTheyFoundIt)
{
    REQUIRE_BUILTINS();
    // Far from UTC: 14 hours ahead, so a builtin that put its zone to UTC
    // would change what the shell's own printf shows for epoch 0.
    const outcome result = run_shell(R"sh(
state() {
    printf '%s|%(%H)T|%s|%s|' "$TZ" 0 "$PWD" "$(env | sort | md5sum)"
    grep -E '^Sig(Ign|Cgt|Blk)' /proc/$$/status | tr '\n' '|'
    ls /proc/$$/fd | tr '\n' ' '
}
before=$(state)
for b in ordstamp calstamp isostamp fullstamp hourstamp hourtag dottag minutetag \
         secondtag ordhourstamp ordtag epochfloor epochof rangeoffset; do
    "$b" -v x 1 2 >/dev/null 2>&1; "$b" >/dev/null; "$b" 99999999999999 >/dev/null 2>&1
done
nameprobe . ; nameprobe zzz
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
    EXPECT_EQ(result.out,
              "calstamp: calstamp [-v NAME] [offset-days]\n"
              "    Print the UTC date offset-days from today as YYYYMMDD, with no line end.\n"
              "    \n"
              "    With -v NAME, assign the result to the shell variable NAME instead of\n"
              "    printing it, as printf -v does. Results are UTC whatever TZ is.\n"
              "    See utcstamp(7).\n");
}
