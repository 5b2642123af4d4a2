// The test driver itself: what it does with a program that misbehaves.
#include "run_program.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>

using namespace testing_support;

TEST(RunProgram, StopsAProgramThatWritesWithoutEnd)
{
    if (through_builtins() || emulated())
        GTEST_SKIP() << "the driver is tested once, with the host's own programs";
    // On either stream: the run ends, failing the test, with no more kept
    // than the bound.
    static outcome result;
    EXPECT_NONFATAL_FAILURE(result = run({"/bin/sh", {"-c", "yes"}}), "bytes; it was stopped");
    EXPECT_LE(result.out.size(), most_output);
    EXPECT_GT(result.out.size(), most_output - 4096);
    EXPECT_NONFATAL_FAILURE(result = run({"/bin/sh", {"-c", "exec yes >&2"}}), "bytes; it was stopped");
    EXPECT_LE(result.err.size(), most_output);
    EXPECT_EQ(result.signal, SIGKILL);
}

TEST(RunProgram, TakesLeakSanitizersPtraceProbeOutOfAShellsErrorsAndNothingElse)
{
    if (through_builtins() || emulated())
        GTEST_SKIP() << "the driver is tested once, with the host's own programs";
    // Process ids and signals of every digit, 0 and 9 among them.
    const std::string probe = "==90==WARNING: ptrace appears to be blocked (is seccomp enabled?). "
                              "LeakSanitizer may hang.\n==90==Child exited with signal 9.\n"
                              "==12345678==WARNING: ptrace appears to be blocked (is seccomp enabled?). "
                              "LeakSanitizer may hang.\n==12345678==Child exited with signal 11.\n";
    // Another process's line, and a report of a leak, are kept.
    const std::string kept = "==41==WARNING: ptrace appears to be blocked (is seccomp enabled?). "
                             "LeakSanitizer may hang.\n==42==Child exited with signal 8.\n"
                             "==41==ERROR: LeakSanitizer: detected memory leaks\n";
    const std::string written = "a\n" + probe + kept + probe;
    const std::vector<std::string> print = {"-c", "printf %s \"$1\" >&2", "shell", written};
    EXPECT_EQ(run({bash_program(), print}).err, "a\n" + kept);
    EXPECT_EQ(run({"/bin/sh", print}).err, written);
}
