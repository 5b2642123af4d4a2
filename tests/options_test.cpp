// --help and --version, which every time program answers as its first argument.
#include "run_program.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// help with the lines of its purpose joined again, after checking that
// every line fits 80 columns.
std::string unwrapped(const std::string& help)
{
    // Splitting at each newline lets the width check see the lines as printed, before the purpose
    // is joined.
    std::vector<std::string> lines;
    // Only text ended by a newline becomes a line. Help without its final newline therefore loses
    // its last line here, and the caller's comparison fails.
    for (std::size_t at = 0, end; (end = help.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(help.substr(at, end - at));
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), 80u) << line;
    // With fewer than three lines nothing stands between the usage line and the last one, so the
    // text goes back unchanged for the caller to compare.
    if (lines.size() < 3)
        return help;
    std::string purpose = lines[1];
    // Stops before the last line, which is not part of the purpose: of the four lines U, a, b, S,
    // only a and b are joined, giving U, "a b", S.
    for (std::size_t i = 2; i + 1 < lines.size(); ++i)
        purpose += " " + lines[i];
    return lines.front() + "\n" + purpose + "\n" + lines.back() + "\n";
}

} // namespace

TEST(Options, EveryTimeProgramAnswersHelpAndVersion)
{
    for (const std::string& program : time_program_names()) {
        SCOPED_TRACE(program);
        // The second argument shows that whatever follows --version changes neither the output nor
        // the status.
        const outcome version = run({program, {"--version", "ignored"}});
        EXPECT_EQ(version.out, program + " (utcstamp) " UTCSTAMP_VERSION "\n");
        EXPECT_EQ(version.err, "");
        EXPECT_EQ(version.status, 0);
    }
}

TEST(Options, HelpIsTheUsageLineThePurposeAndThePage)
{
    // Each text is what follows the program's name: its operands, a newline, then the purpose
    // unbroken, since unwrapped undoes the program's own line breaks.
    const std::pair<std::string, std::string> texts[] = {
        {"ordstamp",
         "[offset-days]\nPrint the UTC year and day of year offset-days from today as YYYYJJJ, with no line end."},
        {"calstamp", "[offset-days]\nPrint the UTC date offset-days from today as YYYYMMDD, with no line end."},
        {"isostamp", "[offset-days]\nPrint the UTC date offset-days from today as YYYY-MM-DD, with no line end."},
        {"fullstamp",
         "[offset-days]\nPrint the UTC date and time offset-days from now as YYYYMMDDHHMMSS, with no line end."},
        {"hourstamp",
         "[offset-hours]\nPrint the UTC date and hour offset-hours from this hour as YYYYMMDDHH, with no line end."},
        {"hourtag",
         "[offset-hours]\nPrint the UTC date and hour offset-hours from this hour as YYMMDDHH (YY: the year minus 2000), with no line end."},
        {"dottag",
         "[offset-hours]\nPrint the UTC month, day, year and hour offset-hours from this hour as MM.DD.YY.HH. (YY: the year minus 2000), with no line end."},
        {"minutetag",
         "[offset-hours]\nPrint the UTC date and time to the minute offset-hours from now as YYMMDDHHMM (YY: the year minus 2000), with no line end."},
        {"secondtag",
         "[offset-hours]\nPrint the UTC date and time offset-hours from now as YYMMDDHHMMSS (YY: the year minus 2000), with no line end."},
        {"ordhourstamp",
         "[offset-hours]\nPrint the UTC year, day of year and hour offset-hours from this hour as YYYYJJJHH, with no line end."},
        {"ordtag",
         "[offset-hours]\nPrint the UTC year, day of year and hour offset-hours from this hour as YYJJJ.HHw (YY: the year minus 2000), with no line end."},
        {"epochfloor",
         "[modulus]\nPrint the current epoch seconds floored to a multiple of modulus seconds, with no line end."},
        {"epochof",
         "[YYYY-MM-DD HH:MM:SS]\nPrint the epoch seconds of a UTC date and time, or of now without them, with no line end."},
        {"rangeoffset",
         "begYYYYMMDD endYYYYMMDD\nPrint the days from today's UTC date to each of two dates, begin first, with no line end."},
    };
    // Gathers the names in table order for the comparison after the loop.
    std::vector<std::string> tabled;
    for (const auto& [program, text] : texts) {
        SCOPED_TRACE(program);
        tabled.push_back(program);
        const outcome help = run({program, {"--help"}});
        EXPECT_EQ(unwrapped(help.out), "Usage: " + program + " " + text + "\nSee " + program + "(1).\n");
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.status, 0);
    }
    // Vectors compare element by element, so the rows must keep the order of time_program_names()
    // as well as its names. A new program without a row fails here.
    EXPECT_EQ(tabled, time_program_names()) << "a time program's help is not in the table";
}

TEST(Options, OnlyTheFirstArgumentIsAnOption)
{
    REQUIRE_PINNED_CLOCK();
    const auto at = utc(2026, 6, 15, 10, 30);
    // An offset of 1 before --help still gives the next day, the 16th. A longer word or a leading
    // blank is no option either: both print the pinned day, as offset 0 would. 10:30:00 is already
    // a whole minute, so flooring to 60 leaves 1781519400 as it is.
    expect_stamps({
        {"calstamp", {"1", "--help"}, at, "20260616"},
        {"calstamp", {"--helpx"}, at, "20260615"},
        {"calstamp", {" --help"}, at, "20260615"},
        {"epochfloor", {"60", "--version"}, at, "1781519400"},
    });
}
