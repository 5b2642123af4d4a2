// utcstamp itself: the one program behind every link, run by the name it was
// started under or by its first argument.
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace testing_support;

namespace {

const std::string utcstamp = program_path("utcstamp");

// Every program, in the order of utcstamp --help: the one place where the
// tests name them all. The other tests, and the scripts that check every
// program, take the build's list, which this checks.
const std::string every_name = "ordstamp, calstamp, isostamp, fullstamp, hourstamp, hourtag, dottag, "
                               "minutetag, secondtag, ordhourstamp, ordtag, epochfloor, epochof, "
                               "rangeoffset, nameprobe";

std::string joined(const std::vector<std::string>& names, const std::string& between)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : between) + name;
    return text;
}

#define SKIP_THROUGH_BUILTINS()                                                                                   \
    do {                                                                                                          \
        if (through_builtins())                                                                                   \
            GTEST_SKIP() << "utcstamp itself is no builtin";                                                      \
    } while (0)

} // namespace

TEST(Utcstamp, TheBuildListsEveryProgram)
{
    SKIP_THROUGH_BUILTINS();
    EXPECT_EQ(joined(program_names(), ", "), every_name);
    std::ifstream file(UTCSTAMP_PROGRAMS_FILE);
    const std::string listed{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(listed, joined(program_names(), "\n") + "\n") << UTCSTAMP_PROGRAMS_FILE;
    // The table of every time program's arguments, which the tests of the
    // clock run, leaves none out.
    std::vector<std::string> tabled;
    for (const auto& line : time_command_lines)
        tabled.push_back(line[0]);
    EXPECT_EQ(tabled, time_program_names());
}

TEST(Utcstamp, RunsTheProgramNamedByItsFirstArgument)
{
    SKIP_THROUGH_BUILTINS();
    REQUIRE_PINNED_CLOCK();
    const auto at = utc(2040, 2, 29, 1, 2, 3);
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"ordstamp", "-1"}, "2040059"},      {{"calstamp", "-1"}, "20400228"},
        {{"isostamp", "1"}, "2040-03-01"},    {{"fullstamp", "-1"}, "20400228010203"},
        {{"hourstamp", "-1"}, "2040022900"},  {{"hourtag", "1"}, "40022902"},
        {{"dottag", "-1"}, "02.29.40.00."},   {{"minutetag", "-1"}, "4002290002"},
        {{"secondtag", "1"}, "400229020203"}, {{"ordhourstamp", "-1"}, "204006000"},
        {{"ordtag", "1"}, "40060.02w"},       {{"epochfloor", "300"}, "2214090000"},
        {{"epochof"}, "2214090123"},          {{"rangeoffset", "20400228", "20400302"}, "-1 2"},
    };
    std::vector<stamp_case> cases;
    for (const auto& [args, expected] : rows)
        cases.push_back({utcstamp.c_str(), args, at, expected});
    expect_stamps(cases);
    // Messages name the program, not utcstamp.
    const outcome refused = run({utcstamp, {"calstamp", "9223372036854775808"}, at});
    EXPECT_EQ(refused.err, "calstamp: offset does not fit in 64 bits\n");
    EXPECT_EQ(refused.status, 1);
    const outcome usage = run({utcstamp, {"nameprobe"}});
    EXPECT_EQ(usage.out, "Usage: nameprobe string\n");
    EXPECT_EQ(usage.status, 1);
    const outcome version = run({utcstamp, {"epochof", "--version"}});
    EXPECT_EQ(version.out, "epochof (utcstamp) " UTCSTAMP_VERSION "\n");
}

TEST(Utcstamp, ListsTheProgramsWhenNoneIsNamed)
{
    SKIP_THROUGH_BUILTINS();
    const outcome help = run({utcstamp, {"--help"}});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: utcstamp program [argument...]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("\n  calstamp [offset-days]\n"
                            "      Print the UTC date offset-days from today as YYYYMMDD, with no line end.\n"),
              std::string::npos)
        << help.out;
    // Each program on a line of its own, indented by two.
    std::string listed;
    for (std::size_t at = 0; (at = help.out.find("\n  ", at)) != std::string::npos; ++at)
        if (help.out[at + 3] != ' ')
            listed += (listed.empty() ? "" : ", ") + help.out.substr(at + 3, help.out.find(' ', at + 3) - at - 3);
    EXPECT_EQ(listed, every_name);
    // Every line fits 80 columns; a purpose goes on under its indent.
    for (std::size_t at = 0, end; (end = help.out.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_LE(end - at, 80u) << help.out.substr(at, end - at);
    EXPECT_NE(help.out.find("\n  dottag [offset-hours]\n"
                            "      Print the UTC month, day, year and hour offset-hours from this hour as\n"
                            "      MM.DD.YY.HH. (YY: the year minus 2000), with no line end.\n"),
              std::string::npos)
        << help.out;
    // Alone it is a usage error: the same list, with status 1.
    const outcome alone = run({utcstamp});
    EXPECT_EQ(alone.out, help.out);
    EXPECT_EQ(alone.status, 1);
    const outcome version = run({utcstamp, {"--version"}});
    EXPECT_EQ(version.out, "utcstamp " UTCSTAMP_VERSION "\n");
    EXPECT_EQ(version.status, 0);
}

TEST(Utcstamp, ANameItDoesNotKnowIsAnErrorNamingTheKnownOnes)
{
    SKIP_THROUGH_BUILTINS();
    std::string escaped_64;
    for (int i = 0; i < 64; ++i)
        escaped_64 += "\\x01";
    for (const auto& [name, shown] : std::vector<std::pair<std::string, std::string>>{
             {"datestamp", "datestamp"},
             {"Calstamp", "Calstamp"},
             {"calstamp\n", "calstamp\\n"},
             {"", ""},
             {"-1", "-1"},
             // First bytes just outside a to z, on either side and far beyond.
             {"`", "`"},
             {"{", "{"},
             {"~", "~"},
             {"\x7f", "\\x7f"},
             {"\xff", "\xff"},
             // The options are whole words.
             {"--helpx", "--helpx"},
             {"--versionx", "--versionx"},
             {"--hel", "--hel"},
             // Only the first 64 bytes are shown, each escaped in four.
             {std::string(64, '\x01'), escaped_64},
             {std::string(65, '\x01'), escaped_64}}) {
        SCOPED_TRACE(shown);
        const outcome result = run({utcstamp, {name, "-1"}});
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "utcstamp: no program named '" + shown + "'; the programs are " + every_name + "\n");
        EXPECT_EQ(result.status, 1);
    }
}

TEST(Utcstamp, AListThatCannotBeWrittenIsOneError)
{
    SKIP_THROUGH_BUILTINS();
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(args.empty() ? "alone" : args[0]);
        invocation what{utcstamp, args};
        what.stdout_to = output_to::full_device;
        const outcome result = run(what);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "utcstamp: write error: No space left on device\n");
        EXPECT_EQ(result.status, 1);
    }
}

TEST(Utcstamp, TheBaseNameItIsStartedUnderPicksTheProgram)
{
    SKIP_THROUGH_BUILTINS();
    REQUIRE_PINNED_CLOCK();
    char pattern[] = "/tmp/utcstamp-link.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string link = (std::filesystem::path(pattern) / "today").string();
    std::filesystem::create_symlink(utcstamp, link);
    struct start {
        std::string program;
        std::optional<std::string> name; // as exec -a gives it
        std::vector<std::string> args;
        std::string out;
        std::string unknown{}; // the name in its error, when it runs no program
    };
    const start starts[] = {
        // A link of another name, or a name that finds no program: the first
        // argument must name one.
        {link, {}, {"-1"}, "", "-1"},
        {link, {}, {"calstamp", "-1"}, "20400228"},
        // The name's only slash is its first byte.
        {utcstamp, "/calstamp", {"-1"}, "20400228"},
        // An empty name: the slash in the next argument lies past its end.
        {utcstamp, "", {"x/calstamp", "-1"}, "", "x/calstamp"},
    };
    for (const start& s : starts) {
        SCOPED_TRACE("'" + s.name.value_or(s.program) + "' " + s.args[0]);
        invocation what{s.program, s.args, utc(2040, 2, 29, 1, 2, 3)};
        what.name = s.name;
        const outcome result = run(what);
        EXPECT_EQ(result.out, s.out);
        EXPECT_EQ(result.err, s.unknown.empty() ? ""
                                                : "utcstamp: no program named '" + s.unknown
                                                      + "'; the programs are " + every_name + "\n");
        EXPECT_EQ(result.status, s.unknown.empty() ? 0 : 1);
    }
    std::filesystem::remove_all(pattern);
}
