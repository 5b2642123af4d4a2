// --help and --version, which every time program answers as its first argument.
#include "run_program.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const char* const time_programs[] = {
    "ordstamp", "calstamp", "isostamp", "fullstamp", "hourstamp", "hourtag", "dottag",
    "minutetag", "secondtag", "ordhourstamp", "ordtag", "epochfloor", "epochof", "rangeoffset",
};

} // namespace

TEST(Options, EveryTimeProgramAnswersHelpAndVersion)
{
    for (const std::string program : time_programs) {
        SCOPED_TRACE(program);
        const outcome version = run({program, {"--version", "ignored"}});
        EXPECT_EQ(version.out, program + " (utcstamp) " UTCSTAMP_VERSION "\n");
        EXPECT_EQ(version.err, "");
        EXPECT_EQ(version.status, 0);

        const outcome help = run({program, {"--help"}});
        EXPECT_EQ(help.out.rfind("Usage: " + program + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("See " + program + "(1).\n"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.status, 0);
    }
}

TEST(Options, OnlyTheFirstArgumentIsAnOption)
{
    REQUIRE_PINNED_CLOCK();
    const auto at = utc(2026, 6, 15, 10, 30);
    expect_stamps({
        {"calstamp", {"1", "--help"}, at, "20260616"},
        {"calstamp", {"--helpx"}, at, "20260615"},
        {"calstamp", {" --help"}, at, "20260615"},
        {"epochfloor", {"60", "--version"}, at, "1781519400"},
    });
}
