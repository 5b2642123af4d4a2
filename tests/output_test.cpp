#include "output.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr dates::tool outer_tool{"outer", "", ""};
constexpr dates::tool inner_tool{"inner", "", ""};

// What the test's shell was handed, in order: "name:text" for a write,
// "name!text" for an error.
std::string handed;

int write_to_handed(const dates::tool& self, const char* text, std::size_t size)
{
    handed += std::string(self.name) + ":" + std::string(text, size) + "\n";
    return 0;
}

void error_to_handed(const dates::tool& self, const char* text)
{
    handed += std::string(self.name) + "!" + text + "\n";
}

constexpr dates::destination test_shell{write_to_handed, error_to_handed};

// Where the nested call keeps its result, or nullptr to have it written.
dates::held_result* inner_holder = nullptr;

int inner_command(int, char**)
{
    return dates::write_result_text(inner_tool, "inner result");
}

// Runs a call of its own in the middle, as a trap in the shell would, then
// reports an error and gives its result.
int outer_command(int, char**)
{
    dates::write_message(outer_tool, "before");
    dates::run_for_shell(test_shell, inner_holder, inner_command, 0, nullptr);
    dates::fail(outer_tool, "error");
    return dates::write_result_text(outer_tool, "outer result");
}

} // namespace

TEST(RunForShell, ACallNestedInAnotherLeavesTheOuterCallWhole)
{
    for (const bool outer_keeps : {false, true}) {
        for (const bool inner_keeps : {false, true}) {
            SCOPED_TRACE(std::string(outer_keeps ? "outer -v, " : "outer, ")
                         + (inner_keeps ? "inner -v" : "inner"));
            handed.clear();
            dates::held_result outer{"old", true}, inner{"old", true};
            inner_holder = inner_keeps ? &inner : nullptr;
            const int status =
                dates::run_for_shell(test_shell, outer_keeps ? &outer : nullptr, outer_command, 0, nullptr);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(handed, std::string("outer:before\n") + (inner_keeps ? "" : "inner:inner result\n")
                                  + "outer!error\n" + (outer_keeps ? "" : "outer:outer result\n"));
            EXPECT_EQ(std::string(outer.text), outer_keeps ? "outer result" : "old");
            EXPECT_EQ(std::string(inner.text), inner_keeps ? "inner result" : "old");
        }
    }
    // A call that gives no result holds none, whatever its holder held before.
    dates::held_result holder{"old", true};
    handed.clear();
    EXPECT_EQ(dates::run_for_shell(
                  test_shell, &holder, [](int, char**) { return dates::fail(inner_tool, "no"); }, 0, nullptr),
              1);
    EXPECT_FALSE(holder.held);
    EXPECT_EQ(handed, "inner!no\n");
}

TEST(Wrap, BreaksAtTheBlankBeforeAWordThatWouldPassColumn80)
{
    const std::string seventy_nine(79, 'a');
    const std::pair<std::pair<std::string, std::size_t>, std::string> rows[] = {
        {{seventy_nine + " b", 0}, seventy_nine + "\nb"},
        {{std::string(78, 'a') + " b", 0}, std::string(78, 'a') + " b"},
        {{"one  two", 6}, "one two"},
        {{std::string(70, 'a') + " " + std::string(4, 'b') + " c", 6},
         std::string(70, 'a') + "\n      " + std::string(4, 'b') + " c"},
        {{std::string(100, 'a'), 0}, std::string(100, 'a')},
    };
    for (const auto& [input, expected] : rows) {
        char out[256];
        dates::wrap_text(input.first.c_str(), input.second, out, sizeof out);
        EXPECT_EQ(std::string(out), expected) << input.first;
    }
    char small[8];
    dates::wrap_text("a long text", 0, small, sizeof small);
    EXPECT_EQ(std::string(small), "a long ");
}

TEST(JoinNames, ListsThemAllOrCutsTheListWhereTheBufferEnds)
{
    // 40 names of 20 bytes: 878 bytes joined, more than the 512 that
    // utcstamp answers an unknown name with.
    std::vector<std::string> long_names;
    for (char letter = 'a'; long_names.size() < 40; letter = letter == 'z' ? 'a' : letter + 1)
        long_names.push_back(std::string(19, letter) + std::to_string(long_names.size() % 10));
    std::vector<const char*> names;
    for (const std::string& name : long_names)
        names.push_back(name.c_str());
    std::string whole;
    for (const std::string& name : long_names)
        whole += (whole.empty() ? "" : ", ") + name;
    ASSERT_EQ(whole.size(), 878u);
    for (const std::size_t size : {std::size_t{512}, whole.size(), whole.size() + 1, std::size_t{1}}) {
        SCOPED_TRACE(size);
        // What follows the buffer must stay as it was.
        std::string buffer(size + 64, '#');
        dates::join_names(names.data(), names.size(), buffer.data(), size);
        EXPECT_EQ(std::string(buffer.c_str()), whole.substr(0, size - 1));
        EXPECT_EQ(buffer.substr(size), std::string(64, '#'));
    }
    char out[64];
    const char* const three[] = {"ordstamp", "calstamp", "nameprobe"};
    dates::join_names(three, 3, out, sizeof out);
    EXPECT_EQ(std::string(out), "ordstamp, calstamp, nameprobe");
    dates::join_names(three, 0, out, sizeof out);
    EXPECT_EQ(std::string(out), "");
}
