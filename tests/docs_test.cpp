// Every example that README.md and the manual pages show runs at the instant
// the docs name and gives what they say it gives, read from the source tree
// at each run. CONTRIBUTING.md describes the forms read here.
#include "run_program.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const auto docs_instant = utc(2026, 12, 16, 22, 17, 51);

// The docs are read from the source tree, or from a copy with a wrong
// example in it, which these tests must fail (docs_refusals_test.sh).
std::string docs_directory()
{
    const char* copy = std::getenv("UTCSTAMP_DOCS_DIR");
    return copy != nullptr && *copy != '\0' ? copy : UTCSTAMP_SOURCE_DIR;
}
const std::string source = docs_directory();

std::vector<std::string> lines_of_file(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

std::string file_text(const fs::path& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// What $(...) would hold of it.
std::string without_line_ends(std::string text)
{
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Stand-ins, doing nothing, for the commands of the outside world that the
// examples call; and a sleep that ends the example, so that a loop waiting
// for a marker that the program does not see fails at once.
const std::string stand_ins = "process() { :; }\npsql() { :; }\ncurl() { :; }\n"
                              "sleep() { echo \"sleep: the example would wait\" >&2; exit 1; }\n";

// A directory of its own for one example: work/, where it runs beside the
// files it expects, and out/, which takes what each of its lines prints.
struct scratch {
    fs::path base;
    scratch()
    {
        std::string name = (fs::temp_directory_path() / "utcstamp-docs.XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        base = name;
        fs::create_directories(base / "work" / "data");
        fs::create_directories(base / "out");
        fs::create_directories(base / "work" / "incoming");
        for (const char* file : {"app.log", "report.csv", "job.out", "data/orders", ".done", "app.20261215.gz",
                                 "incoming/2026121621.csv", "incoming/2026121622.csv"})
            std::ofstream(base / "work" / file) << "x\n";
    }
    ~scratch() { fs::remove_all(base); }
    fs::path work() const { return base / "work"; }
    fs::path out(std::size_t line) const { return base / "out" / std::to_string(line); }
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;
};

std::string program_directory()
{
    const std::string path = program_path("calstamp");
    return path.substr(0, path.rfind('/'));
}

// Runs one command line in sh in a scratch directory at the docs' instant.
outcome run_sh(const std::string& command)
{
    scratch dir;
    invocation what{
        "/bin/sh", {"-c", stand_ins + command}, docs_instant, {"PATH=" + program_directory() + ":/usr/bin:/bin"}};
    what.directory = dir.work().string();
    return run(what);
}

enum class shell { sh, bash, zsh };

// Why that shell cannot run an example that loads builtins, or empty.
std::optional<std::string> unavailable(shell s)
{
    if (s == shell::bash)
        return builtins_unavailable();
    if (s == shell::zsh)
        return zsh_module_unavailable();
    return std::nullopt;
}

// Runs lines in order in one shell, each with what it prints kept apart; at
// the end, the value of each name asked for. Returns the run's outcome; the
// outputs are read from the scratch directory.
outcome run_lines(shell s, const std::vector<std::string>& lines, std::chrono::sys_seconds at, const scratch& dir,
                  const std::vector<std::pair<std::size_t, std::string>>& names = {})
{
    std::string script = stand_ins;
    std::string program = "/bin/sh";
    std::vector<std::string> env{"PATH=" + program_directory() + ":/usr/bin:/bin"};
    if (s == shell::bash) {
        program = bash_program();
        const std::string library = builtins_library();
        env.push_back("BASH_LOADABLES_PATH=" + library.substr(0, library.rfind('/')));
    } else if (s == shell::zsh) {
        program = zsh_program();
        script += "module_path=('" + zsh_module_directory() + "' $module_path)\n";
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        script += "{ " + lines[i] + "\n} >'" + dir.out(i).string() + "'\n";
        for (const auto& [line, name] : names)
            if (line == i)
                script += "printf %s \"${" + name + "}\" >'" + dir.out(i).string() + "." + name + "'\n";
    }
    invocation what{program, {s == shell::zsh ? "-fc" : "-c", script}, at, env};
    what.directory = dir.work().string();
    return run(what);
}

bool loads_builtins(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        if (line.find("enable -f") != std::string::npos || line.find("zmodload") != std::string::npos)
            return true;
    return false;
}

shell shell_named(const std::string& name)
{
    return name == "zsh" ? shell::zsh : name == "bash" ? shell::bash : shell::sh;
}

} // namespace

TEST(DocExamples, TheReadmesCommandsPrintWhatTheirArrowsShow)
{
    REQUIRE_PINNED_CLOCK();
    const auto readme = lines_of_file(source + "/README.md");
    ASSERT_FALSE(readme.empty());
    // The instant that the docs name is the one their examples run at.
    bool named = false;
    for (const std::string& line : readme)
        named = named || line.find("16 December 2026, 22:17:51 UTC") != std::string::npos;
    EXPECT_TRUE(named) << "README.md no longer names the examples' instant";
    const std::regex arrow("`([^`]+)` → `([^`]*)`");
    int found = 0;
    for (const std::string& line : readme)
        for (std::sregex_iterator m(line.begin(), line.end(), arrow), end; m != end; ++m, ++found) {
            const std::string command = (*m)[1], expected = (*m)[2];
            const outcome result = run_sh(command);
            EXPECT_EQ(without_line_ends(result.out), expected) << command;
            EXPECT_EQ(result.status, 0) << command;
        }
    EXPECT_GT(found, 0);
}

TEST(DocExamples, TheReadmesOddArgumentsGiveWhatItsTableSays)
{
    REQUIRE_PINNED_CLOCK();
    const auto readme = lines_of_file(source + "/README.md");
    const std::regex commands_cell("^ *`[^`]+`(, `[^`]+`)* *$"), command("`([^`]+)`");
    const std::regex result_cell("^ *(`([^`]*)`)?,? *(status ([0-9]+))?.*");
    bool inside = false;
    int checked = 0;
    for (const std::string& line : readme) {
        if (line.rfind("| you write | you get |", 0) == 0) {
            inside = true;
            continue;
        }
        if (inside && line.rfind("|", 0) != 0)
            break;
        if (!inside || line.rfind("|---", 0) == 0)
            continue;
        std::vector<std::string> cells;
        std::istringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');)
            cells.push_back(cell);
        std::smatch result;
        // A row that names a situation beside its command is not run.
        if (cells.size() < 2 || !std::regex_match(cells[0], commands_cell)
            || !std::regex_match(cells[1], result, result_cell) || (!result[1].matched && !result[3].matched))
            continue;
        const std::string expected = result[2];
        const int status = result[4].matched ? std::stoi(result[4]) : 0;
        for (std::sregex_iterator m(cells[0].begin(), cells[0].end(), command), end; m != end; ++m, ++checked) {
            const outcome got = run_sh((*m)[1]);
            EXPECT_EQ(without_line_ends(got.out), expected) << (*m)[1];
            EXPECT_EQ(got.status, status) << (*m)[1];
        }
    }
    EXPECT_GT(checked, 0) << "no row of the table of odd arguments was read";
}

TEST(DocExamples, TheReadmesBlocksDoWhatTheirCommentsSay)
{
    REQUIRE_PINNED_CLOCK();
    const auto readme = lines_of_file(source + "/README.md");
    // "# → TEXT": the line prints TEXT or, printing nothing, makes the file
    // TEXT. "# NAME=VALUE, ...": afterwards each NAME holds its VALUE, and
    // ", nothing printed" says that the line printed nothing.
    const std::regex comment(".*\\s# (.*)$"), assignment("^\\$?([A-Za-z_0-9]+(\\[[^\\]=]*\\])?)=(.*)$");
    std::vector<std::string> skipped;
    int blocks = 0;
    for (std::size_t at = 0; at < readme.size(); ++at) {
        const std::string& fence = readme[at];
        if (fence != "```sh" && fence != "```bash" && fence != "```zsh")
            continue;
        const shell s = shell_named(fence.substr(3));
        std::vector<std::string> lines;
        while (++at < readme.size() && readme[at] != "```")
            lines.push_back(readme[at]);
        struct claim {
            std::size_t line;
            std::string printed;                                       // "# →"
            std::vector<std::pair<std::string, std::string>> values{}; // NAME=VALUE
            bool nothing_printed = false;
        };
        std::vector<claim> claims;
        std::vector<std::pair<std::size_t, std::string>> names;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::smatch m;
            if (!std::regex_match(lines[i], m, comment))
                continue;
            const std::string text = m[1];
            if (text.rfind("→ ", 0) == 0) {
                claims.push_back({i, text.substr(std::string("→ ").size())});
                continue;
            }
            claim c{i, ""};
            std::istringstream parts(text);
            bool first = true;
            for (std::string part; std::getline(parts, part, ',');) {
                if (!first && part.rfind(' ', 0) == 0)
                    part.erase(0, 1);
                std::smatch a;
                if (std::regex_match(part, a, assignment)) {
                    c.values.emplace_back(a[1], a[3]);
                    names.emplace_back(i, a[1]);
                } else if (!first && part == "nothing printed") {
                    c.nothing_printed = true;
                } else {
                    ASSERT_TRUE(first) << "a claim that cannot be read: " << lines[i];
                    break;
                }
                first = false;
            }
            if (!c.values.empty())
                claims.push_back(c);
        }
        // A block that states no result shows how to build or install.
        if (claims.empty())
            continue;
        ++blocks;
        if (const auto why = unavailable(s); why && loads_builtins(lines)) {
            skipped.push_back(*why);
            continue;
        }
        const scratch dir;
        const outcome result = run_lines(s, lines, docs_instant, dir, names);
        EXPECT_EQ(result.status, 0) << lines.front() << "\n" << result.err;
        for (const claim& c : claims) {
            const std::string printed = file_text(dir.out(c.line));
            if (!c.values.empty()) {
                for (const auto& [name, value] : c.values)
                    EXPECT_EQ(file_text(dir.out(c.line).string() + "." + name), value) << lines[c.line];
                if (c.nothing_printed) {
                    EXPECT_EQ(printed, "") << lines[c.line];
                }
            } else if (printed.empty()) {
                EXPECT_TRUE(fs::exists(dir.work() / c.printed)) << lines[c.line] << ": no file " << c.printed;
            } else {
                EXPECT_EQ(without_line_ends(printed), c.printed) << lines[c.line];
            }
        }
    }
    EXPECT_GT(blocks, 0);
    if (!skipped.empty())
        GTEST_SKIP() << skipped.front();
}

// Each literal display of a page's EXAMPLES is a session: "$ " lines run in
// bash, "% " lines in zsh, and the lines after each are what it prints. A
// roff comment ".\" at YYYY-MM-DD HH:MM:SS UTC" before a display runs it at
// that instant instead of the docs' own.
TEST(DocExamples, TheManualPagesExamplesPrintWhatTheyShow)
{
    REQUIRE_PINNED_CLOCK();
    std::vector<fs::path> pages;
    for (const auto& entry : fs::directory_iterator(source + "/man"))
        if (entry.path().extension() == ".1" || entry.path().extension() == ".7")
            pages.push_back(entry.path());
    ASSERT_GT(pages.size(), 15u);
    std::vector<std::string> skipped;
    int sessions = 0;
    for (const fs::path& page : pages) {
        const auto text = lines_of_file(page);
        bool examples = false;
        auto at = docs_instant;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::string& line = text[i];
            if (line.rfind(".Sh ", 0) == 0)
                examples = line == ".Sh EXAMPLES";
            if (!examples)
                continue;
            int y, mo, d, h, mi, s;
            if (std::sscanf(line.c_str(), ".\\\" at %d-%d-%d %d:%d:%d UTC", &y, &mo, &d, &h, &mi, &s) == 6) {
                at = utc(y, mo, d, h, mi, s);
                continue;
            }
            if (line.rfind(".Bd -literal", 0) != 0)
                continue;
            std::vector<std::string> commands, expected;
            std::string prompt;
            while (++i < text.size() && text[i] != ".Ed") {
                if (prompt.empty() && (text[i].rfind("$ ", 0) == 0 || text[i].rfind("% ", 0) == 0))
                    prompt = text[i].substr(0, 2);
                if (!prompt.empty() && text[i].rfind(prompt, 0) == 0) {
                    commands.push_back(text[i].substr(2));
                    expected.emplace_back();
                } else if (!commands.empty())
                    expected.back() += text[i] + "\n";
            }
            ++sessions;
            const std::string where =
                page.filename().string() + ", the display before line " + std::to_string(i + 1);
            ASSERT_FALSE(commands.empty()) << where << " shows no command";
            const shell sh = prompt == "% " ? shell::zsh : shell::bash;
            if (const auto why = unavailable(sh); why && loads_builtins(commands)) {
                skipped.push_back(*why);
                at = docs_instant;
                continue;
            }
            const scratch dir;
            const outcome result = run_lines(sh, commands, at, dir);
            EXPECT_EQ(result.err, "") << where;
            EXPECT_EQ(result.status, 0) << where;
            for (std::size_t c = 0; c < commands.size(); ++c)
                EXPECT_EQ(without_line_ends(file_text(dir.out(c))), without_line_ends(expected[c]))
                    << where << ": " << commands[c];
            at = docs_instant;
        }
    }
    EXPECT_GT(sessions, 15);
    if (!skipped.empty())
        GTEST_SKIP() << skipped.front();
}
