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
